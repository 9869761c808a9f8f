// Frames of a zoom whose target lies at any depth: a constant factor per
// frame across the switch from doubles to the deep path, today's doubles
// wherever doubles resolve a frame, and each frame the single picture of
// its own place.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/deepregion.h"
#include "engine/mpfrvalue.h"
#include "viewdata/region.h"
#include "render/deepframe.h"
#include "render/options.h"
#include "support/tempdir.h"

namespace {

// A location of bench/deep as --centre's value.
std::string DeepCentre(const char* name)
{
    std::ifstream in(std::string(ZENTOLO_DEEP_LOCATIONS) + "/" + name);
    std::string line, re, im;
    while (std::getline(in, line)) {
        if (line.starts_with("re="))
            re = line.substr(3);
        else if (line.starts_with("im="))
            im = line.substr(3);
    }
    return re + "," + im;
}

// A centre 70 digits long near a spiral of the set's needle, and its zoom
// from the whole set down to 1.3e-18, where its 64 pixels go deep at about
// three fifths of the way.
const std::string NEEDLE = "-1.479815776132473260722984525978778546922407257740453696898785101398649,"
                           "-0.000639111932613617271521396322556715729573039189439847360473949364712";

// The options of frame k as the command line gives them, resolved as the
// program resolves them (fStartDeep: the start's --centre and --width lie
// below the doubles' resolution).
RenderOptions Frame(const std::string& args, int k, bool fStartDeep = false)
{
    std::vector<std::string> words{"zentolo-render"};
    for (size_t at = 0; at < args.size();) {
        const size_t end = std::min(args.find(' ', at), args.size());
        words.push_back(args.substr(at, end - at));
        at = end + 1;
    }
    words.push_back("--frame=" + std::to_string(k));
    words.push_back("f.png");
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    RenderOptions o;
    std::string error;
    EXPECT_TRUE(ParseRenderOptions(static_cast<int>(argv.size()), argv.data(), &o, &error)) << error;
    EXPECT_TRUE(ResolveFrame(&o, fStartDeep, &error)) << error;
    return o;
}

// A frame's centre and width, exactly.
struct Place {
    MpfrValue re{4096}, im{4096}, width{4096};
    bool fRegion = false;
};

Place PlaceOf(const RenderOptions& o)
{
    Place p;
    p.fRegion = !o.fCentre;
    if (p.fRegion) {
        mpfr_set_d(p.re.get(), o.region.reLeft, MPFR_RNDN);
        mpfr_add_d(p.re.get(), p.re.get(), o.region.reRight, MPFR_RNDN);
        mpfr_div_2ui(p.re.get(), p.re.get(), 1, MPFR_RNDN);
        mpfr_set_d(p.im.get(), o.region.imBottom, MPFR_RNDN);
        mpfr_add_d(p.im.get(), p.im.get(), o.region.imTop, MPFR_RNDN);
        mpfr_div_2ui(p.im.get(), p.im.get(), 1, MPFR_RNDN);
        mpfr_set_d(p.width.get(), o.region.reRight, MPFR_RNDN);
        mpfr_sub_d(p.width.get(), p.width.get(), o.region.reLeft, MPFR_RNDN);
    } else {
        EXPECT_EQ(mpfr_set_str(p.re.get(), o.centreRe.c_str(), 10, MPFR_RNDN), 0) << o.centreRe;
        EXPECT_EQ(mpfr_set_str(p.im.get(), o.centreIm.c_str(), 10, MPFR_RNDN), 0) << o.centreIm;
        EXPECT_EQ(mpfr_set_str(p.width.get(), o.width.c_str(), 10, MPFR_RNDN), 0) << o.width;
    }
    return p;
}

// Whether doubles resolve the frame's pixels, by the engine's rule on its
// region or on the edges worked out here from its centre and width
// (pixels square).
bool Shallow(const RenderOptions& o)
{
    if (!o.fCentre)
        return RegionIsShallow(o.region.reLeft, o.region.reRight, o.region.imBottom, o.region.imTop, o.cx, o.cy);
    const Place p = PlaceOf(o);
    const int32_t cx = o.cx, cy = o.cy;
    const double re = mpfr_get_d(p.re.get(), MPFR_RNDN), im = mpfr_get_d(p.im.get(), MPFR_RNDN);
    const double w = mpfr_get_d(p.width.get(), MPFR_RNDN), h = w * cy / cx;
    return RegionIsShallow(re - w / 2, re + w / 2, im - h / 2, im + h / 2, cx, cy);
}

// The region as --region takes it, each double in the digits that read
// back as it.
std::string RegionArg(const RenderOptions& o)
{
    std::string text;
    for (const double v : {o.region.reLeft, o.region.reRight, o.region.imBottom, o.region.imTop}) {
        char buf[32];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        if (!text.empty())
            text += ',';
        text.append(buf, end);
    }
    return text;
}

// log(a / b), as a double.
double LogRatio(mpfr_srcptr a, mpfr_srcptr b)
{
    MpfrValue q(128);
    mpfr_div(q.get(), a, b, MPFR_RNDN);
    mpfr_log(q.get(), q.get(), MPFR_RNDN);
    return mpfr_get_d(q.get(), MPFR_RNDN);
}

// |a - b| / w, as a double.
double Apart(mpfr_srcptr a, mpfr_srcptr b, mpfr_srcptr w)
{
    MpfrValue d(4096);
    mpfr_sub(d.get(), a, b, MPFR_RNDN);
    mpfr_abs(d.get(), d.get(), MPFR_RNDN);
    mpfr_div(d.get(), d.get(), w, MPFR_RNDN);
    return mpfr_get_d(d.get(), MPFR_RNDN);
}

struct ZoomCase {
    const char* name;
    std::string args;       // the start, the target and --frames
    int n;                  // frames
    std::vector<int> ks;    // frames looked at, in order, across the switch
    std::string targetRe, targetIm, targetWidth;
    bool fSquare = true;  // both ends' pixels square, or wider than high
};

// How far a frame of doubles may be from its width: its edges' rounding.
double Rounding(const RenderOptions& o)
{
    if (o.fCentre)
        return 0;
    const double largest = std::max(std::fabs(o.region.reLeft), std::fabs(o.region.reRight));
    return 2 * (std::nextafter(largest, INFINITY) - largest) / (o.region.reRight - o.region.reLeft);
}

// Each looked-at frame and the one before it: the width shrinks by the
// same factor whichever path either takes, the target stays in view,
// frames of doubles come before frames of decimals, the first frame is the
// start and the last the target as given; a target of doubles keeps
// today's regions wherever doubles resolve them.
TEST(DeepZoomFrames, ShrinkByOneFactorAcrossTheSwitch)
{
    const std::string e1000 = DeepCentre("e1000.loc");
    ASSERT_GT(e1000.size(), 1000u);
    const ZoomCase cases[] = {
        {"needle", "--size=64x36 --centre=-0.75,0 --width=3.5 --zoom-to-centre=" + NEEDLE +
                       " --zoom-to-width=1.3e-18 --frames=50",
         50, {1, 29, 30, 31, 32, 48, 49}, NEEDLE.substr(0, NEEDLE.find(',')), NEEDLE.substr(NEEDLE.find(',') + 1),
         "1.3e-18"},
        {"e1000", "--size=160x90 --region=-2.2,0.75,-1.2,1.2 --zoom-to-centre=" + e1000 +
                      " --zoom-to-width=1e-1000 --frames=6000",
         6000, {1, 65, 66, 67, 68, 3000, 5998, 5999}, e1000.substr(0, e1000.find(',')),
         e1000.substr(e1000.find(',') + 1), "1e-1000"},
        // A target of doubles narrower than doubles resolve, and one whose
        // pixels are higher than wide, whose deep frames take the smaller
        // side as the rule between the paths does.
        {"doubles", "--size=64x48 --zoom-to=-0.7453000000001,-0.7452999999999,0.112999999999905,0.113000000000055 "
                    "--frames=40",
         40, {1, 33, 34, 35, 36, 38, 39}, "", "", ""},
        {"narrow", "--size=64x48 --zoom-to=-0.7453000000001,-0.7452999999999,0.11299999999993,0.11300000000003 "
                   "--frames=40",
         40, {1, 33, 34, 35, 36, 38, 39}, "", "", "", false},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderOptions first = Frame(c.args, 0);
        const Place start = PlaceOf(first);
        const RenderOptions last = Frame(c.args, c.n - 1);
        Place target = PlaceOf(last);
        if (c.args.find("--zoom-to-centre") != std::string::npos) {
            EXPECT_EQ(last.centreRe, c.targetRe);
            EXPECT_EQ(last.centreIm, c.targetIm);
            EXPECT_EQ(last.width, c.targetWidth);
        }
        const double step = LogRatio(target.width.get(), start.width.get()) / (c.n - 1);
        bool fDeepSeen = false;
        for (const int k : c.ks) {
            SCOPED_TRACE(k);
            const RenderOptions a = Frame(c.args, k - 1), b = Frame(c.args, k);
            const Place pa = PlaceOf(a), pb = PlaceOf(b);
            if (c.fSquare) {
                EXPECT_NEAR(LogRatio(pb.width.get(), pa.width.get()), step,
                            1e-9 * std::abs(step) + Rounding(a) + Rounding(b));
            }
            EXPECT_LE(Apart(pb.re.get(), target.re.get(), pb.width.get()), 0.5);
            EXPECT_LE(Apart(pb.im.get(), target.im.get(), pb.width.get()), 0.5 * b.cy / b.cx);
            const bool fShallow = Shallow(b);
            if (!fShallow)
                fDeepSeen = true;
            else
                EXPECT_FALSE(fDeepSeen) << "a shallow frame after a deep one";
            if (c.args.find("--zoom-to=") != std::string::npos) {
                EXPECT_EQ(pb.fRegion, fShallow) << "only deep frames leave today's doubles";
                if (!pb.fRegion)
                    continue;
                const Region r = ZoomFrame(Region{.reLeft = -2.2, .reRight = 0.75, .imTop = 1.2, .imBottom = -1.2},
                                           b.zoomTo, k, c.n);
                EXPECT_EQ(b.region.reLeft, r.reLeft);
                EXPECT_EQ(b.region.reRight, r.reRight);
                EXPECT_EQ(b.region.imBottom, r.imBottom);
                EXPECT_EQ(b.region.imTop, r.imTop);
            }
        }
        EXPECT_TRUE(fDeepSeen) << "the looked-at frames cross the switch";
        const RenderOptions front = Frame(c.args, c.ks.front());
        EXPECT_TRUE(Shallow(front)) << "the first looked-at frame is shallow";
    }
}

// A zoom out of a deep place: its frames are places in decimals from the
// start's, by the same factor, and its last is the target region itself.
TEST(DeepZoomFrames, AZoomOutOfADeepStartEndsAtTheTargetRegion)
{
    const std::string args = "--size=160x90 --centre=" + NEEDLE + " --width=1.3e-18 --zoom-to=-2.2,0.75,-1.2,1.2 --frames=10";
    const RenderOptions last = Frame(args, 9, true);
    EXPECT_FALSE(last.fCentre);
    EXPECT_EQ(last.region.reLeft, -2.2);
    EXPECT_EQ(last.region.reRight, 0.75);
    EXPECT_EQ(last.region.imBottom, -1.2);
    EXPECT_EQ(last.region.imTop, 1.2);
    const Place start = PlaceOf(Frame(args, 0, true));
    EXPECT_TRUE(Frame(args, 0, true).fCentre) << "the start as given";
    const double step = std::log(2.95 / 1.3e-18) / 9;
    for (const int k : {1, 5, 8}) {
        SCOPED_TRACE(k);
        const RenderOptions o = Frame(args, k, true);
        ASSERT_TRUE(o.fCentre);
        EXPECT_NEAR(LogRatio(PlaceOf(o).width.get(), start.width.get()), k * step, 1e-9 * k * step);
    }
}

int Render(const std::string& args, const TempDir& dir)
{
    const std::string cmd =
        "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args + " 2>>stderr.txt </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A frame's file is byte for byte the file of the single picture of its
// place: shallow frames, deep ones in doubles and in FloatExp, the ends.
TEST(DeepZoomFrames, AFrameIsTheSinglePictureOfItsPlace)
{
    TempDir dir;
    const std::string e1000 = DeepCentre("e1000.loc");
    const struct {
        std::string args;
        int k;
        bool fDeep;
    } frames[] = {
        {"--size=64x36 --limit=2000 --mode=6 --centre=-0.75,0 --width=3.5 --zoom-to-centre=" + NEEDLE +
             " --zoom-to-width=1.3e-18 --frames=50",
         30, false},
        {"--size=64x36 --limit=2000 --mode=6 --centre=-0.75,0 --width=3.5 --zoom-to-centre=" + NEEDLE +
             " --zoom-to-width=1.3e-18 --frames=50",
         31, true},
        {"--size=64x36 --limit=2000 --mode=2 --centre=-0.75,0 --width=3.5 --zoom-to-centre=" + NEEDLE +
             " --zoom-to-width=1.3e-18 --frames=50",
         49, true},
        {"--size=64x36 --limit=5000 --mode=6 --zoom-to-centre=" + e1000 + " --zoom-to-width=1e-1000 --frames=600",
         300, true},
        {"--size=64x48 --limit=3000 --mode=6 --zoom-to=-0.7453000000001,-0.7452999999999,0.11299999999993,"
         "0.11300000000003 --frames=40",
         33, false},
        {"--size=64x48 --limit=3000 --mode=6 --zoom-to=-0.7453000000001,-0.7452999999999,0.11299999999993,"
         "0.11300000000003 --frames=40",
         35, true},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.k);
        const std::string name = "frame" + std::to_string(f.k) + ".png";
        ASSERT_EQ(Render(f.args + " --frame=" + std::to_string(f.k) + " --force " + name, dir), 0)
            << ReadFileBytes(dir.File("stderr.txt"));
        const RenderOptions o = Frame(f.args, f.k);
        ASSERT_EQ(!Shallow(o), f.fDeep);
        // The single picture: the frame's options but its zoom.
        std::string single = f.args.substr(0, f.args.find(" --", f.args.find("--mode")));
        if (o.fCentre)
            single += " --centre=" + o.centreRe + "," + o.centreIm + " --width=" + o.width;
        else
            single += " --region=" + RegionArg(o);
        ASSERT_EQ(Render(single + " --force single.png", dir), 0) << ReadFileBytes(dir.File("stderr.txt"));
        EXPECT_EQ(ReadFileBytes(dir.File(name)), ReadFileBytes(dir.File("single.png")));
    }
}

}  // namespace
