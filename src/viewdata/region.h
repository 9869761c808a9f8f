// A view's place in the complex plane, and all the arithmetic that moves
// it: every room that zooms, pans, resizes or names a region does it here,
// so that a second kind of region has one place to join.
#pragma once

#include <memory>
#include <string>

#include "platform/pm.h"

// A place deeper than doubles resolve (viewdata/deepplace.h): the engine's
// deep region, shared and never changed once made.
struct DeepRegion;
using DeepPlaceRef = std::shared_ptr<const DeepRegion>;

// The edges: reLeft is the real part at the left edge, reRight one pixel
// beyond the right column, imTop one pixel above the top row, imBottom the
// imaginary part at the bottom row.
struct Region {
    double reLeft, reRight, imTop, imBottom;
};

// The region of a new first view and of Home.
constexpr Region DEFAULT_REGION{-2.2, 0.75, 1.2, -1.2};

// Where a view is and how it colours it: what a picture file records, what
// Back and Forward restore, what the clipboard line names.
struct Location {
    Region region;     // below the doubles: the deep place's edges rounded
    LONG maxIter;      // iteration limit
    LONG colorMode;    // bit 2: smooth; bit 1: colours (clear: grey); bit 0: square-root scale
    LONG seed;         // palette seed
    LONG colorChange;  // colour change rate
    DeepPlaceRef deep = nullptr;  // the place at full precision, or null: the region is the place
};

// Edges that are finite numbers, strictly ordered on both axes, with a
// width and a height that are finite too: a region a view can show. No
// command makes another one, and none from outside is taken.
bool RegionIsSound(const Region& r);

bool SameRegion(const Region& a, const Region& b);
bool SameLocation(const Location& a, const Location& b);

// The region a view with the proportions kept shows at cx by cy, derived
// from the region r chosen at cxFrom by cyFrom: the axis that the new shape
// needs more of grows about the centre, so that a pixel keeps its aspect;
// the same shape gives r itself. Sizes without area give r.
Region ResizedRegion(const Region& r, LONG cxFrom, LONG cyFrom, LONG cx, LONG cy);

// The region of a selection over a picture of r at cx by cy: the rectangle
// symmetric about ptlCentre with ptlCorner one corner. With fProportional
// the height follows from the width at r's aspect, centred on the row of
// the selection's centre.
Region SelectionZoomRegion(const Region& r, LONG cx, LONG cy, POINTL ptlCentre, POINTL ptlCorner,
                           bool fProportional);
// The region twice as wide and high about the same centre.
Region ZoomOutRegion(const Region& r);
// The region 1/f as wide and high about the same centre (the "+" key's).
Region ZoomAboutCentreRegion(const Region& r, double f);
// The region after one wheel notch: the pixel size times f (0.5 zooms in,
// 2 out) on both axes, so a pixel keeps its aspect, and the point of pixel
// (x, y) stays at that pixel.
Region WheelZoomRegion(const Region& r, LONG cx, LONG cy, LONG x, LONG y, double f);
// r moved by dRe columns and dIm rows of the pixels of `grid` at cx by cy
// (positive: towards larger values). Whole pixels, so that a reused pixel
// keeps its point; an axis without a move is left exactly as it was.
Region PannedRegion(const Region& r, const Region& grid, LONG cx, LONG cy, LONG dRe, LONG dIm);
// The location Home goes to: the default region, the limit and the colours
// kept.
Location HomeLocation(const Location& now);

// The zoom floor: a pixel may not be smaller than this many units in the
// last place of the largest coordinate on its axis, past which doubles no
// longer tell neighbouring pixels apart.
constexpr double ZOOM_FLOOR_ULPS = 4.0;
// TRUE when going from rOld to rNew over cx by cy pixels makes the pixels
// of an axis smaller and, on that axis, smaller than the floor, and for an
// rNew that is no region a view can show. A region that is already past
// the floor (one from a file) can still zoom out.
bool ZoomWouldPassFloor(const Region& rOld, const Region& rNew, LONG cx, LONG cy);

// The region of frame k of n of a zoom from `from` to `to`: the width and
// the height shrink by a constant factor per frame, and the centre moves in
// step with the width, so frame 0 is `from` and frame n - 1 is `to`.
Region ZoomFrame(const Region& from, const Region& to, int k, int n);

// A location as one line of text, for the clipboard: region, limit, colour
// mode, seed and colour change. The doubles are written so that reading
// the line gives back exactly the same values. A location below the
// doubles writes its place's edges with as many digits as reading them
// back at the same size needs.
std::string FormatLocation(const Location& loc);
// false, with *pLoc unchanged, for anything that is not such a line (words,
// numbers, 32-bit ranges and a region a view can show are checked).
bool ParseLocation(const std::string& text, Location* pLoc);
// The same for a view of cx by cy: a line whose edges the doubles do not
// resolve there gets loc.deep, its place from every digit of the edges
// (square pixels as wide as its columns; the line of a place at that size
// reads back as that place). false too for a line past the deep floor.
bool ParseLocationFor(const std::string& text, LONG cx, LONG cy, Location* pLoc);
