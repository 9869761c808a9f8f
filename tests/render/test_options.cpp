// The command line of the batch renderer: defaults, values, and bad
// arguments named in one line.
#include <gtest/gtest.h>

#include "render/options.h"

namespace {

bool Parse(std::vector<const char*> args, RenderOptions* p, std::string* pError)
{
    args.insert(args.begin(), "zentolo-render");
    return ParseRenderOptions(static_cast<int>(args.size()), args.data(), p, pError);
}

TEST(RenderOptions, DefaultsAreTheProgramsOwn)
{
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"out.bmp"}, &o, &error));
    EXPECT_EQ(o.cx, 320);
    EXPECT_EQ(o.cy, 240);
    EXPECT_EQ(o.region.reLeft, -2.2);
    EXPECT_EQ(o.region.reRight, 0.75);
    EXPECT_EQ(o.region.imBottom, -1.2);
    EXPECT_EQ(o.region.imTop, 1.2);
    EXPECT_EQ(o.maxIter, 100);
    EXPECT_EQ(o.colorMode, 0);
    EXPECT_EQ(o.seed, 32);
    EXPECT_EQ(o.colorChange, 10);
    EXPECT_FALSE(o.fForce);
    EXPECT_EQ(o.output, "out.bmp");
}

TEST(RenderOptions, EveryOptionTakesItsValue)
{
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--size=640x480", "--region=-1,1e-1,-0.5,0.5", "--limit=1000", "--mode=3", "--seed=-7",
                       "--change=20", "--threads=3", "--force", "--", "--odd-name.bmp"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.cx, 640);
    EXPECT_EQ(o.cy, 480);
    EXPECT_EQ(o.region.reRight, 0.1);
    EXPECT_EQ(o.maxIter, 1000);
    EXPECT_EQ(o.colorMode, 3);
    EXPECT_EQ(o.seed, -7);
    EXPECT_EQ(o.colorChange, 20);
    EXPECT_TRUE(o.fForce);
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.benchRuns, 0);
    EXPECT_EQ(o.output, "--odd-name.bmp");
}

// Timing needs no file; a plain --bench times five runs.
// The centre and the width are kept as written, whatever their length and
// exponent, for the deep path to read at its own precision.
TEST(RenderOptions, CentreAndWidthAreDecimalsOfAnyLength)
{
    const std::string re = "-1." + std::string(3000, '7');
    const std::string centre = "--centre=" + re + ",+.5e-3";
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(Parse({centre.c_str(), "--width=1.5e-1000", "--limit=1000000000", "o.png"}, &o, &error)) << error;
    EXPECT_TRUE(o.fCentre);
    EXPECT_EQ(o.centreRe, re);
    EXPECT_EQ(o.centreIm, "+.5e-3");
    EXPECT_EQ(o.width, "1.5e-1000");
    EXPECT_EQ(o.maxIter, 1000000000);
    // A zoom's deep target, from the default region.
    const std::string target = "--zoom-to-centre=" + re + ",-0.25";
    RenderOptions z;
    ASSERT_TRUE(Parse({target.c_str(), "--zoom-to-width=2e-1000", "--frames=600", "--frame=599", "f.png"}, &z, &error))
        << error;
    EXPECT_TRUE(z.fZoomToCentre);
    EXPECT_FALSE(z.fZoomTo);
    EXPECT_FALSE(z.fCentre);
    EXPECT_EQ(z.zoomCentreRe, re);
    EXPECT_EQ(z.zoomCentreIm, "-0.25");
    EXPECT_EQ(z.zoomWidth, "2e-1000");
    EXPECT_EQ(z.frame, 599);
}

TEST(RenderOptions, BenchTakesARunCountAndNoFile)
{
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--bench"}, &o, &error)) << error;
    EXPECT_EQ(o.benchRuns, 5);
    EXPECT_TRUE(o.output.empty());
    RenderOptions p;
    ASSERT_TRUE(Parse({"--bench=12", "x.bmp"}, &p, &error)) << error;
    EXPECT_EQ(p.benchRuns, 12);
    EXPECT_EQ(p.output, "x.bmp");
}

