// The command line of the batch renderer: defaults, values, and bad
// arguments named in one line.
#include <gtest/gtest.h>

#include "engine/deepregion.h"
#include "render/options.h"
#include "viewdata/deepplace.h"

namespace {

// Puts a program name in front of the arguments so that they look like a real argv, then hands
// them to ParseRenderOptions. The vector is taken by value, so the insertion leaves the caller's
// list alone. It holds bare pointers: an argument built at run time must sit in a named string
// that lives until the call returns.
bool Parse(std::vector<const char*> args, RenderOptions* p, std::string* pError)
{
    // The parser does not take argv[0] for an argument. Without this entry "out.bmp" would stand
    // in that place and no output would be found.
    args.insert(args.begin(), "zentolo-render");
    return ParseRenderOptions(static_cast<int>(args.size()), args.data(), p, pError);
}

// Gives the output name and nothing else, so each other field checked shows the value the parser
// leaves when its option is absent. A changed default has to be changed here as well.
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
    // The bare "--" ends the options: what follows is the output's name even though it begins with
    // two dashes. Without it "--odd-name.bmp" would be read as an option.
    ASSERT_TRUE(Parse({"--size=640x480", "--region=-1,1e-1,-0.5,0.5", "--limit=1000", "--mode=3", "--seed=-7",
                       "--change=20", "--threads=3", "--force", "--", "--odd-name.bmp"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.cx, 640);
    EXPECT_EQ(o.cy, 480);
    // Compared exactly, not nearly: "1e-1" has to read as the same double as the literal 0.1.
    EXPECT_EQ(o.region.reRight, 0.1);
    EXPECT_EQ(o.maxIter, 1000);
    EXPECT_EQ(o.colorMode, 3);
    EXPECT_EQ(o.seed, -7);
    EXPECT_EQ(o.colorChange, 20);
    EXPECT_TRUE(o.fForce);
    EXPECT_EQ(o.threads, 3);
    // Zero runs means that no timing was asked for; a plain --bench gives 5.
    EXPECT_EQ(o.benchRuns, 0);
    EXPECT_EQ(o.output, "--odd-name.bmp");
}

// Timing needs no file; a plain --bench times five runs.
// The centre and the width are kept as written, whatever their length and
// exponent, for the deep path to read at its own precision.
TEST(RenderOptions, CentreAndWidthAreDecimalsOfAnyLength)
{
    // 3003 characters, far more than the 17 significant digits that tell any two doubles apart. A
    // trip through a double on the way would lose the tail, and the comparison of the text below
    // would fail.
    const std::string re = "-1." + std::string(3000, '7');
    // The imaginary part also has a plus sign and no digit before its point. Both are accepted and
    // kept: centreIm must come back as "+.5e-3", not as a tidied 0.0005.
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
    // Fresh options, because o already has fCentre set and the zoom must be seen to leave that
    // flag alone: its target goes to the zoom fields, and the start stays the default region.
    RenderOptions z;
    // Frames count from 0, so 599 is the last of 600. A frame equal to the count is refused, as
    // BadArgumentsAreNamed checks with 10 of 10.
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
    // No output name is given and the parse still succeeds; the same empty list without --bench is
    // refused with "no output".
    ASSERT_TRUE(Parse({"--bench"}, &o, &error)) << error;
    EXPECT_EQ(o.benchRuns, 5);
    EXPECT_TRUE(o.output.empty());
    RenderOptions p;
    // A file name beside --bench is allowed and kept, and the count after the equals sign replaces
    // the 5.
    ASSERT_TRUE(Parse({"--bench=12", "x.bmp"}, &p, &error)) << error;
    EXPECT_EQ(p.benchRuns, 12);
    EXPECT_EQ(p.output, "x.bmp");
}

// The view's clipboard line names the region, the limit and the colours;
// one below the doubles at --size gives the place the view reads from it.
TEST(RenderOptions, LocationTakesTheLineAViewCopies)
{
    // The edges differ only from the 31st decimal on: 774 - 674 in the last three of 33 digits
    // makes the picture 1e-31 wide, and 214 - 139 makes it 7.5e-32 high, the 4:3 of both sizes
    // used below. Doubles near 0.74 lie about 1.1e-16 apart, so they cannot tell left from right
    // here.
    const std::string deepLine = "zentolo re -0.743643887037158704752191506114774 -0.743643887037158704752191506114674 "
                                 "im 0.131825904205311970493132056385139 0.131825904205311970493132056385214 limit "
                                 "5000 mode 6 seed -4 change 13";
    // Two shallow lines and one deep line at two sizes. The second shallow line has leading
    // blanks, a wider gap and a newline at its end, all of which the parser has to accept.
    const struct {
        std::string line;
        const char* size;
        // Region lists imTop before imBottom, while the line gives the lower edge first. "im -1.2
        // 1.2" is therefore written {..., 1.2, -1.2} here.
        Region region;  // the doubles' region, when the line is shallow
        bool fDeep;
    } cases[] = {
        {"zentolo re -2.2 0.75 im -1.2 1.2 limit 250 mode 3 seed 9 change 13", "--size=64x48", {-2.2, 0.75, 1.2, -1.2},
         false},
        {"  zentolo re -0.75 -0.73   im 0.1 0.115 limit 250 mode 3 seed 9 change 13\n", "--size=64x48",
         {-0.75, -0.73, 0.115, 0.1}, false},
        {deepLine, "--size=64x48", {}, true},
        {deepLine, "--size=8x6", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " " + c.size);
        RenderOptions o;
        std::string error;
        // A named string, since Parse gets only its c_str() pointer.
        const std::string arg = "--location=" + c.line;
        ASSERT_TRUE(Parse({arg.c_str(), c.size, "--supersample=2", "o.png"}, &o, &error)) << error;
        EXPECT_EQ(o.maxIter, c.fDeep ? 5000 : 250);
        EXPECT_EQ(o.colorMode, c.fDeep ? 6 : 3);
        EXPECT_EQ(o.seed, c.fDeep ? -4 : 9);
        EXPECT_EQ(o.colorChange, 13);
        EXPECT_EQ(o.supersample, 2);
        // The expected place comes from reading the same line with ParseLocationFor at the size
        // the options ended up with. The test thus ties --location to that function's result and
        // not to digits written out here.
        Location loc{};
        ASSERT_TRUE(ParseLocationFor(c.line, o.cx, o.cy, &loc));
        // The pointer itself tells the two kinds apart: null for a line that doubles resolve, set
        // for a deep one.
        EXPECT_EQ(o.place != nullptr, c.fDeep);
        if (c.fDeep) {
            // Stops the test before either pointer is dereferenced below.
            ASSERT_TRUE(o.place && loc.deep);
            EXPECT_TRUE(SameDeepRegion(*o.place, *loc.deep));
            EXPECT_EQ(o.place->cx, o.cx);
            EXPECT_EQ(o.place->cy, o.cy);
            // A deep line fills the region too, with the place turned into doubles, so region and
            // place must agree.
            EXPECT_TRUE(SameRegion(o.region, RegionOfPlace(*o.place)));
        } else {
            EXPECT_TRUE(SameRegion(o.region, c.region));
        }
    }
}

// The line already carries a place, a limit and the colours, so an option that gives one of these
// again is refused and not ranked above or below it. The other cases break the line itself: edges
// in the wrong order, a word missing or left over, something that is no usable number, or a value
// out of range.
TEST(RenderOptions, ALocationBesideAnotherPlaceOrABrokenLineIsRefused)
{
    const std::string good = "--location=zentolo re -2.2 0.75 im -1.2 1.2 limit 250 mode 3 seed 9 change 13";
    // 5000 digits and no limit or colours after the edges. It is refused, and the message may
    // quote only the beginning.
    const std::string longLine = "--location=zentolo re -0." + std::string(5000, '7') + " 0.75 im -1.2 1.2";
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{good, "--region=0,1,0,1"}, "--location and --region name two places"},
        {{good, "--centre=0,0", "--width=1"}, "--location and --centre name two places"},
        {{good, "--limit=9"}, "it takes no --limit"},
        {{good, "--mode=1"}, "it takes no --mode"},
        {{good, "--seed=1"}, "it takes no --seed"},
        {{good, "--change=2"}, "it takes no --change"},
        {{"--location="}, "'--location='"},
        {{"--location"}, "'--location'"},
        {{"--location=zentolo re -2.2 0.75 im -1.2 1.2 limit 250 mode 3 seed 9"}, "not a line a view copies"},
        {{"--location=zentolo re 0.75 -2.2 im -1.2 1.2 limit 250 mode 3 seed 9 change 13"}, "not a line a view copies"},
        {{"--location=zentolo re -2.2 0.75 im -1.2 1.2 limit 250 mode 3 seed 9 change 13 more"},
         "not a line a view copies"},
        {{"--location=zentolo re -2.2 nan im -1.2 1.2 limit 250 mode 3 seed 9 change 13"}, "not a line a view copies"},
        {{"--location=zentolo re -2.2 0.75 im -1.2 1.2 limit x mode 3 seed 9 change 13"}, "not a line a view copies"},
        {{"--location=zentolo re 0 1e-30000 im 0 1e-30000 limit 250 mode 3 seed 9 change 13"},
         "not a line a view copies"},
        {{longLine}, "--location='zentolo re -0.777"},
        {{"--location=zentolo re -2.2 0.75\nim -1.2 1.2 limit 250 mode 3 seed 9"}, "0.75?im"},
        {{"--location=zentolo re -2.2 0.75 im -1.2 1.2 limit 0 mode 3 seed 9 change 13"}, "its limit 0 lies outside"},
        {{"--location=zentolo re -2.2 0.75 im -1.2 1.2 limit 250 mode 8 seed 9 change 13"}, "its mode 8 lies outside"},
        {{"--location=zentolo re -2.2 0.75 im -1.2 1.2 limit 250 mode 3 seed 9 change 21"},
         "its change 21 lies outside"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> args;
        for (const std::string& a : c.args)
            args.push_back(a.c_str());
        // With an output present, a refusal cannot come from a missing file name.
        args.push_back("o.png");
        RenderOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, &o, &error)) << c.named;
        EXPECT_NE(error.find(c.named), std::string::npos) << "'" << error << "' should name " << c.named;
        // One case has a newline inside the line; the message must show it as "?", hence the
        // expected "0.75?im".
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        EXPECT_LT(error.size(), 400u) << "a long line is not repeated whole";
    }
}

// Each list is refused with a message that contains the given text. Where several things are
// wrong, the text also fixes which one is reported: "--zoom-to-centre=0;0" with --frames but no
// --frame must name the malformed centre, not the missing option.
TEST(RenderOptions, BadArgumentsAreNamed)
{
    struct {
        std::vector<const char*> args;
        // Looked for as a part of the message, so the wording around it is free to change.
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
        // Fresh options for each case, so nothing set by one list reaches the next.
        EXPECT_FALSE(Parse(c.args, &o, &error)) << c.named;
        EXPECT_NE(error.find(c.named), std::string::npos) << "'" << error << "' should name " << c.named;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

}  // namespace
