// deep-oracle: the brute-force counts of a crop of pixels at any depth, each
// pixel's orbit in MPFR at a precision that is checked by a second, higher
// one, written as a deep count fixture for the engine's tests. Run by hand:
// the long fixtures take minutes to hours.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "crop.h"
#include "fixture.h"
#include "location.h"
#include "summary.h"
#include "textfields.h"

namespace {

// The defaults quoted here are set in Options, main and Recheck, so a change to one of them has to
// be made in this text too.
constexpr const char* USAGE =
    "usage: deep-oracle --out=FILE (--loc=FILE | --re=RE --im=IM --log2-spacing=S --limit=N) [options]\n"
    "       deep-oracle --recheck=FILE [--iter-bits=B] [--threads=N] [--pixel=I,J [--check-bits=B]]\n"
    "  --loc=FILE        a location: its centre and limit; its frame's spacing 2^s gives the crop 2^(s+5)\n"
    "  --re, --im        the centre as decimal strings; --log2-spacing the crop's own pixel spacing\n"
    "  --limit=N         the iteration limit (with --loc, instead of the location's)\n"
    "  --name=NAME       the fixture's name (default: the output file's stem)\n"
    "  --origin=TEXT     where the location comes from, for the fixture's header line\n"
    "  --bits=P          the centre is rounded to P bits (default 80 - s)\n"
    "  --size=WxH        the crop in pixels (default 64x48)\n"
    "  --iter-bits=B     the orbits' precision (default max(P, -s) + 64; with --recheck, 128 more than that)\n"
    "  --check-bits=B    the check runs B bits higher (default 64; 0: no check)\n"
    "  --threads=N       threads over the pixels (default: the processor count)\n"
    "  --pixel=I,J       with --recheck, that pixel alone: its count at --iter-bits and at --check-bits more\n"
    "  --quiet           no progress lines\n";

// An empty string or a 0 mostly means "not given", and main or Recheck then works out the default.
// checkBits differs: its 0 is a real choice, no check, so its default of 64 stands here.
struct Options {
    std::string out, loc, re, im, name, origin, recheck;
    long log2Spacing = 0, bits = 0, iterBits = 0, checkBits = 64;
    int32_t limit = 0;
    int width = 64, height = 48, threads = 0;
    int pixelI = -1, pixelJ = -1;  // --pixel, -1 for none
    bool haveSpacing = false, quiet = false;
};

// Matches a prefix. The keys are passed with their '=', so "--re=" does not take "--recheck=...".
// An empty value still counts as a match.
bool Value(std::string_view arg, std::string_view key, std::string_view* pValue)
{
    if (arg.substr(0, key.size()) != key)
        return false;
    *pValue = arg.substr(key.size());
    return true;
}

// Reads the options; false with a message for anything it cannot use.
bool ParseOptions(int argc, char** argv, Options* pOpt, std::string* pError)
{
    Options& o = *pOpt;
    for (int a = 1; a < argc; ++a) {
        const std::string_view arg = argv[a];
        std::string_view v;
        // Text options leave this true; the numeric ones set it from both the parse and the range
        // test, and one message after the chain serves them all.
        bool ok = true;
        if (Value(arg, "--out=", &v))
            o.out = v;
        else if (Value(arg, "--loc=", &v))
            o.loc = v;
        else if (Value(arg, "--recheck=", &v))
            o.recheck = v;
        else if (Value(arg, "--re=", &v))
            o.re = v;
        else if (Value(arg, "--im=", &v))
            o.im = v;
        else if (Value(arg, "--name=", &v))
            o.name = v;
        else if (Value(arg, "--origin=", &v))
            o.origin = v;
        else if (Value(arg, "--log2-spacing=", &v))
            ok = o.haveSpacing = ReadWhole(v, &o.log2Spacing) && o.log2Spacing < 0 && o.log2Spacing > -1000000;
        else if (Value(arg, "--limit=", &v))
            ok = ReadWhole(v, &o.limit) && o.limit > 0;
        else if (Value(arg, "--bits=", &v))
            ok = ReadWhole(v, &o.bits) && o.bits >= 2 && o.bits < (1L << 24);
        else if (Value(arg, "--iter-bits=", &v))
            ok = ReadWhole(v, &o.iterBits) && o.iterBits >= 2 && o.iterBits < (1L << 24);
        else if (Value(arg, "--check-bits=", &v))
            ok = ReadWhole(v, &o.checkBits) && o.checkBits >= 0 && o.checkBits < (1L << 20);
        else if (Value(arg, "--threads=", &v))
            ok = ReadWhole(v, &o.threads) && o.threads > 0 && o.threads <= 1024;
        else if (Value(arg, "--size=", &v)) {
            const size_t x = v.find('x');
            // Splits at the first 'x', so "64x48" gives 64 and 48, while in "64x48x2" the height's
            // text is "48x2" and ReadWhole refuses it.
            ok = x != std::string_view::npos && ReadWhole(v.substr(0, x), &o.width) &&
                 ReadWhole(v.substr(x + 1), &o.height) && o.width > 0 && o.height > 0 && o.width <= 4096 &&
                 o.height <= 4096;
        } else if (Value(arg, "--pixel=", &v)) {
            const size_t comma = v.find(',');
            // Only negative indices are refused here. The upper bounds depend on the fixture's
            // size, which RecheckPixel tests once the file has been read.
            ok = comma != std::string_view::npos && ReadWhole(v.substr(0, comma), &o.pixelI) &&
                 ReadWhole(v.substr(comma + 1), &o.pixelJ) && o.pixelI >= 0 && o.pixelJ >= 0;
        } else if (arg == "--quiet")
            o.quiet = true;
        else {
            *pError = "unknown option " + std::string(arg);
            return false;
        }
        if (!ok) {
            *pError = "bad value in " + std::string(arg);
            return false;
        }
    }
    // Testing pixelI alone is enough, since a --pixel that sets only one index has already been
    // refused as a bad value.
    if (o.pixelI >= 0 && o.recheck.empty()) {
        *pError = "--pixel goes with --recheck";
        return false;
    }
    // A recheck takes its centre, spacing, size and limit from the fixture, so the tests below
    // apply only to a run that writes one.
    if (!o.recheck.empty())
        return true;
    if (o.out.empty()) {
        *pError = "--out is needed";
        return false;
    }
    // A limit of 0 stands for a missing one, as --limit accepts positive values only. With --loc
    // none of the four is needed.
    if (o.loc.empty() && (o.re.empty() || o.im.empty() || !o.haveSpacing || o.limit == 0)) {
        *pError = "--loc, or all of --re, --im, --log2-spacing and --limit, are needed";
        return false;
    }
    // Each is one line of the fixture.
    if (o.origin.find_first_of("\r\n") != std::string::npos || o.name.find_first_of("\r\n") != std::string::npos) {
        *pError = "--origin and --name are one line each";
        return false;
    }
    // Runs with --loc as well, where empty strings pass because the centre then comes from the
    // location file.
    for (const std::string* s : {&o.re, &o.im})
        if (!s->empty() && !IsDecimalNumber(*s)) {
            *pError = "not a decimal number: " + *s;
            return false;
        }
    return true;
}

bool ReadFile(const std::string& path, std::string* pText, std::string* pError)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open has left the stream in its fail state, which shows here. An empty file passes
    // as empty text, which ParseLocation then refuses for its missing keys.
    if (!in) {
        *pError = "cannot read " + path;
        return false;
    }
    *pText = text.str();
    return true;
}

