#include "options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "imagefile/imageformat.h"

namespace {

bool ParseLong(std::string_view text, LONG lo, LONG hi, LONG* pValue)
{
    LONG v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        return false;
    *pValue = v;
    return true;
}

bool ParseDouble(std::string_view text, double* pValue)
{
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    *pValue = v;
    return true;
}

std::vector<std::string_view> Split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos)
            return parts;
        start = pos + 1;
    }
}

bool ParseSize(std::string_view text, RenderOptions* p)
{
    auto parts = Split(text, 'x');
    LONG cx, cy;
    if (parts.size() != 2 || !ParseLong(parts[0], 1, MAX_IMAGE_SIDE, &cx) ||
        !ParseLong(parts[1], 1, MAX_IMAGE_SIDE, &cy))
        return false;
    // Pictures larger than a view can load back are refused here already.
    if (static_cast<uint64_t>(cx) * static_cast<uint64_t>(cy) > MAX_IMAGE_PIXELS)
        return false;
    p->cx = cx;
    p->cy = cy;
    return true;
}

bool ParseRegion(std::string_view text, RenderOptions* p)
{
    auto parts = Split(text, ',');
    double v[4];
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!ParseDouble(parts[static_cast<size_t>(i)], &v[i]))
            return false;
    if (!(v[0] < v[1]) || !(v[2] < v[3]))
        return false;
    p->reLeft = v[0];
    p->reRight = v[1];
    p->imBottom = v[2];
    p->imTop = v[3];
    return true;
}

}  // namespace

bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* p, std::string* pError)
{
    bool fOptionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!fOptionsEnd && arg == "-h") {
            p->fHelp = true;
            continue;
        }
        if (!fOptionsEnd && arg.starts_with("--")) {
            if (arg == "--") {
                fOptionsEnd = true;
                continue;
            }
            const size_t eq = arg.find('=');
            const std::string_view name = arg.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
            const bool fHasValue = eq != std::string_view::npos;
            bool fOk = false;
            std::string_view expected;
            if (name == "--size") {
                fOk = fHasValue && ParseSize(value, p);
                expected = "WxH, each side 1 to 65535, at most 134217728 pixels";
            } else if (name == "--region") {
                fOk = fHasValue && ParseRegion(value, p);
                expected = "four finite numbers reLeft,reRight,imBottom,imTop with reLeft < reRight and "
                           "imBottom < imTop";
            } else if (name == "--limit") {
                fOk = fHasValue && ParseLong(value, 1, INT32_MAX, &p->maxIter);
                expected = "a whole number of 1 or more";
            } else if (name == "--mode") {
                fOk = fHasValue && ParseLong(value, 0, 3, &p->colorMode);
                expected = "0 to 3";
            } else if (name == "--seed") {
                fOk = fHasValue && ParseLong(value, INT32_MIN, INT32_MAX, &p->seed);
                expected = "a 32-bit whole number";
            } else if (name == "--change") {
                fOk = fHasValue && ParseLong(value, 1, 20, &p->colorChange);
                expected = "1 to 20";
            } else if (name == "--threads") {
                LONG n = 0;
                fOk = fHasValue && ParseLong(value, 1, 1024, &n);
                p->threads = n;
                expected = "1 to 1024";
            } else if (name == "--bench") {
                LONG n = 5;
                fOk = !fHasValue || ParseLong(value, 1, 1000, &n);
                p->benchRuns = n;
                expected = "no value, or 1 to 1000 runs";
            } else if (name == "--force" || name == "--help" || name == "--version") {
                fOk = !fHasValue;
                (name == "--force" ? p->fForce : name == "--help" ? p->fHelp : p->fVersion) = true;
                expected = "no value";
            } else {
                *pError = "unknown option '" + std::string(arg) + "'";
                return false;
            }
            if (!fOk) {
                *pError = "bad argument '" + std::string(arg) + "': " + std::string(name) + " takes " +
                          std::string(expected);
                return false;
            }
            continue;
        }
        if (!p->output.empty()) {
            *pError = "more than one output file: '" + p->output + "' and '" + std::string(arg) + "'";
            return false;
        }
        if (arg.empty()) {
            *pError = "the output file name is empty";
            return false;
        }
        p->output = arg;
    }
    if (p->output.empty() && !p->fHelp && !p->fVersion && p->benchRuns == 0) {
        *pError = "no output file given";
        return false;
    }
    return true;
}
