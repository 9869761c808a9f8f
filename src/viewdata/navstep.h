// One step of a view's navigation on its location, above the doubles or
// below them: a step the doubles no longer resolve goes on in MPFR from
// the region taken exactly, and a place whose edges the doubles resolve
// again returns to them.
#pragma once

#include "deepplace.h"

struct NavStep {
    enum class Kind { Selection, ZoomOut, ZoomAboutCentre, Wheel };
    Kind kind = Kind::ZoomOut;
    POINTL ptlCentre{}, ptlCorner{};  // Selection: its centre and a corner, in pixels
    bool fProportional = true;        // Selection above the doubles: the height from the aspect
    double f = 2;                     // ZoomAboutCentre: 1/f as wide; Wheel: the pixel times f
    LONG x = 0, y = 0;                // Wheel: the pointer's pixel
};

enum class NavResult {
    Moved,      // *pNext holds the new location
    Floor,      // a zoom in past the deep floor (or past what the record's doubles can hold)
    Unchanged,  // a zoom out beyond the doubles' largest values: nothing to do
};

// The location after the step over a picture of cx by cy: the limit and
// the colours kept, the region the place's edges rounded (or the doubles'
// own step, bit for bit as before, while they resolve it).
NavResult StepLocation(const Location& now, LONG cx, LONG cy, const NavStep& step, Location* pNext);

// The location a view with its proportions kept shows at cx by cy, from
// the one chosen at cxFrom by cyFrom (ResizedRegion's rule, at depth
// ResizedPlace's); false when it cannot be shown (the doubles overflow).
bool ResizedLocation(const Location& chosen, LONG cxFrom, LONG cyFrom, LONG cx, LONG cy, Location* pNext);

// The location as the view's worker is to be told it: a region of doubles
// they do not resolve at cx by cy gets its place (DeepPlaceOfRegion); a
// place they resolve again is dropped for its doubles.
Location SettledLocation(const Location& loc, LONG cx, LONG cy);

// Notices of the deep path's floor, in the words of the program.
constexpr const char* DEEP_FLOOR_TEXT = "Maximum zoom depth reached";
