// The reference a deep picture is computed against. Not the picture's own
// centre: a point of its pixel lattice that every picture of that lattice
// (the same spacing and size) within one cell of the plane picks alike, so
// that a picture moved by whole pixels keeps its reference, its table and
// every pixel's offset from it, and each of its pixels is exactly what a
// fresh picture of the moved place computes there.
//
// The cells are squares of 2^k by 2^k in the plane with 2^k / spacing
// between L/2 and L pixels, L the smallest power of two at least twice the
// picture's larger side: a picture moves more than its own size before it
// may cross into the next cell, and a new reference.
#pragma once

#include <cstdint>

#include "engine/deepregion.h"

struct DeepCell {
    // The reference's picture: its centre is the reference, its spacing the
    // place's, and it is wide and high enough that the place lies within it
    // wherever the reference falls in the cell (the same size for every
    // place of the lattice, and so the same table).
    DeepRegion frame;
    // The frame's column and row of the place's column 0 and row 0.
    int32_t col0 = 0, row0 = 0;
};

// The cell of a place (cx and cy at least 1, spacing positive).
DeepCell DeepCellOf(const DeepRegion& place);
