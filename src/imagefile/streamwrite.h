// Pictures written row by row as they are computed, so that a picture far
// larger than memory needs only a few rows of it at a time: the program's
// BMP with its parameter attribute (rows bottom first), or a PNG (rows top
// first) that carries the parameters inside the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "imagefile.h"

// The tile of a larger picture that a file holds: its column and row in a
// grid of nx by ny tiles (row 0 at the top), and its pixels within the
// whole picture (x0, y0 the top-left pixel, y counted from the top).
struct TilePlace {
    int32_t col, row, nx, ny;
    int64_t x0, y0, cx, cy;
    int64_t cxWhole, cyWhole;
};

// The parameter record goes into the chunk PNG_PARAMS_CHUNK (imageformat.h).
// The tEXt keyword of the same values in words, and of a tile's place.
constexpr const char* PNG_TEXT_PARAMS = "Zentolo";
constexpr const char* PNG_TEXT_TILE = "Zentolo tile";

// The parameters as one line of words, e.g. for the PNG's text chunk:
// "reLeft=-2.2 reRight=0.75 imBottom=-1.2 imTop=1.2 maxIter=100 ...".
std::string ParamsText(const SavedParams& params);
std::string TileText(const TilePlace& place);

struct StreamWriter;

enum class StreamFormat { Bmp, Png };

// The format of a file name by its extension (".png", any case); every
// other name is the program's BMP.
StreamFormat FormatOfName(const std::string& name);

// Why a picture cannot be written at all, or an empty string: a BMP's
// 32-bit file size holds at most 4 GiB.
std::string StreamSizeProblem(StreamFormat format, int64_t cx, int64_t cy);

// Begins a cx by cy picture that is to be named pszTarget: a hidden file
// beside it (publish.h) until StreamClose. place may be null. The blocks
// of a later version's record (recordblocks.h) go into a BMP before its
// trailer and as attributes, into a PNG as chunks; without them the file
// is today's. Saved, or Failed when the file cannot be made.
SaveOutcome StreamOpen(const char* pszTarget, StreamFormat format, int64_t cx, int64_t cy, const SavedParams& params,
                       const TilePlace* place, StreamWriter** ppWriter, std::span<const RecordBlock> blocks = {});
// The order its rows must come in.
bool StreamTopFirst(const StreamWriter* pWriter);
// One row of 3 * cx bytes, blue, green, red.
bool StreamWriteRow(StreamWriter* pWriter, const uint8_t* pbRow);
// Finishes the file and gives it its target's name as `replace` says
// (Saved), and frees the writer. The file of a writer that failed, was
// abandoned (fComplete false: Failed) or could not be named is removed.
SaveOutcome StreamClose(StreamWriter* pWriter, bool fComplete, Replace replace = Replace::Never);
