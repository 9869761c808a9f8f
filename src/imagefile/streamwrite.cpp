#include "streamwrite.h"

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <csetjmp>
#include <cstring>
#include <strings.h>
#include <vector>

struct StreamWriter {
    StreamFormat format;
    std::string target;
    int64_t cx, cy;
    HiddenFile file{};
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> row;  // one row as the file holds it
    std::vector<uint8_t> out;  // bytes not yet written
    SavedParams params{};      // for a BMP's trailer
    std::vector<BYTE> blocks;  // a BMP's blocks before its trailer
    std::vector<png_unknown_chunk> chunks;  // a PNG's private chunks
    std::vector<png_byte> chunkNames;       // their names, 5 bytes each
    // Never reset: after one failure Flush writes nothing more and later rows are refused.
    bool fFailed = false;
};

namespace {

constexpr size_t WRITE_CHUNK = size_t{1} << 20;  // a few large writes, not one per row

bool Flush(StreamWriter* w)
{
    size_t done = 0;
    while (!w->fFailed && done < w->out.size()) {
        const ULONG cb = static_cast<ULONG>(std::min(w->out.size() - done, size_t{1} << 30));
        ULONG cbDone = 0;
        if (DosWrite(w->file.hf, w->out.data() + done, cb, &cbDone) != NO_ERROR || cbDone == 0)
            w->fFailed = true;
        done += cbDone;
    }
    w->out.clear();
    return !w->fFailed;
}

// True may only mean that the bytes are queued; a disk error can surface at a later row or at the
// final Flush.
bool Put(StreamWriter* w, const uint8_t* pb, size_t cb)
{
    w->out.insert(w->out.end(), pb, pb + cb);
    return w->out.size() < WRITE_CHUNK || Flush(w);
}

// libpng hands its bytes to the writer's buffer and reports errors by a
// long jump back into the call that failed.
void PngWrite(png_structp png, png_bytep pb, png_size_t cb)
{
    auto* w = static_cast<StreamWriter*>(png_get_io_ptr(png));
    if (!Put(w, pb, cb))
        png_error(png, "write failed");
}

void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp)
{
    // The message is dropped; the caller learns of the error only through the false that its
    // setjmp branch returns.
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The record's chunk, then a chunk for each block, all before the rows.
void ListPngChunks(StreamWriter* w, const BYTE* record, std::span<const RecordBlock> blocks)
{
    w->chunks.assign(1 + blocks.size(), png_unknown_chunk{});
    w->chunkNames.assign(5 * w->chunks.size(), 0);
    for (size_t i = 0; i < w->chunks.size(); ++i) {
        png_unknown_chunk& chunk = w->chunks[i];
        std::memcpy(chunk.name, i == 0 ? PNG_PARAMS_CHUNK : blocks[i - 1].tag, 4);
        chunk.data = const_cast<BYTE*>(i == 0 ? record : blocks[i - 1].pbData);
        chunk.size = i == 0 ? PARAMS_VALUE_LEN : blocks[i - 1].cbData;
        chunk.location = PNG_HAVE_IHDR;
        std::memcpy(&w->chunkNames[5 * i], chunk.name, 4);
    }
}

// Everything libpng keeps is built before the first call that may jump.
bool PngStart(StreamWriter* w, const std::string& words, const std::string& tile, const BYTE* record,
              std::span<const RecordBlock> blocks)
{
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    w->info = w->png ? png_create_info_struct(w->png) : nullptr;
    if (!w->info)
        return false;
    // libpng's own default stops at a million pixels a side; the sides a
    // PNG can hold are the limit (StreamSizeProblem).
    png_set_user_limits(w->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_text texts[2] = {};
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = const_cast<char*>(PNG_TEXT_PARAMS);
    texts[0].text = const_cast<char*>(words.c_str());
    texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[1].key = const_cast<char*>(PNG_TEXT_TILE);
    texts[1].text = const_cast<char*>(tile.c_str());
    ListPngChunks(w, record, blocks);
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_set_write_fn(w->png, w, PngWrite, PngFlush);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(w->cx), static_cast<png_uint_32>(w->cy), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Each row's difference from its left neighbour, compressed at zlib's
    // level 3: libpng's default (every filter tried on every row, level 6)
    // spent 0.3 s of processor on a 1920x1080 picture of fine detail, the
    // last band's share of it after the pixels, and made larger files of
    // such pictures (1.81 MB against 1.47), within 10 % of its sizes on
    // smooth ones.
    png_set_filter(w->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(w->png, 3);
    png_set_text(w->png, w->info, texts, tile.empty() ? 1 : 2);
    const int cChunks = static_cast<int>(w->chunks.size());
    png_set_keep_unknown_chunks(w->png, PNG_HANDLE_CHUNK_ALWAYS, w->chunkNames.data(), cChunks);
    png_set_unknown_chunks(w->png, w->info, w->chunks.data(), cChunks);
    png_write_info(w->png, w->info);
    return true;
}

bool PngRow(StreamWriter* w, const uint8_t* pbRow)
{
    // Rows arrive as blue, green, red: the bytes 10, 20, 30 become 30, 20, 10.
    for (int64_t i = 0; i < w->cx; ++i) {  // the file's order is red, green, blue
        w->row[3 * i + 0] = pbRow[3 * i + 2];
        w->row[3 * i + 1] = pbRow[3 * i + 1];
        w->row[3 * i + 2] = pbRow[3 * i + 0];
    }
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_write_row(w->png, w->row.data());
    return true;
}

bool PngEnd(StreamWriter* w)
{
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_write_end(w->png, nullptr);
    return true;
}

bool BmpRow(StreamWriter* w, const uint8_t* pbRow)
{
    std::memcpy(w->row.data(), pbRow, static_cast<size_t>(3 * w->cx));  // the padding stays 0
    return Put(w, w->row.data(), w->row.size());
}

// The shortest text that reads back as the same double.
char* Format(char* psz, size_t cb, double v)
{
    *std::to_chars(psz, psz + cb - 1, v).ptr = '\0';
    return psz;
}

}  // namespace

std::string ParamsText(const SavedParams& p)
{
    char a[32], b[32], c[32], d[32], line[256];
    std::snprintf(line, sizeof line, "reLeft=%s reRight=%s imBottom=%s imTop=%s maxIter=%d colorMode=%d seed=%d "
                  "colorChange=%d",
                  Format(a, sizeof a, p.region.reLeft), Format(b, sizeof b, p.region.reRight),
                  Format(c, sizeof c, p.region.imBottom), Format(d, sizeof d, p.region.imTop), p.maxIter, p.colorMode,
                  p.seed, p.colorChange);
    return line;
}

std::string TileText(const TilePlace& t)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "tile=%d,%d tiles=%d,%d x=%" PRId64 " y=%" PRId64 " width=%" PRId64 " height=%" PRId64
                  " wholeWidth=%" PRId64 " wholeHeight=%" PRId64,
                  t.col, t.row, t.nx, t.ny, t.x0, t.y0, t.cx, t.cy, t.cxWhole, t.cyWhole);
    return line;
}

