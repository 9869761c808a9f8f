// Fuzz target for the location line that Ctrl+V reads from the clipboard.
// The input is the clipboard's text. A line that is refused leaves the
// state alone; one that is accepted gives a region with finite edges in
// order and a finite width and height, and its own line (as Ctrl+C writes
// it) reads back as exactly the same state. Read for a view's size, a line
// below the doubles gets a place, and its own line reads back at that size
// as the same place. zentolo-render's --location takes exactly the lines a
// view of its --size takes (within its options' ranges), and refuses the
// others with a one-line reason.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/deepregion.h"
#include "render/options.h"
#include "viewdata/deepplace.h"
#include "viewdata/region.h"

namespace {

bool SameBits(const Location& a, const Location& b)
{
    return std::memcmp(&a.region.reLeft, &b.region.reLeft, sizeof(double)) == 0 &&
           std::memcmp(&a.region.reRight, &b.region.reRight, sizeof(double)) == 0 &&
           std::memcmp(&a.region.imBottom, &b.region.imBottom, sizeof(double)) == 0 &&
           std::memcmp(&a.region.imTop, &b.region.imTop, sizeof(double)) == 0 && a.maxIter == b.maxIter &&
           a.colorMode == b.colorMode && a.seed == b.seed && a.colorChange == b.colorChange;
}

bool Usable(const Region& r)
{
    return std::isfinite(r.reLeft) && std::isfinite(r.reRight) && std::isfinite(r.imBottom) &&
           std::isfinite(r.imTop) && r.reLeft < r.reRight && r.imBottom < r.imTop &&
           std::isfinite(r.reRight - r.reLeft) && std::isfinite(r.imTop - r.imBottom);
}

// The line as zentolo-render's argument (up to a NUL, which no argument
// holds) against the view's reading of it at the same size.
void CheckRenderLocation(const std::string& whole)
{
    const std::string text = whole.substr(0, whole.find('\0'));
    const std::string arg = "--location=" + text;
    const char* argv[] = {"zentolo-render", arg.c_str(), "--size=311x201", "o.png"};
    RenderOptions o;
    std::string error;
    const bool fTaken = ParseRenderOptions(4, argv, &o, &error);
    Location loc{};
    const bool fView = ParseLocationFor(text, 311, 201, &loc);
    if (!fTaken) {
        if (error.empty() || error.find('\n') != std::string::npos || error.size() > 400)
            std::abort();  // a refusal without its one-line reason
        return;
    }
    if (!fView || !SameRegion(o.region, loc.region) || o.maxIter != loc.maxIter || o.colorMode != loc.colorMode ||
        o.seed != loc.seed || o.colorChange != loc.colorChange || (o.place == nullptr) != (loc.deep == nullptr) ||
        (o.place && !SameDeepRegion(*o.place, *loc.deep)))
        std::abort();  // the render took a line the view does not, or read another place from it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckRenderLocation(text);
    // A state no line gives, to see that a refusal leaves it.
    Location marker{};
    marker.region.reLeft = -7.5;
    marker.region.reRight = 7.25;
    marker.region.imBottom = -3.5;
    marker.region.imTop = 3.25;
    marker.maxIter = 4242;
    marker.colorMode = 77;
    marker.seed = -99;
    marker.colorChange = 555;
    // Read for a view of 311 by 201 pixels: a refusal leaves the state, a
    // place reads back as itself.
    Location deep = marker;
    if (!ParseLocationFor(text, 311, 201, &deep)) {
        if (!SameBits(deep, marker) || deep.deep)
            std::abort();
    } else {
        if (deep.deep && (deep.deep->cx != 311 || deep.deep->cy != 201 || !SameRegion(deep.region, RegionOfPlace(*deep.deep))))
            std::abort();  // a place not of the view's size, or not what its record holds
        if (!deep.deep && !Usable(deep.region))
            std::abort();
        const std::string line = FormatLocation(deep);
        Location again = marker;
        if (!ParseLocationFor(line, 311, 201, &again) || !SameLocation(again, deep) || FormatLocation(again) != line)
            std::abort();  // what Ctrl+C writes at depth is not read back as the same place
    }
    Location st = marker;
    if (!ParseLocation(text, &st)) {
        if (!SameBits(st, marker))
            std::abort();  // a refused line changed the state
        return 0;
    }
    if (!Usable(st.region))
        std::abort();  // a region no view can show
    const std::string line = FormatLocation(st);
    Location again = marker;
    if (!ParseLocation(line, &again) || !SameBits(again, st) || FormatLocation(again) != line)
        std::abort();  // what Ctrl+C writes is not read back as the same state
    return 0;
}
