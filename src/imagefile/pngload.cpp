#include "pngload.h"

#include "blockfind.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

struct PngSource {
    HFILE hf;
    png_structp png;
    png_infop info;
    LONG cx;
};

namespace {

constexpr ULONG MAX_PNG_CHUNK = 0x7FFFFFFF;  // larger lengths are invalid
// The most that libpng may allocate at once. A chunk it keeps whole (a
// text, a colour profile) is allocated at the length its header claims
// before a byte of it is read, whatever its chunk limit says for texts:
// a file of a few hundred bytes could ask for 2 GB. A row of the widest
// picture the reader takes needs 200 KB.
constexpr png_alloc_size_t MAX_PNG_ALLOCATION = 8000000;

ULONG GetBE32(const BYTE* p)
{
    return static_cast<ULONG>(p[0]) << 24 | static_cast<ULONG>(p[1]) << 16 | static_cast<ULONG>(p[2]) << 8 | p[3];
}

bool ReadExactly(HFILE hf, void* pBuffer, ULONG cb)
{
    ULONG cbDone = 0;
    return DosRead(hf, pBuffer, cb, &cbDone) == NO_ERROR && cbDone == cb;
}

// Walks the chunks from behind the signature to IEND for the parameter
// chunk; its CRC is checked here, since libpng passes over unknown chunks.
LONG FindParamsChunk(HFILE hf, SavedParams* pParams)
{
    FILESTATUS3 fs;
    if (DosQueryFileInfo(hf, FIL_STANDARD, &fs, sizeof fs) != NO_ERROR)
        return LOAD_NO_PARAMS;
    uint64_t at = sizeof PNG_SIGNATURE;
    for (;;) {
        BYTE head[8];
        if (at + sizeof head > fs.cbFile || DosSetFilePtr(hf, static_cast<LONG>(at), FILE_BEGIN, nullptr) != NO_ERROR ||
            !ReadExactly(hf, head, sizeof head))
            return LOAD_NO_PARAMS;
        const ULONG cbData = GetBE32(head);
        if (cbData > MAX_PNG_CHUNK)
            return LOAD_NO_PARAMS;
        if (std::memcmp(head + 4, PNG_PARAMS_CHUNK, 4) == 0) {
            BYTE data[PARAMS_VALUE_LEN + 4];
            if (cbData != PARAMS_VALUE_LEN || !ReadExactly(hf, data, sizeof data))
                return LOAD_BAD_PARAMS;
            return ParamsFromPngChunk(data, cbData, GetBE32(data + PARAMS_VALUE_LEN), pParams);
        }
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            return LOAD_NO_PARAMS;
        at += 12 + static_cast<uint64_t>(cbData);
        if (at > 0x7FFFFFFF)
            return LOAD_NO_PARAMS;
    }
}

void PngRead(png_structp png, png_bytep pb, png_size_t cb)
{
    auto* p = static_cast<PngSource*>(png_get_io_ptr(png));
    if (!ReadExactly(p->hf, pb, static_cast<ULONG>(cb)))
        png_error(png, "read failed");
}

void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// A refusal is libpng's "out of memory": the file reads as damaged.
png_voidp PngMalloc(png_structp, png_alloc_size_t cb)
{
    return cb <= MAX_PNG_ALLOCATION ? std::malloc(cb) : nullptr;
}

void PngFree(png_structp, png_voidp pv)
{
    std::free(pv);
}

// From the start of the file up to the first row; the IHDR decides the
// result. No object with a destructor lives across the long jumps.
LONG StartPng(PngSource* p)
{
    if (DosSetFilePtr(p->hf, 0, FILE_BEGIN, nullptr) != NO_ERROR)
        return LOAD_CANT_OPEN;
    p->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, nullptr, PngMalloc,
                                      PngFree);
    p->info = p->png ? png_create_info_struct(p->png) : nullptr;
    if (!p->info)
        return LOAD_DAMAGED;
    // Any side a PNG can have passes libpng (whose own default stops at a
    // million pixels); the size checks below decide.
    png_set_user_limits(p->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    if (setjmp(png_jmpbuf(p->png)))
        return LOAD_DAMAGED;
    png_set_read_fn(p->png, p, PngRead);
    png_read_info(p->png, p->info);
    png_uint_32 cx = 0, cy = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(p->png, p->info, &cx, &cy, &depth, &colour, &interlace, nullptr, nullptr);
    if (depth != 8 || colour != PNG_COLOR_TYPE_RGB || interlace != PNG_INTERLACE_NONE)
        return LOAD_PNG_NOT_RGB8;
    if (cx == 0 || cy == 0 || cx > MAX_IMAGE_SIDE || cy > MAX_IMAGE_SIDE ||
        static_cast<uint64_t>(cx) * cy > MAX_IMAGE_PIXELS)
        return LOAD_BAD_SIZE;
    p->cx = static_cast<LONG>(cx);
    png_set_bgr(p->png);  // the order of the system's bitmap rows
    png_read_update_info(p->png, p->info);
    return LOAD_OK;
}

void StopPng(PngSource* p)
{
    if (p->png)
        png_destroy_read_struct(&p->png, p->info ? &p->info : nullptr, nullptr);
    p->png = nullptr;
    p->info = nullptr;
}

// Every row and the chunks behind them, so that a file that breaks off or
// is damaged half way is refused before anything of it is adopted.
LONG DecodeWhole(PngSource* p, BYTE* pbRow, LONG cy)
{
    if (setjmp(png_jmpbuf(p->png)))
        return LOAD_DAMAGED;
    for (LONG y = 0; y < cy; ++y)
        png_read_row(p->png, pbRow, nullptr);
    png_read_end(p->png, nullptr);
    return LOAD_OK;
}

}  // namespace

