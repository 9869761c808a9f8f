/*
 * Turns the words of the command line into a RenderOptions, or into a one-line message that names
 * the first problem found. One pass over argv parses each option with the small parsers and stores
 * its value. The checks on combinations follow the loop, because options may come in any order.
 * They tell whether an option was given from a field that left its default or, where the default
 * is also a legal value, by searching argv again. The line of --location is kept aside during the
 * pass and resolved near the end, when the picture's size is known.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "imagefile/imageformat.h"
#include "worker/bands.h"

namespace {

// The whole text has to be the number: "12x" stops from_chars before the end, and an empty text or
// a number too large for LONG sets ec. from_chars skips no blanks and takes no leading plus, so "
// 5" and "+5" fail too. *pValue is written on success alone, so a caller's default survives a bad
// argument.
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
    // from_chars also reads "inf" and "nan" as doubles, hence the isfinite test. Without it a
    // region could get a side that no comparison or arithmetic handles.
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    *pValue = v;
    return true;
}

std::vector<std::string_view> Split(std::string_view text, char sep)
{
    // The parts are views into text and live no longer than it does. Empty parts are kept: "640x"
    // gives "640" and "", and a text without sep gives one part. Callers can therefore check the
    // count and leave empty parts to the number parsers, which refuse them.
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
    // Both sides are parsed into locals first, so a bad height does not leave a new width in the
    // options. The separator is a small x: "640X480" is a single part and fails.
    if (parts.size() != 2 || !ParseLong(parts[0], 1, MAX_RENDER_SIDE, &cx) ||
        !ParseLong(parts[1], 1, MAX_RENDER_SIDE, &cy))
        return false;
    p->cx = cx;
    p->cy = cy;
    return true;
}

// Two whole numbers "A,B", each within lo..hi.
bool ParsePair(std::string_view text, LONG lo, LONG hi, int* pa, int* pb)
{
    auto parts = Split(text, ',');
    LONG a, b;
    if (parts.size() != 2 || !ParseLong(parts[0], lo, hi, &a) || !ParseLong(parts[1], lo, hi, &b))
        return false;
    *pa = a;
    *pb = b;
    return true;
}

bool ParseFourNumbers(std::string_view text, double v[4])
{
    auto parts = Split(text, ',');
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!ParseDouble(parts[static_cast<size_t>(i)], &v[i]))
            return false;
    // Strict comparisons refuse a region of no width or height as well as a reversed one, so later
    // code can divide by its extent.
    return v[0] < v[1] && v[2] < v[3];
}

// A region as the command line writes it: reLeft,reRight,imBottom,imTop.
bool ParseRegion(std::string_view text, Region* pRegion)
{
    // The last two numbers change places, as Region takes the top before the bottom:
    // "-2,1,-1.5,1.2" becomes Region{-2, 1, 1.2, -1.5}.
    double v[4];
    if (!ParseFourNumbers(text, v))
        return false;
    *pRegion = Region{v[0], v[1], v[3], v[2]};
    return true;
}

bool HasOption(int argc, const char* const* argv, std::string_view name)
{
    // Starts at 1 to pass over the program's name and stops at "--" as the main loop does, since a
    // later "--region" is a file name there.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return false;
        // Without '=' find gives npos and substr the whole word, so "--bench" and "--bench=3" both
        // match "--bench". The name must match in full: "--frames=9" does not count as "--frame".
        if (arg.substr(0, arg.find('=')) == name)
            return true;
    }
    return false;
}

// A decimal number: an optional sign, digits with at most one point (at
// least one digit), an optional exponent of digits.
bool IsDecimal(std::string_view text)
{
    // Checks the form and converts nothing, because the text is kept as a string of any length. In
    // "-1.5e-1000" the sign is passed, "1.5" counts two digits and one point, and the exponent has
    // four digits after its own sign. ".5" and "5." pass; "." has no digit and fails.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    bool fPoint = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && !fPoint)
            fPoint = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        // Eighteen digits are at most 999999999999999999, below the 64-bit limit of about 9.2e18.
        // Leading zeros count towards the eighteen.
        if (i == start || i - start > 18)  // an exponent a 64-bit number holds
            return false;
    }
    // Whatever is left over, such as a second point or a blank, makes the text no decimal.
    return i == text.size();
}

// RE,IM: two decimals.
bool ParseCentre(std::string_view text, std::string* pRe, std::string* pIm, bool* pfGiven)
{
    // Cuts at the first comma. With a second one, as in "1,2,3", the right part is "2,3", which
    // IsDecimal refuses.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos || !IsDecimal(text.substr(0, comma)) || !IsDecimal(text.substr(comma + 1)))
        return false;
    *pRe = text.substr(0, comma);
    *pIm = text.substr(comma + 1);
    *pfGiven = true;
    return true;
}

// A positive decimal, not zero.
bool ParseWidth(std::string_view text, std::string* pWidth)
{
    // text[0] can be read because IsDecimal has already refused an empty text; the order of the
    // two tests matters.
    if (!IsDecimal(text) || text[0] == '-')
        return false;
    // Zero is recognised by its digits, as a double would round a tiny width like 1e-1000 to zero.
    // The exponent is cut off first: "0e5" has a 5 in it and is still zero.
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    if (mantissa.find_first_of("123456789") == std::string_view::npos)
        return false;
    *pWidth = text;
    return true;
}

// A line as a one-line message repeats it: its start when it is long,
// each control character a '?'.
std::string Quoted(std::string_view text)
{
    constexpr size_t SHOWN = 60;
    std::string quoted(1, '\'');
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, out of the control range where char is
    // signed.
    for (const char c : text.substr(0, SHOWN))
        quoted.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    quoted.append(text.size() > SHOWN ? "...'" : "'");
    return quoted;
}

// --location's line read for the picture's size into the options, each of
// its numbers checked as the option of its own would be.
bool ResolveLocation(int argc, const char* const* argv, std::string_view line, RenderOptions* p, std::string* pError)
{
    // argv is searched because the fields cannot tell: the region, limit and colours have
    // defaults, and an option that repeats its default would look absent.
    for (const char* pszOther : {"--region", "--centre", "--width"})
        if (HasOption(argc, argv, pszOther)) {
            *pError = std::string("--location and ") + pszOther + " name two places; give one";
            return false;
        }
    for (const char* pszOther : {"--limit", "--mode", "--seed", "--change"})
        if (HasOption(argc, argv, pszOther)) {
            *pError = std::string("--location names the limit and the colours; it takes no ") + pszOther;
            return false;
        }
    // The line is read into a local, and the options change after every check has passed. The size
    // matters here, which is why the caller waits until --size has been parsed.
    Location loc{};
    if (!ParseLocationFor(std::string(line), p->cx, p->cy, &loc)) {
        *pError = "bad argument --location=" + Quoted(line) +
                  ": not a line a view copies (zentolo re L R im B T limit N mode M seed S change C) with a region "
                  "that a picture of --size can show";
        return false;
    }
    // The same ranges as --limit, --mode and --change. The seed is missing from the table because
    // --seed takes the full 32-bit range.
    const struct {
        const char* word;
        LONG value, lo, hi;
    } numbers[] = {
        {"limit", loc.maxIter, 1, INT32_MAX},
        {"mode", loc.colorMode, 0, 7},
        {"change", loc.colorChange, 1, 20},
    };
    for (const auto& n : numbers)
        if (n.value < n.lo || n.value > n.hi) {
            *pError = "bad argument --location=" + Quoted(line) + ": its " + n.word + " " + std::to_string(n.value) +
                      " lies outside " + std::to_string(n.lo) + " to " + std::to_string(n.hi);
            return false;
        }
    p->region = loc.region;
    p->maxIter = loc.maxIter;
    p->colorMode = loc.colorMode;
    p->seed = loc.seed;
    p->colorChange = loc.colorChange;
    p->place = loc.deep;
    return true;
}

}  // namespace

// *p must arrive with its default values: an empty output, zero frames and a zero tile.nx stand
// for "not given" below. After a failure it may hold the options parsed up to then. An option
// given twice keeps its later value.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* p, std::string* pError)
{
    bool fOptionsEnd = false;
    std::string_view location;  // --location's line, read once --size is known
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!fOptionsEnd && arg == "-h") {
            p->fHelp = true;
            continue;
        }
        // After a bare "--" this branch is closed, so a word that begins with dashes can name the
        // output file.
        if (!fOptionsEnd && arg.starts_with("--")) {
            if (arg == "--") {
                fOptionsEnd = true;
                continue;
            }
            const size_t eq = arg.find('=');
            const std::string_view name = arg.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
            // "--bench" and "--bench=" both have an empty value; this flag tells them apart. The
            // first means 5 runs, the second is refused.
            const bool fHasValue = eq != std::string_view::npos;
            bool fOk = false;
            // Ends the shared message after the chain, so each branch sets it whether or not its
            // value parses.
            std::string_view expected;
            if (name == "--size") {
                fOk = fHasValue && ParseSize(value, p);
                expected = "WxH, each side 1 to 1048576";
            } else if (name == "--region") {
                fOk = fHasValue && ParseRegion(value, &p->region);
                expected = "four finite numbers reLeft,reRight,imBottom,imTop with reLeft < reRight and "
                           "imBottom < imTop";
            } else if (name == "--centre" || name == "--zoom-to-centre") {
                fOk = fHasValue && (name == "--centre"
                                        ? ParseCentre(value, &p->centreRe, &p->centreIm, &p->fCentre)
                                        : ParseCentre(value, &p->zoomCentreRe, &p->zoomCentreIm, &p->fZoomToCentre));
                expected = "RE,IM, two decimal numbers";
            } else if (name == "--width" || name == "--zoom-to-width") {
                fOk = fHasValue && ParseWidth(value, name == "--width" ? &p->width : &p->zoomWidth);
                expected = "a positive decimal number";
            } else if (name == "--location") {
                fOk = fHasValue && !value.empty();
                p->fLocation = true;
                // A view into argv, which outlives this call. Parsing it here would use the wrong
                // size whenever --size comes later.
                location = value;
                expected = "the line a view copies: zentolo re L R im B T limit N mode M seed S change C";
            } else if (name == "--tile") {
                fOk = fHasValue && ParsePair(value, 0, 65535, &p->tile.col, &p->tile.row);
                expected = "COL,ROW, each 0 or more";
            } else if (name == "--tiles") {
                // The smallest count is 1, so nx 0 afterwards means no --tiles. --tile has no such
                // spare value, as 0,0 is a real tile, and the pairing check looks for it in argv.
                fOk = fHasValue && ParsePair(value, 1, 65536, &p->tile.nx, &p->tile.ny);
                expected = "NX,NY, each 1 to 65536";
            } else if (name == "--zoom-to") {
                fOk = fHasValue && ParseRegion(value, &p->zoomTo);
                p->fZoomTo = true;
                expected = "four finite numbers reLeft,reRight,imBottom,imTop with reLeft < reRight and "
                           "imBottom < imTop";
            } else if (name == "--frames") {
                // ParseLong writes a LONG and the field is an int, so the value goes through a
                // local, as it does for the other int fields.
                LONG n = 0;
                fOk = fHasValue && ParseLong(value, 1, 1000000, &n);
                p->frames = n;
                expected = "1 to 1000000";
            } else if (name == "--frame") {
                LONG k = 0;
                fOk = fHasValue && ParseLong(value, 0, 999999, &k);
                p->frame = k;
                expected = "a frame number from 0";
            } else if (name == "--limit") {
                fOk = fHasValue && ParseLong(value, 1, INT32_MAX, &p->maxIter);
                expected = "a whole number from 1 to 2147483647";
            } else if (name == "--mode") {
                fOk = fHasValue && ParseLong(value, 0, 7, &p->colorMode);
                expected = "0 to 7";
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
            } else if (name == "--supersample") {
                LONG n = 1;
                fOk = fHasValue && ParseLong(value, 1, MAX_SUPERSAMPLE, &n);
                p->supersample = n;
                expected = "1 to 4 samples a side";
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
        // An empty name would leave p->output looking as if no file had been given, and a second
        // name would slip past the test above.
        if (arg.empty()) {
            *pError = "the output file name is empty";
            return false;
        }
        p->output = arg;
    }
    // A bench run may go without a file, since it can just print its timings.
    if (p->output.empty() && !p->fHelp && !p->fVersion && p->benchRuns == 0) {
        *pError = "no output file given";
        return false;
    }
    // The options that only make sense together.
    if ((p->tile.nx == 0) != !HasOption(argc, argv, "--tile")) {
        *pError = "--tile=COL,ROW and --tiles=NX,NY go together";
        return false;
    }
    if (p->tile.nx != 0 && (p->tile.col >= p->tile.nx || p->tile.row >= p->tile.ny)) {
        *pError = "--tile=" + std::to_string(p->tile.col) + "," + std::to_string(p->tile.row) +
                  " lies outside --tiles=" + std::to_string(p->tile.nx) + "," + std::to_string(p->tile.ny);
        return false;
    }
    // A tile's side is size / n rounded up, and the last tile is empty when the n - 1 before it
    // cover the size. For size 10 and n 4 the side is 3, and 3 * 3 = 9 leaves one pixel. For n 6
    // the side is 2, and 2 * 5 = 10 leaves none.
    auto fEmptyLast = [](LONG size, int n) { return int64_t{(size + n - 1) / n} * (n - 1) >= size; };
    if (p->tile.nx != 0 && (fEmptyLast(p->cx, p->tile.nx) || fEmptyLast(p->cy, p->tile.ny))) {
        *pError = "--tiles=" + std::to_string(p->tile.nx) + "," + std::to_string(p->tile.ny) +
                  " gives tiles without pixels at this --size";
        return false;
    }
    // ParseWidth never stores an empty string, so an empty zoomWidth means the option was absent.
    if (p->fZoomToCentre != !p->zoomWidth.empty()) {
        *pError = "--zoom-to-centre=RE,IM and --zoom-to-width=W go together";
        return false;
    }
    if (p->fZoomTo && p->fZoomToCentre) {
        *pError = "--zoom-to and --zoom-to-centre name two targets; give one";
        return false;
    }
    const bool fTarget = p->fZoomTo || p->fZoomToCentre;
    // A target and --frames need each other. --frame may be left out, which gives frame 0, but it
    // is refused without a target.
    if (fTarget != (p->frames != 0) || (HasOption(argc, argv, "--frame") && !fTarget)) {
        *pError = "--zoom-to, --frames and --frame go together";
        return false;
    }
    // Frames count from 0, so the last of 10 is --frame=9.
    if (p->frames != 0 && p->frame >= p->frames) {
        *pError = "--frame=" + std::to_string(p->frame) + " lies outside --frames=" + std::to_string(p->frames);
        return false;
    }
    if (p->fCentre != !p->width.empty()) {
        *pError = "--centre=RE,IM and --width=W go together";
        return false;
    }
    if (p->fCentre && HasOption(argc, argv, "--region")) {
        *pError = "--centre and --region name two places; give one";
        return false;
    }
    // Overwrites the region, limit and colours, whose own options it refuses. A zoom target may
    // stand beside it; the zoom then starts from the region of the line.
    if (p->fLocation && !ResolveLocation(argc, argv, location, p, pError))
        return false;
    if ((p->tile.nx != 0 || p->frames != 0) && p->benchRuns != 0) {
        *pError = "--bench times whole pictures; it takes no --tile or --frames";
        return false;
    }
    if (p->supersample > 1 && p->benchRuns != 0) {
        *pError = "--bench times the view's pictures; it takes no --supersample";
        return false;
    }
    return true;
}
