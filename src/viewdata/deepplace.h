// A view's place below the doubles: the engine's deep region (a centre at
// full precision, square pixels, the picture's size), made whole and then
// only read, so that the window, its worker and the history can hold the
// same one by DeepPlaceRef from any thread. A region of doubles that the
// doubles still resolve (RegionIsShallow) has no place: its doubles are it.
#pragma once

#include <memory>

#include "engine/deepregion.h"
#include "region.h"

// The place a region of doubles at cx by cy names: the pixels square, as
// wide as the region's columns; the centre at the point the region puts
// the middle of its pixel (cx/2, cy/2) (cx/2, cy/2 rounded down), on the
// vertical the middle of its height less the half-pixel an even cy leaves.
// Null for a region that is not sound or a size below 1.
DeepPlaceRef DeepPlaceOfRegion(const Region& r, LONG cx, LONG cy);

// The place's edges rounded to doubles: what the shared record, the title
// and a file's 48 bytes hold of it.
Region RegionOfPlace(const DeepRegion& place);

// Whether the doubles of the place's edges resolve its pixels: then the
// view drops the place and shows the doubles, on the path a file's record
// alone would take.
bool PlaceIsShallow(const DeepRegion& place);

// The place moved by dRe columns and dIm rows (positive: towards larger
// values), exactly: the centre carries the bits for any whole pixel.
DeepPlaceRef PannedPlace(const DeepRegion& place, LONG dRe, LONG dIm);