TEST(RenderOptions, BadArgumentsAreNamed)
{
    struct {
        std::vector<const char*> args;
        const char* named;
    } const cases[] = {
        {{"--size=0x10", "o.bmp"}, "--size=0x10"},
        {{"--size=640", "o.bmp"}, "--size=640"},
        {{"--size=1048577x1", "o.bmp"}, "--size=1048577x1"},
        {{"--size=20000x0", "o.bmp"}, "--size=20000x0"},
        {{"--tile=1,1", "o.png"}, "--tile=COL,ROW and --tiles=NX,NY go together"},
        {{"--tiles=2,2", "o.png"}, "--tile=COL,ROW and --tiles=NX,NY go together"},
        {{"--tile=2,0", "--tiles=2,2", "o.png"}, "--tile=2,0 lies outside --tiles=2,2"},
        {{"--size=4x4", "--tile=0,0", "--tiles=5,1", "o.png"}, "--tiles=5,1"},
        {{"--tile=0,0,1", "--tiles=2,2", "o.png"}, "--tile=0,0,1"},
        {{"--frames=10", "o.png"}, "--zoom-to, --frames and --frame go together"},
        {{"--zoom-to=0,1,0,1", "--frames=10", "--frame=10", "o.png"}, "--frame=10 lies outside --frames=10"},
        {{"--zoom-to=1,0,0,1", "--frames=10", "o.png"}, "--zoom-to=1,0,0,1"},
        {{"--bench", "--tile=0,0", "--tiles=1,1"}, "--bench times whole pictures"},
        {{"--size=12x12x", "o.bmp"}, "--size=12x12x"},
        {{"--region=1,0,0,1", "o.bmp"}, "--region=1,0,0,1"},
        {{"--region=0,1,0", "o.bmp"}, "--region=0,1,0"},
        {{"--region=0,1,0,inf", "o.bmp"}, "--region=0,1,0,inf"},
        {{"--region=0,1,nan,1", "o.bmp"}, "--region=0,1,nan,1"},
        {{"--limit=0", "o.bmp"}, "--limit=0"},
        {{"--limit=12abc", "o.bmp"}, "--limit=12abc"},
        {{"--limit=99999999999", "o.bmp"}, "--limit=99999999999"},
        {{"--mode=8", "o.bmp"}, "--mode=8"},
        {{"--change=0", "o.bmp"}, "--change=0"},
        {{"--seed=", "o.bmp"}, "--seed="},
        {{"--force=yes", "o.bmp"}, "--force=yes"},
        {{"--threads=0", "o.bmp"}, "--threads=0"},
        {{"--supersample=0", "o.bmp"}, "--supersample=0"},
        {{"--supersample=5", "o.png"}, "--supersample=5"},
        {{"--supersample", "o.png"}, "--supersample"},
        {{"--bench", "--supersample=2"}, "it takes no --supersample"},
        {{"--threads", "o.bmp"}, "--threads"},
        {{"--bench=0"}, "--bench=0"},
        {{"--bench=x", "o.bmp"}, "--bench=x"},
        {{"--colour=2", "o.bmp"}, "--colour=2"},
        {{"a.bmp", "b.bmp"}, "b.bmp"},
        {{}, "no output"},
        {{"--centre=1,2", "o.bmp"}, "--centre=RE,IM and --width=W go together"},
        {{"--width=1e-5", "o.bmp"}, "--centre=RE,IM and --width=W go together"},
        {{"--centre=1", "--width=1", "o.bmp"}, "--centre=1"},
        {{"--centre=1,x", "--width=1", "o.bmp"}, "--centre=1,x"},
        {{"--centre=1,2,3", "--width=1", "o.bmp"}, "--centre=1,2,3"},
        {{"--centre=1.2.3,0", "--width=1", "o.bmp"}, "--centre=1.2.3,0"},
        {{"--centre=,0", "--width=1", "o.bmp"}, "--centre=,0"},
        {{"--centre=1e,0", "--width=1", "o.bmp"}, "--centre=1e,0"},
        {{"--centre=nan,0", "--width=1", "o.bmp"}, "--centre=nan,0"},
        {{"--centre=0x1p3,0", "--width=1", "o.bmp"}, "--centre=0x1p3,0"},
        {{"--centre=0,0", "--width=0", "o.bmp"}, "--width=0"},
        {{"--centre=0,0", "--width=0.000e5", "o.bmp"}, "--width=0.000e5"},
        {{"--centre=0,0", "--width=-1", "o.bmp"}, "--width=-1"},
        {{"--centre=0,0", "--width=1e1234567890123456789", "o.bmp"}, "--width=1e1234567890123456789"},
        {{"--centre=0,0", "--width=1", "--region=0,1,0,1", "o.bmp"}, "--centre and --region name two places"},
        {{"--zoom-to-centre=0,0", "--frames=3", "o.png"}, "--zoom-to-centre=RE,IM and --zoom-to-width=W go together"},
        {{"--zoom-to-width=1e-9", "--frames=3", "o.png"}, "--zoom-to-centre=RE,IM and --zoom-to-width=W go together"},
        {{"--zoom-to-centre=0,0", "--zoom-to-width=1", "o.png"}, "--zoom-to, --frames and --frame go together"},
        {{"--zoom-to-centre=0,0", "--zoom-to-width=1", "--zoom-to=0,1,0,1", "--frames=3", "o.png"},
         "--zoom-to and --zoom-to-centre name two targets"},
        {{"--zoom-to-centre=0;0", "--zoom-to-width=1", "--frames=3", "o.png"}, "--zoom-to-centre=0;0"},
        {{"--zoom-to-centre=0,0", "--zoom-to-width=-1e-9", "--frames=3", "o.png"}, "--zoom-to-width=-1e-9"},
        {{"--zoom-to-centre=0,0", "--zoom-to-width=0e-9", "--frames=3", "o.png"}, "--zoom-to-width=0e-9"},
    };
    for (const auto& c : cases) {
        RenderOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, &o, &error)) << c.named;
        EXPECT_NE(error.find(c.named), std::string::npos) << "'" << error << "' should name " << c.named;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

}  // namespace