StreamFormat FormatOfName(const std::string& name)
{
    // Case is ignored, so "a.PNG" is a PNG; any other ending, or none, gives a BMP.
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0)
        return StreamFormat::Png;
    return StreamFormat::Bmp;
}

// An empty string means that the size can be written.
std::string StreamSizeProblem(StreamFormat format, int64_t cx, int64_t cy)
{
    if (cx <= 0 || cy <= 0)
        return "the picture has no pixels";
    if (format == StreamFormat::Png) {
        if (cx > PNG_UINT_31_MAX || cy > PNG_UINT_31_MAX)
            return "a PNG holds at most 2147483647 pixels a side";
        return {};
    }
    // The sum covers 54 header bytes, the padded rows and 56 trailer bytes. A square of 37837
    // pixels a side comes to 4294953654 bytes and fits; one of 37838 does not.
    if (cx > INT32_MAX || cy > INT32_MAX ||
        BMP_HEADER_LEN + static_cast<uint64_t>(cy) * static_cast<uint64_t>(FileRowBytes(static_cast<LONG>(cx))) +
                BMP_TRAILER_LEN >
            0xFFFFFFFFu)
        return "a BMP file holds at most 4 GiB; write a .png file or render it as --tile pieces";
    return {};
}

SaveOutcome StreamOpen(const char* pszTarget, StreamFormat format, int64_t cx, int64_t cy, const SavedParams& params,
                       const TilePlace* place, StreamWriter** ppWriter, std::span<const RecordBlock> blocks)
{
    *ppWriter = nullptr;
    const bool fBmp = format == StreamFormat::Bmp;
    std::vector<BYTE> blockBytes = fBmp ? BmpRecordBlocks(blocks) : std::vector<BYTE>();
    const ULONG cbBlocks = static_cast<ULONG>(blockBytes.size());
    if (!StreamSizeProblem(format, cx, cy).empty() || !AreRecordBlocksValid(blocks) ||
        (fBmp && SavedBmpSize(static_cast<LONG>(cx), static_cast<LONG>(cy), cbBlocks) == 0))
        return SaveOutcome::Failed;
    // A BMP gets its attributes and its whole size at creation, as a view's
    // save does; a PNG's size is not known before its end.
    auto* w = new StreamWriter;
    const BOOL fCreated =
        fBmp ? CreateHiddenPicture(pszTarget, SavedBmpSize(static_cast<LONG>(cx), static_cast<LONG>(cy), cbBlocks),
                                   params, blocks, &w->file)
             : CreateHiddenFile(pszTarget, 0, nullptr, &w->file);
    if (!fCreated) {
        delete w;
        return SaveOutcome::Failed;
    }
    w->blocks = std::move(blockBytes);
    w->format = format;
    w->target = pszTarget;
    w->cx = cx;
    w->cy = cy;
    w->params = params;
    w->row.assign(fBmp ? static_cast<size_t>(FileRowBytes(static_cast<LONG>(cx))) : static_cast<size_t>(3 * cx), 0);
    w->out.reserve(WRITE_CHUNK + w->row.size());
    bool fOk;
    if (fBmp) {
        BYTE header[BMP_HEADER_LEN];
        BuildBmpHeader(static_cast<LONG>(cx), static_cast<LONG>(cy), header, cbBlocks);
        fOk = Put(w, header, BMP_HEADER_LEN);
    } else {
        BYTE record[PARAMS_VALUE_LEN];
        PackSavedParams(params, record);
        fOk = PngStart(w, ParamsText(params), place ? TileText(*place) : std::string(), record, blocks);
    }
    if (!fOk) {
        StreamClose(w, false);
        return SaveOutcome::Failed;
    }
    *ppWriter = w;
    return SaveOutcome::Saved;
}

