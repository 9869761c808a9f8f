#include "navstep.h"

#include <cmath>

namespace {

bool ZoomsIn(const NavStep& step)
{
    switch (step.kind) {
    case NavStep::Kind::Selection:
        return true;
    case NavStep::Kind::ZoomOut:
        return false;
    case NavStep::Kind::ZoomAboutCentre:
        return step.f > 1;
    case NavStep::Kind::Wheel:
        return step.f < 1;
    }
    return false;
}

Region DoublesStep(const Region& r, LONG cx, LONG cy, const NavStep& step)
{
    switch (step.kind) {
    case NavStep::Kind::Selection:
        return SelectionZoomRegion(r, cx, cy, step.ptlCentre, step.ptlCorner, step.fProportional);
    case NavStep::Kind::ZoomOut:
        return ZoomOutRegion(r);
    case NavStep::Kind::ZoomAboutCentre:
        return ZoomAboutCentreRegion(r, step.f);
    case NavStep::Kind::Wheel:
        return WheelZoomRegion(r, cx, cy, step.x, step.y, step.f);
    }
    return r;
}

DeepPlaceRef DeepStep(const DeepRegion& place, const NavStep& step)
{
    switch (step.kind) {
    case NavStep::Kind::Selection:
        return SelectionZoomPlace(place, step.ptlCentre, step.ptlCorner);
    case NavStep::Kind::ZoomOut:
        return ZoomOutPlace(place);
    case NavStep::Kind::ZoomAboutCentre:
        return ZoomAboutCentrePlace(place, step.f);
    case NavStep::Kind::Wheel:
        return WheelZoomPlace(place, step.x, step.y, step.f);
    }
    return nullptr;
}

// The row a step keeps on the same points of the plane: the wheel's
// pointer, the selection's centre; a zoom about the centre keeps the
// middle one.
LONG AnchorRow(const NavStep& step, LONG cy)
{
    switch (step.kind) {
    case NavStep::Kind::Selection:
        return step.ptlCentre.y;
    case NavStep::Kind::Wheel:
        return step.y;
    case NavStep::Kind::ZoomOut:
    case NavStep::Kind::ZoomAboutCentre:
        break;
    }
    return cy / 2;
}

// The place a step that crosses below the doubles starts from: the region
// taken exactly, its pixels made square. Where its rows are not as high as
// its columns are wide (the start's region at a window of other
// proportions), the place is moved up or down so that the step's anchor
// row shows the points it showed: else the point under the pointer, or the
// selection's centre, would jump by a part of the difference.
DeepPlaceRef CrossingPlace(const Region& r, LONG cx, LONG cy, const NavStep& step)
{
    const double d = (r.reRight - r.reLeft) / cx, e = (r.imTop - r.imBottom) / cy;
    const double shift = static_cast<double>(AnchorRow(step, cy) - cy / 2) * (e - d);
    if (!(std::fabs(shift) >= d / 1024))
        return DeepPlaceOfRegion(r, cx, cy);  // square to well within a pixel's part
    Region moved = r;
    moved.imBottom += shift;
    moved.imTop += shift;
    return DeepPlaceOfRegion(moved, cx, cy);
}

bool Resolves(const Region& r, LONG cx, LONG cy)
{
    return RegionIsSound(r) && RegionIsShallow(r.reLeft, r.reRight, r.imBottom, r.imTop, cx, cy);
}

// The location at a place: its doubles alone once they resolve it.
Location AtPlace(const Location& now, const DeepPlaceRef& place)
{
    Location next = now;
    next.region = RegionOfPlace(*place);
    next.deep = PlaceIsShallow(*place) ? nullptr : place;
    return next;
}

}  // namespace

NavResult StepLocation(const Location& now, LONG cx, LONG cy, const NavStep& step, Location* pNext)
{
    const bool fIn = ZoomsIn(step);
    DeepPlaceRef from = now.deep;
    if (!from) {
        const Region r = DoublesStep(now.region, cx, cy, step);
        if (!fIn && !RegionIsSound(r))
            return NavResult::Unchanged;  // twice a region as wide as doubles go is no number
        if (Resolves(r, cx, cy) && !ZoomWouldPassFloor(now.region, r, cx, cy)) {
            *pNext = now;
            pNext->region = r;
            return NavResult::Moved;
        }
        // Below the doubles: the same step from the region taken exactly.
        from = CrossingPlace(now.region, cx, cy, step);
        if (!from)
            return fIn ? NavResult::Floor : NavResult::Unchanged;
    }
    const DeepPlaceRef place = DeepStep(*from, step);
    if (!place)
        return fIn ? NavResult::Floor : NavResult::Unchanged;
    if (fIn && PlaceIsPastDeepFloor(*place))
        return NavResult::Floor;
    *pNext = AtPlace(now, place);
    return NavResult::Moved;
}

bool ResizedLocation(const Location& chosen, LONG cxFrom, LONG cyFrom, LONG cx, LONG cy, Location* pNext)
{
    if (!chosen.deep) {
        const Region r = ResizedRegion(chosen.region, cxFrom, cyFrom, cx, cy);
        if (!RegionIsSound(r))
            return false;
        *pNext = chosen;
        pNext->region = r;
        return true;
    }
    const DeepPlaceRef place = ResizedPlace(*chosen.deep, cx, cy);
    if (!place)
        return false;
    *pNext = AtPlace(chosen, place);
    return true;
}

Location SettledLocation(const Location& loc, LONG cx, LONG cy)
{
    if (cx < 1 || cy < 1)
        return loc;  // no picture yet: the place waits for its size
    if (loc.deep) {
        if (loc.deep->cx == cx && loc.deep->cy == cy)
            return PlaceIsShallow(*loc.deep) ? AtPlace(loc, loc.deep) : loc;
        // A place of another size: the same centre and spacing at this one.
        return AtPlace(loc, PlaceWithSize(*loc.deep, cx, cy));
    }
    if (!RegionIsSound(loc.region) || Resolves(loc.region, cx, cy))
        return loc;
    const DeepPlaceRef place = DeepPlaceOfRegion(loc.region, cx, cy);
    return place ? AtPlace(loc, place) : loc;
}
