// The Settings dialog's limit field: what it opens with, what it takes,
// and the memory a limit's reference orbit needs.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dialogs.h"
#include "engine/deepmemory.h"
#include "engine/deepregion.h"

namespace {

// A spacing as fine as a place's, else its doubles' at cx columns. A
// shallow view counts as the first depth below the doubles, which a zoom
// can reach with this limit: the limit is refused now rather than there.
bool SpacingIsWide(const DeepPlaceRef& deep, const Region& r, LONG cx)
{
    if (deep)
        return DeepSpacingIsWide(deep->spacing);
    const double spacing = (r.reRight - r.reLeft) / (cx > 0 ? cx : 1);
    return std::isfinite(spacing) && spacing > 0 && DeepSpacingIsWide(FeFromDouble(spacing));
}

// "1.2 GB", "640 MB": the size in the unit that keeps it short.
std::string Size(uint64_t bytes)
{
    char text[32];
    const double mb = static_cast<double>(bytes) / (1 << 20);
    if (mb >= 1024)
        std::snprintf(text, sizeof text, "%.1f GB", mb / 1024);
    else
        std::snprintf(text, sizeof text, "%.0f MB", std::ceil(mb));
    return text;
}

}  // namespace

LONG FieldLimitOfRecord(LONG maxIter)
{
    if (maxIter > LimitOfSliderPosition(40) && maxIter <= MAX_TYPED_LIMIT)
        return maxIter;
    return LimitOfSliderPosition(SliderPositionOfLimit(maxIter));
}

LONG TypedLimit(const char* pszText)
{
    const char* first = pszText;
    const char* last = pszText + std::strlen(pszText);
    while (first < last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(last[-1])))
        --last;
    if (first == last || !std::isdigit(static_cast<unsigned char>(*first)))
        return 0;  // empty, or a sign
    long long value = 0;
    const auto r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last || value < MIN_TYPED_LIMIT || value > MAX_TYPED_LIMIT)
        return 0;
    return static_cast<LONG>(value);
}

namespace {

std::string RefusalAtDepth(bool fWide, LONG maxIter, const MachineMemory& machine)
{
    if (DeepReferenceFits(maxIter, fWide, machine))
        return {};
    return "A limit of " + std::to_string(maxIter) + " needs about " + Size(DeepReferenceNeed(maxIter, fWide).peak) +
           " of memory for the reference orbit of a deep view; this machine can give " +
           Size(MachineMemoryBytes(machine)) + ".\nChoose a lower limit.";
}

}  // namespace

std::string LimitMemoryRefusal(const ViewData* pvd, LONG maxIter, const MachineMemory& machine)
{
    return RefusalAtDepth(SpacingIsWide(pvd->deep, LoadRegion(pvd->calc), SharedLoad(pvd->calc.cx)), maxIter, machine);
}

std::string LocationMemoryRefusal(const Location& loc, LONG cx, const MachineMemory& machine)
{
    return RefusalAtDepth(SpacingIsWide(loc.deep, loc.region, cx), loc.maxIter, machine);
}
