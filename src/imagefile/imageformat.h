// The picture file: a 24-bit BMP whose parameters travel in the extended
// attribute "Zentolo.Mandelparams".
#pragma once

#include <cstdint>

#include "platform/pm.h"

// The parameters of a picture, as the attribute's 48-byte value holds them.
struct SavedParams {
    double reLeft;
    double reRight;
    double imTop;
    double imBottom;
    LONG maxIter;
    LONG colorMode;
    LONG seed;
    LONG colorChange;
};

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

// Bytes of one file row: 3 * cx pixel bytes and 0 to 3 zero bytes.
constexpr ULONG FileRowBytes(LONG cx) { return RowBytes24(cx); }

// 54 + cy * R, or 0 when the size does not fit the file system's 32 bits.
ULONG ImageFileSize(LONG cx, LONG cy);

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

// The 54 header bytes for a picture of cx by cy pixels.
void BuildBmpHeader(LONG cx, LONG cy, BYTE header[BMP_HEADER_LEN]);

// Checks the information header in the reader's store (cbFix bytes of it
// read): LOAD_NOT_RGB or LOAD_BAD_SIZE, else LOAD_OK with the size.
LONG CheckInfoHeader(const BYTE store[HEADER_STORE_LEN], LONG* pcx, LONG* pcy);
