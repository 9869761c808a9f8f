// The picture file: a 24-bit BMP whose parameters travel in the extended
// attribute "Zentolo.Mandelparams", and again in a trailer behind the rows
// that a plain copy keeps; or a PNG that carries them in a chunk.
#pragma once

#include <cstdint>

#include "platform/pm.h"
#include "viewdata/region.h"

// The parameters of a picture, as the attribute's 48-byte value holds them
// (the region's four doubles, then the four numbers, in the field order).
using SavedParams = Location;

// The PNG chunk that holds the 48-byte record: ancillary, private, safe
// to copy.
constexpr const char* PNG_PARAMS_CHUNK = "zmPr";
constexpr const char* PARAMS_EA_NAME = "Zentolo.Mandelparams";
constexpr ULONG PARAMS_EA_NAME_LEN = 20;
constexpr ULONG PARAMS_VALUE_LEN = 48;
constexpr ULONG CREATE_EA_LIST_LEN = 82;  // the create-time FEA2LIST
constexpr ULONG QUERY_EA_LIST_LEN = 31;   // the GEA2LIST naming the attribute
constexpr ULONG ANSWER_EA_LIST_LEN = 82;  // the FEA2LIST receiving the answer
constexpr ULONG BMP_HEADER_LEN = 54;      // file header and information header
constexpr ULONG HEADER_STORE_LEN = 68;    // the reader's information header store
constexpr ULONG MIN_INFO_HEADER_LEN = 16; // the part of it the reader interprets

// Load and save results. 0 to 4 and the two save codes are the original
// set; 5 to 8 refuse files the original set would read unsafely or the
// window could not show.
constexpr LONG LOAD_OK = 0;
constexpr LONG LOAD_CANT_OPEN = 1;
constexpr LONG LOAD_NO_PARAMS = 2;
constexpr LONG LOAD_NOT_BMP = 3;
constexpr LONG LOAD_NOT_RGB = 4;
constexpr LONG LOAD_BAD_HEADER = 5;  // information header shorter than 16 or longer than 68 bytes
constexpr LONG LOAD_BAD_SIZE = 6;    // width or height of 0 or below, or too large to hold
constexpr LONG LOAD_TRUNCATED = 7;   // the file ends before its last row
constexpr LONG LOAD_TOO_LARGE = 8;   // wider or taller than a window can be
// Not a refusal: a load request that arrived while another load waited for
// UM_CONTINUE, discarded as everything else then is. Its name comes back
// without a message.
constexpr LONG LOAD_DISCARDED = 9;
// The file's own copy of the parameters (a BMP's trailer, a PNG's chunk)
// has the wrong length or fails its CRC.
constexpr LONG LOAD_BAD_PARAMS = 10;
constexpr LONG LOAD_PNG_NOT_RGB8 = 11;  // a PNG not of 8-bit RGB rows without interlacing
// A PNG whose rows do not decode to their end, or a BMP whose file-size
// field counts a trailer that does not end it (one cut short or killed
// before its last bytes).
constexpr LONG LOAD_DAMAGED = 12;
// The file's region is none a view can show (edges not strictly ordered
// finite numbers); refused by the view's load, not by the reader.
constexpr LONG LOAD_BAD_LOCATION = 13;
constexpr LONG LOAD_LAST = LOAD_BAD_LOCATION;
constexpr LONG SAVE_OK = 0;
constexpr LONG SAVE_CANT_CREATE = 1;

// The largest picture a load accepts: each side must fit the 16 bits of
// UM_IMAGE_SIZE, and the whole must fit the memory a view can hold (the
// bitmap takes three bytes a pixel, the pixel states one).
constexpr LONG MAX_IMAGE_SIDE = 65535;
constexpr uint64_t MAX_IMAGE_PIXELS = uint64_t{1} << 27;
// The largest side a view shows: X makes no window above 32767 pixels, and
// the window reads each half of UM_IMAGE_SIZE as a signed 16-bit value.
constexpr LONG MAX_SHOWN_SIDE = 32767;

