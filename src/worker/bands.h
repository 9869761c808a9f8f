// Pictures computed a window of rows ahead and handed on row by row, so
// that only a few rows of a large picture are ever in memory, and any part
// of a picture (a tile) can be computed on its own: every pixel is the one
// the whole picture has at its place, as a view computes it (x by repeated
// addition from the left edge, y by the row formula, the same counts and
// colours).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pmtypes.h"
#include "viewdata/region.h"

struct WholePicture {
    int64_t cx, cy;
    Location loc;
};

// The pixels to compute: columns [col0, col0 + cx), rows [row0, row0 + cy)
// counted from the bottom, as the program counts them.
struct PixelRect {
    int64_t col0, row0, cx, cy;
};

// The rectangle of tile (col, row) of an nx by ny grid, row 0 at the top.
// Every tile is TileStep(size, n) pixels wide and high but the last of its
// row or column, which takes what is left, so that a tool that lays tiles
// out on a regular grid (vips arrayjoin) puts them where they belong. The
// last tile may be empty when n does not suit the size (TileStep * (n - 1)
// >= size): callers refuse such grids.
int64_t TileStep(int64_t size, int n);
PixelRect TileRect(const WholePicture& pic, int col, int row, int nx, int ny);

// How the rows of a picture ended.
enum class BandsEnd {
    Done,       // every row was handed on
    Stopped,    // pfnRow answered false
    NoThreads,  // the system could not start the team's threads
};

// Computes the rect's rows on the regular class's team (engine/rowteam.h)
// and gives them to pfnRow one at a time, 3 * rect.cx bytes (blue, green,
// red), bottom row first or, with fTopFirst, top row first. Stops early
// when pfnRow answers false, or, before any row, when the team's threads
// cannot be started.
BandsEnd RenderBands(const WholePicture& pic, const PixelRect& rect, bool fTopFirst,
                     const std::function<bool(const uint8_t* pbRow)>& pfnRow);

// The largest number of samples a side of an output pixel takes.
constexpr int MAX_SUPERSAMPLE = 4;

// As RenderBands, each output pixel the average of its ss by ss samples:
// the picture at ss times the size (the same region) computed as above and
// box-filtered, each channel's sum divided by ss * ss rounded to nearest
// (halves up). rect is in output pixels; ss 1 is RenderBands itself.
BandsEnd RenderSupersampled(const WholePicture& pic, const PixelRect& rect, int ss, bool fTopFirst,
                            const std::function<bool(const uint8_t* pbRow)>& pfnRow);

