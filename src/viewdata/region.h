// A view's region of the complex plane and the arithmetic that more than
// one room needs on it.
#pragma once

#include "platform/pm.h"

struct Region {
    double reLeft, reRight, imTop, imBottom;
};

// Edges that are finite numbers, strictly ordered on both axes, with a
// width and a height that are finite too: a region a view can show. No
// command makes another one, and none from outside is taken.
bool RegionIsSound(const Region& r);

bool SameRegion(const Region& a, const Region& b);

// The region a view with the proportions kept shows at cx by cy, derived
// from the region r chosen at cxFrom by cyFrom: the axis that the new shape
// needs more of grows about the centre, so that a pixel keeps its aspect;
// the same shape gives r itself. Sizes without area give r.
Region ResizedRegion(const Region& r, LONG cxFrom, LONG cyFrom, LONG cx, LONG cy);