// The trailer a written BMP carries behind its last row: the tag "ZNTL",
// the 48-byte record and the CRC-32 (zlib's) of tag and record, little-
// endian. Image decoders read the rows from the headers and never look
// behind them; a copy that drops the attribute keeps the trailer.
constexpr char BMP_TRAILER_TAG[4] = {'Z', 'N', 'T', 'L'};
constexpr ULONG BMP_TRAILER_LEN = 4 + PARAMS_VALUE_LEN + 4;

// Bytes of one file row: 3 * cx pixel bytes and 0 to 3 zero bytes.
constexpr ULONG FileRowBytes(LONG cx) { return RowBytes24(cx); }

// 54 + cy * R, or 0 when the size does not fit the file system's 32 bits.
ULONG ImageFileSize(LONG cx, LONG cy);
// The size of a file as the program writes it: headers, rows, cbBlocks
// bytes of a later version's blocks and the trailer; 0 when it does not
// fit 32 bits. The header's file-size field holds it.
ULONG SavedBmpSize(LONG cx, LONG cy, ULONG cbBlocks = 0);

void BuildBmpTrailer(const SavedParams& params, BYTE trailer[BMP_TRAILER_LEN]);
// Whether the cb last bytes of a file are a trailer by their size and tag
// (its CRC aside).
bool IsBmpTrailer(const BYTE* pbTail, ULONG cbTail);
// The parameters from what follows the last row: pbHead its first cbHead
// bytes (up to 4), pbTail its last cbTail (up to BMP_TRAILER_LEN). The
// trailer is the file's last bytes, and a later version's blocks lie
// between the rows and it. LOAD_BAD_PARAMS when the trailer fails its CRC,
// or when no trailer ends the file but today's tag follows the rows (a
// trailer cut short or followed by more); else LOAD_NO_PARAMS when none
// ends it.
LONG ParamsFromTrailer(const BYTE* pbHead, ULONG cbHead, const BYTE* pbTail, ULONG cbTail, SavedParams* pParams);
// The parameters from a PNG chunk's data, its length and its stored CRC
// (over type and data, as PNG defines it): LOAD_BAD_PARAMS when the length
// is not 48 or the CRC differs.
LONG ParamsFromPngChunk(const BYTE* pbData, ULONG cbData, ULONG crcStored, SavedParams* pParams);

void PackSavedParams(const SavedParams& params, BYTE value[PARAMS_VALUE_LEN]);
SavedParams UnpackSavedParams(const BYTE value[PARAMS_VALUE_LEN]);

// The attribute lists: the create-time FEA2LIST, the GEA2LIST of a query
// and the receiving FEA2LIST (cbList set to its room).
void BuildCreateEaList(const SavedParams& params, BYTE list[CREATE_EA_LIST_LEN]);
void BuildQueryEaList(BYTE list[QUERY_EA_LIST_LEN]);
void BuildAnswerEaList(BYTE list[ANSWER_EA_LIST_LEN]);
// Checks the answer of a query and extracts the record; LOAD_NO_PARAMS
// when the value is not exactly 48 bytes.
LONG ParamsFromAnswer(const BYTE list[ANSWER_EA_LIST_LEN], SavedParams* pParams);

// The 54 header bytes for a picture of cx by cy pixels, with cbBlocks
// bytes of blocks before its trailer.
void BuildBmpHeader(LONG cx, LONG cy, BYTE header[BMP_HEADER_LEN], ULONG cbBlocks = 0);

// Checks the information header in the reader's store (cbFix bytes of it
// read): LOAD_NOT_RGB or LOAD_BAD_SIZE, else LOAD_OK with the size.
LONG CheckInfoHeader(const BYTE store[HEADER_STORE_LEN], LONG* pcx, LONG* pcy);