LONG CheckPngFile(HFILE hf, bool fParams, ImageReader* pReader, BlockSearch* pSearch)
{
    if (!fParams) {
        const LONG rc = FindParamsChunk(hf, &pReader->params);
        if (rc != LOAD_OK)
            return rc;
    }
    if (FILESTATUS3 fs; DosQueryFileInfo(hf, FIL_STANDARD, &fs, sizeof fs) == NO_ERROR)
        FindPngBlocks(hf, fs.cbFile, pSearch);
    auto* p = new (std::nothrow) PngSource{hf, nullptr, nullptr, 0};
    if (!p)
        return LOAD_BAD_SIZE;
    LONG rc = StartPng(p);
    const LONG cy = rc == LOAD_OK ? static_cast<LONG>(png_get_image_height(p->png, p->info)) : 0;
    BYTE* pbRow = rc == LOAD_OK ? new (std::nothrow) BYTE[FileRowBytes(p->cx)] : nullptr;
    if (rc == LOAD_OK && !pbRow)
        rc = LOAD_BAD_SIZE;
    if (rc == LOAD_OK)
        rc = DecodeWhole(p, pbRow, cy);
    delete[] pbRow;
    StopPng(p);
    if (rc == LOAD_OK)
        rc = StartPng(p);  // again from the start, now for the rows
    if (rc != LOAD_OK) {
        StopPng(p);
        delete p;
        return rc;
    }
    pReader->cx = p->cx;
    pReader->cy = cy;
    pReader->fTopFirst = true;
    pReader->pPng = p;
    return LOAD_OK;
}

BOOL ReadPngRow(PngSource* p, BYTE* pbRow)
{
    if (setjmp(png_jmpbuf(p->png)))
        return FALSE;
    png_read_row(p->png, pbRow, nullptr);
    std::memset(pbRow + 3 * static_cast<size_t>(p->cx), 0, FileRowBytes(p->cx) - 3 * static_cast<size_t>(p->cx));
    return TRUE;
}

void FreePngSource(PngSource* p)
{
    if (!p)
        return;
    StopPng(p);
    delete p;
}
