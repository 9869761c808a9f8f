// A view's place below the doubles: the engine's deep region (a centre at
// full precision, square pixels, the picture's size), made whole and then
// only read, so that the window, its worker and the history can hold the
// same one by DeepPlaceRef from any thread. A region of doubles that the
// doubles still resolve (RegionIsShallow) has no place: its doubles are it.
//
// Every place made here has its centre on the grid of its spacing's
// exponent less 80 bits (the place's quantum, at least DeepBits(spacing)
// bits for a centre of size 1 or more): a pan by whole pixels and a zoom in
// by two stay on it exactly, and a line of text that names the edges to a
// quarter of the quantum reads back to the same place.
#pragma once

#include <memory>

#include "engine/deepregion.h"
#include "region.h"

// The place a region of doubles at cx by cy names: the pixels square, as
// wide as the region's columns; the centre at the point the region puts
// its pixel (cx/2, cy/2) (cx/2, cy/2 rounded down) on the real axis, and
// on the imaginary one the middle of its height less the half of a row an
// odd cy leaves. Null for a region that is not sound or a size below 1.
DeepPlaceRef DeepPlaceOfRegion(const Region& r, LONG cx, LONG cy);

// The same from edges at any precision (a pasted line's): the spacing
// (right - left) / cx rounded to 53 bits, the centre rounded to the
// quantum. Null for edges out of order, a size below 1 or a spacing far
// past the deep floor.
DeepPlaceRef DeepPlaceOfEdges(mpfr_srcptr reLeft, mpfr_srcptr reRight, mpfr_srcptr imBottom, mpfr_srcptr imTop,
                              LONG cx, LONG cy);

// The place's edges exactly (the centre less cx/2 columns, the one behind
// the last column; the same for the rows), each in a value of the bits it
// needs.
struct DeepEdges {
    MpfrValue reLeft{64}, reRight{64}, imBottom{64}, imTop{64};
};
DeepEdges DeepPlaceEdges(const DeepRegion& place);

// The exponent of the place's quantum: its centre is a whole multiple of
// 2^DeepQuantumExp(spacing).
int64_t DeepQuantumExp(FloatExp spacing);

// The place that doubles alone name at cx by cy (a file's record without
// its place, the shared record) when they lie beyond what doubles show:
// their pixels past the floor a view of doubles had (ZOOM_FLOOR_ULPS);
// else null, and a picture of doubles that a view of doubles could reach
// keeps its picture of doubles.
DeepPlaceRef PlaceOfDeepDoubles(const Region& r, LONG cx, LONG cy);

// The same centre and spacing at cx by cy pixels: a picture of another
// size shows more or less about the same place.
DeepPlaceRef PlaceWithSize(const DeepRegion& place, LONG cx, LONG cy);

// The place's edges rounded to doubles: what the shared record, the title
// and a file's 48 bytes hold of it.
Region RegionOfPlace(const DeepRegion& place);

// Whether the doubles of the place's edges resolve its pixels: then the
// view drops the place and shows the doubles, on the path a file's record
// alone would take.
bool PlaceIsShallow(const DeepRegion& place);

// A deep region as a view's place: its centre rounded to the quantum.
DeepPlaceRef PlaceOfDeepRegion(const DeepRegion& region);

// The place moved by dRe columns and dIm rows (positive: towards larger
// values), exactly: the centre carries the bits for any whole pixel, and
// keeps any it had below the quantum.
DeepPlaceRef PannedPlace(const DeepRegion& place, LONG dRe, LONG dIm);

// The deep mirrors of region.h's moves, each with square pixels. Null when
// the new place's edges rounded to doubles are not all numbers (beyond the
// doubles' largest values); below the doubles they may be equal.
//
// A selection over the place, symmetric about ptlCentre with ptlCorner one
// corner: the spacing as the selection's width over the picture's, the
// point of pixel ptlCentre the new centre (the height follows from the
// aspect, whatever the proportions setting).
DeepPlaceRef SelectionZoomPlace(const DeepRegion& place, POINTL ptlCentre, POINTL ptlCorner);
// Twice the spacing about the same centre.
DeepPlaceRef ZoomOutPlace(const DeepRegion& place);
// The spacing over f about the same centre (the "+" key's, f = 2: exact).
DeepPlaceRef ZoomAboutCentrePlace(const DeepRegion& place, double f);
// One wheel notch: the spacing times f (0.5 in, 2 out) and the point of
// pixel (x, y) at that pixel still (exactly for 0.5; within the quantum,
// 2^-80 of a pixel, for 2).
DeepPlaceRef WheelZoomPlace(const DeepRegion& place, LONG x, LONG y, double f);
// The place a view with its proportions kept shows at cx by cy, from the
// place chosen at its own size: the axis the new shape needs more of grows
// about the centre (ResizedRegion's rule); the same size gives the place.
DeepPlaceRef ResizedPlace(const DeepRegion& chosen, LONG cx, LONG cy);

// The floor of the deep path: a pixel spacing below 2^DEEP_FLOOR_EXP (about
// 1e-3010) is not gone to, where a reference orbit's steps would each take
// many times longer than the picture is worth waiting for.
constexpr int64_t DEEP_FLOOR_EXP = -10000;
// Whether a place lies below that floor.
bool PlaceIsPastDeepFloor(const DeepRegion& place);
