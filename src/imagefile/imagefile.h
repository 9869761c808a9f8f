// Writing a picture from a presentation space's bitmap, and reading one
// back row by row after every check has passed.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "imageformat.h"
#include "publish.h"
#include "recordblocks.h"

// The picture of a bitmap, copied out in one transfer so that nothing done
// to the bitmap afterwards reaches the file: cy file rows of R bytes,
// bottom row first, padding bytes 0.
struct ImageRows {
    BYTE* pbRows;
    LONG cx;
    LONG cy;
};
// FALSE when memory is short or the bitmap has fewer than cy rows (it was
// replaced by one of another size); then nothing is held.
BOOL CopyImageRows(HPS hpsMem, LONG cx, LONG cy, ImageRows* pRows);
void FreeImageRows(ImageRows* pRows);

// Writes the rows as a new hidden picture file in pszDir (empty: the
// current directory; else ending in '/'), with the parameter attribute
// and its final size, headers, rows, blocks and trailer, for
// PublishHiddenFile. FALSE when the file cannot be made whole; then
// nothing is left. Every writer of a BMP takes the blocks of a later
// version's record (recordblocks.h); without them the file is today's.
BOOL WritePendingImage(PCSZ pszDir, const ImageRows& rows, const SavedParams& params, HiddenFile* pFile,
                       std::span<const RecordBlock> blocks = {});

// The bitmap in hpsMem (cy rows, bottom row first) as a new file pszName,
// written hidden and published as `replace` says. The rows are read a
// band at a time as they are written: for a bitmap that nothing draws on
// meanwhile (a finished picture); a view's save copies its rows first.
SaveOutcome SaveImageAs(PCSZ pszName, HPS hpsMem, LONG cx, LONG cy, const SavedParams& params,
                        Replace replace = Replace::Never, std::span<const RecordBlock> blocks = {});

// A picture saved from a bitmap that is still being drawn, bottom row
// first: its rows go out as soon as they are final, a band of about a
// megabyte at a time, so the file is whole soon after the last row.
// SaveImageAs is the three steps at once.
struct BitmapSave {
    HiddenFile file;
    LONG cx, cy;
    LONG yDone;  // rows written
    LONG cBandRows;
    bool fFailed;
    SavedParams params;
    std::vector<BYTE> blocks;        // the blocks' bytes before the trailer
    std::unique_ptr<BYTE[]> buffer;  // header, a band of rows, blocks, trailer
};
// Creates the hidden file beside pszName. FALSE when it cannot be made;
// then nothing is left.
BOOL BeginBitmapSave(PCSZ pszName, LONG cx, LONG cy, const SavedParams& params, BitmapSave* pSave,
                     std::span<const RecordBlock> blocks = {});
// Writes the rows of hpsMem below yEnd that are not written yet, in whole
// bands until yEnd reaches the top; they must not change afterwards.
// FALSE once anything failed.
BOOL SaveBitmapRows(BitmapSave* pSave, HPS hpsMem, LONG yEnd);
// Gives a file with every row written the name pszName (in the directory
// it was begun for) as `replace` says and closes it; any other file is
// removed.
SaveOutcome EndBitmapSave(BitmapSave* pSave, PCSZ pszName, Replace replace = Replace::Never);

struct PngSource;

// An image file that passed every check, positioned at its first row.
struct ImageReader {
    HFILE hf;
    SavedParams params;
    LONG cx;
    LONG cy;
    ULONG cbFix;     // a BMP's information header length; rows start at 14 + cbFix
    bool fTopFirst;  // a PNG: its rows come top row first
    PngSource* pPng;
    std::vector<FoundBlock>* pBlocks;  // those asked for and found; null for none
};

// Opens and checks a file in this order: open (LOAD_CANT_OPEN), attribute
// (LOAD_NO_PARAMS), signature (LOAD_NOT_BMP), header length
// (LOAD_BAD_HEADER), planes and bits (LOAD_NOT_RGB), size (LOAD_BAD_SIZE),
// length of the file against its rows (LOAD_TRUNCATED), a trailer that
// the file-size field counts and that does not end the file (LOAD_DAMAGED).
// A file without the attribute is read when it carries its parameters
// itself: a BMP with a whole header and every row, ending in its trailer
// (a later version's blocks between the rows and it are skipped), or a
// PNG with the parameter chunk; else LOAD_NO_PARAMS, and LOAD_BAD_PARAMS
// for a damaged trailer or chunk. A PNG is then checked for 8-bit RGB rows
// (LOAD_PNG_NOT_RGB8) and size, and decoded once to its end
// (LOAD_DAMAGED). On LOAD_OK the reader holds the open file; on any other
// result nothing stays open.
// The blocks of a later version's record with the wanted tags are kept
// for FindImageBlock: each from its attribute, else from the BMP's blocks
// or the PNG's chunks with its CRC right; a block that is damaged or
// absent is none, and never changes the result.
LONG OpenImageFile(PCSZ pszName, ImageReader* pReader, std::span<const RecordTag> wanted = {});

// The block of that tag the reader kept, or null.
const FoundBlock* FindImageBlock(const ImageReader& reader, RecordTag tag);

// Reads the next row, R bytes with padding, into pbRow: for a BMP bottom
// row first, for a PNG (fTopFirst) top row first.
BOOL ReadImageRow(ImageReader* pReader, BYTE* pbRow);

void CloseImageFile(ImageReader* pReader);
