// Pictures below the doubles' resolution computed a band of rows at a
// time and handed on row by row, as bands.h does for doubles: one
// renderer for the view's Export and zentolo-render, so that a place
// gives the same picture through either.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "bands.h"
#include "engine/deepregion.h"

// The times of one deep picture: the whole and its parts, in seconds.
struct DeepTimes {
    double whole = 0, reference = 0, table = 0, pixels = 0;
};

// How the rows of a deep picture ended.
enum class DeepEnd {
    Done,       // every row was handed on
    Stopped,    // pfnRow answered false, or pfnStop during the reference
    NoMemory,   // the reference orbit or its table did not fit
    NoThreads,  // the system could not start the team's threads
};

// What colours a deep picture: the limit and the colours of a location
// (its region is not read: the place is the region).
struct DeepColours {
    LONG maxIter, colorMode, seed, colorChange;
};
DeepColours ColoursOf(const Location& loc);

// Computes the rect's rows (output pixels, rows from the bottom) of the
// picture of `region` (cx by cy output pixels), each pixel the box-filtered
// average of its ss by ss samples (the picture at ss times the size and
// the same centre), rounded as RenderSupersampled rounds, and gives them
// to pfnRow one at a time, 3 * rect.cx bytes, bottom row first or, with
// fTopFirst, top row first. The reference and the table are the whole
// picture's (a tile's pixels are the whole's at their place); the pixels
// are computed by the team a band of rows at a time. pfnStop, when given,
// is asked between the reference's chunks: true stops the picture before
// any row.
DeepEnd RenderDeepRows(const DeepRegion& region, const DeepColours& colours, int ss, const PixelRect& rect,
                       bool fTopFirst, const std::function<bool(const uint8_t* pbRow)>& pfnRow, DeepTimes* pTimes,
                       const std::function<bool()>& pfnStop = {});

// The region of a place at another size: the same centre, the spacing for
// the new width (exact when the widths differ by a power of two), cx by
// cy pixels.
DeepRegion PlaceScaledToSize(const DeepRegion& place, int32_t cx, int32_t cy);
