// Writing a picture from a presentation space's bitmap, and reading one
// back row by row after every check has passed.
#pragma once

#include "imageformat.h"

// Outcome of one attempt to save under a given name.
enum class SaveOutcome {
    Saved,      // SAVE_OK
    NameTaken,  // a file of that name exists; nothing was touched
    Failed,     // SAVE_CANT_CREATE: nothing is left behind
};

// Creates pszName exclusively with the parameter attribute and its final
// size, then writes the headers and the cy rows of the bitmap in hpsMem
// (bottom row first). A file whose rows cannot all be written is removed.
SaveOutcome SaveImageAs(PCSZ pszName, HPS hpsMem, LONG cx, LONG cy, const SavedParams& params);

// An image file that passed every check, positioned at its first row.
struct ImageReader {
    HFILE hf;
    SavedParams params;
    LONG cx;
    LONG cy;
    ULONG cbFix;  // length of the information header; rows start at 14 + cbFix
};

// Opens and checks a file in this order: open (LOAD_CANT_OPEN), attribute
// (LOAD_NO_PARAMS), signature (LOAD_NOT_BMP), header length
// (LOAD_BAD_HEADER), planes and bits (LOAD_NOT_RGB), size (LOAD_BAD_SIZE),
// length of the file against its rows (LOAD_TRUNCATED). On LOAD_OK the
// reader holds the open file; on any other result nothing stays open.
LONG OpenImageFile(PCSZ pszName, ImageReader* pReader);

// Reads the next row, R bytes with padding, into pbRow.
BOOL ReadImageRow(ImageReader* pReader, BYTE* pbRow);

void CloseImageFile(ImageReader* pReader);