// Cuts at the first dot of the last path part, so "out/spiral.deep.txt" gives "spiral".
std::string Stem(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// bits and counts run in parallel, one pair for each precision the pixel was counted at. The last
// pair ends the line.
void PrintDisagreements(const CropCounts& result)
{
    for (const Disagreement& d : result.disagreements) {
        std::printf("pixel (%d, %d):", d.i, d.j);
        for (size_t k = 0; k < d.bits.size(); ++k)
            std::printf(" %ld bits %d%s", d.bits[k], d.counts[k], k + 1 < d.bits.size() ? "," : "\n");
    }
}

// One pixel of a fixture counted again, at bits and checkBits more.
int RecheckPixel(const Options& opt, const CountFixture& f, const CropPlan& plan, long bits)
{
    // Indices start at 0, so an index equal to the width or height is already outside. The exit
    // code is 2, as for a bad option.
    if (opt.pixelI >= f.width || opt.pixelJ >= f.height) {
        std::fprintf(stderr, "deep-oracle: pixel (%d, %d) lies outside the %dx%d crop\n", opt.pixelI, opt.pixelJ,
                     f.width, f.height);
        return 2;
    }
    // With --check-bits=0 the pixel is counted once; otherwise the second entry asks for the
    // higher precision in the same call.
    std::vector<long> precisions{bits};
    if (opt.checkBits > 0)
        precisions.push_back(bits + opt.checkBits);
    const auto start = std::chrono::steady_clock::now();
    std::vector<int32_t> counts;
    if (!CountPixel(plan, opt.pixelI, opt.pixelJ, precisions, &counts)) {
        std::fprintf(stderr, "deep-oracle: the pixel's point was rounded\n");
        return 1;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Counts are stored row by row: pixel (5, 2) of a crop 64 wide is entry 2 * 64 + 5 = 133. The
    // cast makes the product a size_t.
    const int32_t want = f.counts[static_cast<size_t>(opt.pixelJ) * f.width + opt.pixelI];
    std::printf("pixel (%d, %d): fixture %d", opt.pixelI, opt.pixelJ, want);
    bool same = true;
    // Counts come back in the order of precisions. One that differs from the fixture is enough for
    // exit code 1, even if the other agrees.
    for (size_t k = 0; k < counts.size(); ++k) {
        std::printf(", %ld bits %d", precisions[k], counts[k]);
        same = same && counts[k] == want;
    }
    std::printf(" (%.1f s)\n", secs);
    return same ? 0 : 1;
}

// Counts a written fixture again and returns the exit code: 0 only if everything counted matches,
// 1 for an unreadable fixture, a rounded point or a difference.
int Recheck(const Options& opt)
{
    std::string text, error;
    CountFixture f;
    if (!ReadFile(opt.recheck, &text, &error) || !ParseFixture(text, &f, &error)) {
        std::fprintf(stderr, "deep-oracle: %s: %s\n", opt.recheck.c_str(), error.c_str());
        return 1;
    }
    // The bits come from the fixture, not from --bits, because the centre has to be rounded as it
    // was for the run that wrote the counts.
    const CropPlan plan{f.re, f.im, f.bits, f.log2Spacing, f.width, f.height, f.limit};
    // 192 is the 64 of a writing run plus 128 more. A centre of 146 bits at spacing 2^-66 is
    // rechecked at 146 + 192 = 338 bits, where the default writing run used 210.
    const long bits = opt.iterBits > 0 ? opt.iterBits : std::max(f.bits, -f.log2Spacing) + 192;
    if (opt.pixelI >= 0)
        return RecheckPixel(opt, f, plan, bits);
    const auto start = std::chrono::steady_clock::now();
    // No second precision is asked for, since the fixture's own counts are what this run is
    // compared with.
    const CropCounts result = CountCrop(plan, bits, 0, opt.threads, !opt.quiet);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int differ = 0;
    for (size_t k = 0; k < f.counts.size(); ++k)
        if (f.counts[k] != result.counts[k]) {
            // Undoes the row-by-row order: entry 133 of a crop 64 wide is column 133 % 64 = 5, row
            // 133 / 64 = 2.
            std::printf("pixel (%zu, %zu): fixture %d, %ld bits %d\n", k % f.width, k / f.width, f.counts[k], bits,
                        result.counts[k]);
            ++differ;
        }
    std::printf("%s: %d of %zu counts differ at %ld bits (%.1f s)\n", opt.recheck.c_str(), differ, f.counts.size(),
                bits, secs);
    // Equal counts alone do not pass: a rounded point would mean that another place than the
    // fixture's was counted.
    return differ == 0 && result.pointsExact ? 0 : 1;
}

}  // namespace

// Exit codes are 0 for a finished run, 1 for a file or a count that failed and 2 for options that
// cannot be used. The plan has to be complete before the precisions are derived from it.
int main(int argc, char** argv)
{
    Options opt;
    std::string error;
    if (!ParseOptions(argc, argv, &opt, &error)) {
        std::fprintf(stderr, "deep-oracle: %s\n%s", error.c_str(), USAGE);
        return 2;
    }
    // hardware_concurrency may return 0 when the count is unknown, and the run needs at least one
    // thread.
    if (opt.threads == 0)
        opt.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (!opt.recheck.empty())
        return Recheck(opt);

    // The 0 holds the place of bits, which can be set only when the final spacing is known.
    CropPlan plan{opt.re, opt.im, 0, opt.log2Spacing, opt.width, opt.height, opt.limit};
    if (!opt.loc.empty()) {
        std::string text;
        DeepLocation loc;
        if (!ReadFile(opt.loc, &text, &error) || !ParseLocation(text, &loc, &error)) {
            std::fprintf(stderr, "deep-oracle: %s: %s\n", opt.loc.c_str(), error.c_str());
            return 1;
        }
        // 64x48 pixels at 32 frame pixels each sample the whole frame.
        plan.re = loc.re;
        plan.im = loc.im;
        // A spacing given by option is already the crop's own and gets no 5 added. A location at
        // -386 without that option gives a crop at -381.
        plan.log2Spacing = opt.haveSpacing ? opt.log2Spacing : loc.log2Spacing + 5;
        plan.limit = opt.limit > 0 ? opt.limit : loc.limit;
    }
    // A crop at 2^-381 gets 80 + 381 = 461 bits, which puts the last bit of a centre of size about
    // 1 some 80 bits below the spacing. The orbits then default to 461 + 64 = 525 bits.
    plan.bits = opt.bits > 0 ? opt.bits : 80 - plan.log2Spacing;
    // The centre itself has `bits` bits, and a point held that finely leaves a
    // repelling cycle only as late as its last bits say: the orbits run 64
    // bits finer than both the centre and the spacing.
    const long iterBits = opt.iterBits > 0 ? opt.iterBits : std::max(plan.bits, -plan.log2Spacing) + 64;

    // Opened first, so that a path that cannot be written costs no run.
    std::ofstream out(opt.out, std::ios::binary | std::ios::trunc);
    // The open has already emptied an older file at this path, so a run that stops later leaves
    // none of its old counts there.
    if (!out) {
        std::fprintf(stderr, "deep-oracle: cannot write %s\n", opt.out.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const CropCounts result = CountCrop(plan, iterBits, opt.checkBits, opt.threads, !opt.quiet);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The counts are dropped here, so a fixture is written only if no pixel's point was rounded.
    if (!result.pointsExact) {
        std::fprintf(stderr, "deep-oracle: a pixel's point was rounded\n");
        return 1;
    }

    CountFixture f;
    f.name = opt.name.empty() ? Stem(opt.out) : opt.name;
    f.re = plan.re;
    f.im = plan.im;
    f.bits = plan.bits;
    f.log2Spacing = plan.log2Spacing;
    f.width = plan.width;
    f.height = plan.height;
    f.limit = plan.limit;
    f.counts = result.counts;
    std::string how = "MPFR orbits at " + std::to_string(iterBits) + " bits";
    if (opt.checkBits > 0) {
        how += ", the same counts at " + std::to_string(iterBits + opt.checkBits) + " bits";
        if (!result.disagreements.empty())
            how += " but for " + std::to_string(result.disagreements.size()) + " pixels, counted again higher";
    } else {
        how += ", unchecked";
    }
    f.origin = (opt.origin.empty() ? std::string("a crop") : opt.origin) + "; " + how;

    out << FormatFixture(f);
    out.close();
    // Tested after close, which flushes the buffer, so a write that fails only at that moment, as
    // on a full disk, is still reported.
    if (!out) {
        std::fprintf(stderr, "deep-oracle: cannot write %s\n", opt.out.c_str());
        return 1;
    }
    PrintDisagreements(result);
    std::printf("%s: %dx%d at 2^%ld, limit %d, %ld bits centre, %ld bits orbits: %s; %.1f s on %d threads\n",
                opt.out.c_str(), plan.width, plan.height, plan.log2Spacing, plan.limit, plan.bits, iterBits,
                SummaryLine(Summarise(result.counts, plan.limit)).c_str(), secs, opt.threads);
    return 0;
}