bool StreamTopFirst(const StreamWriter* w)
{
    return w->format == StreamFormat::Png;
}

bool StreamWriteRow(StreamWriter* w, const uint8_t* pbRow)
{
    // After a failure libpng is not entered again.
    if (!w->fFailed)
        w->fFailed = !(w->format == StreamFormat::Png ? PngRow(w, pbRow) : BmpRow(w, pbRow));
    return !w->fFailed;
}

SaveOutcome StreamClose(StreamWriter* w, bool fComplete, Replace replace)
{
    bool fOk = fComplete && !w->fFailed;
    if (fOk && w->format == StreamFormat::Png)
        fOk = PngEnd(w);
    if (fOk && w->format == StreamFormat::Bmp) {
        BYTE trailer[BMP_TRAILER_LEN];
        BuildBmpTrailer(w->params, trailer);
        fOk = Put(w, w->blocks.data(), w->blocks.size()) && Put(w, trailer, BMP_TRAILER_LEN);
    }
    if (w->png)
        png_destroy_write_struct(&w->png, &w->info);
    fOk = fOk && Flush(w);
    const SaveOutcome outcome = fOk ? PublishHiddenFile(&w->file, w->target.c_str(), replace) : SaveOutcome::Failed;
    // A picture that is not whole, or has no name, is no picture.
    const bool fClosed = CloseHiddenFile(&w->file);
    delete w;
    return fClosed ? outcome : SaveOutcome::Failed;
}
