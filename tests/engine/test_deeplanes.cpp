// The deep path's SIMD lanes, and its pixels in doubles in turns, against
// the scalar deep reference, pixel by pixel, bit for bit (counts and
// |z|^2): on the crops of the oracle's fixtures and on random crops about
// their centres, with the table and without, in doubles and in FloatExp.
#include <algorithm>
#include <cstdlib>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include "engine/deeplanes.h"
#include "engine/deeppicture.h"
#include "engine/pixelstate.h"
#include "engine/rowteam.h"

namespace {

struct Crop {
    std::string what, re, im;
    int64_t log2Spacing = 0;
    int32_t width = 0, height = 0, limit = 0;
};

// A fixture's location (its counts are the oracle's business, not ours).
Crop ReadLocation(const std::filesystem::path& path)
{
    Crop c;
    c.what = path.stem().string();
    std::ifstream in(path);
    for (std::string line; std::getline(in, line) && line != "counts";) {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "re")
            c.re = value;
        else if (key == "im")
            c.im = value;
        else if (key == "log2_spacing")
            c.log2Spacing = std::stoll(value);
        else if (key == "width")
            c.width = std::stoi(value);
        else if (key == "height")
            c.height = std::stoi(value);
        else if (key == "limit")
            c.limit = std::stoi(value);
    }
    return c;
}

std::vector<Crop> FixtureCrops()
{
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(ZENTOLO_DEEP_FIXTURES))
        if (e.path().extension() == ".counts")
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Crop> crops;
    for (const auto& p : paths)
        crops.push_back(ReadLocation(p));
    return crops;
}

// A window of a picture: columns i0 .. i0 + w - 1 of rows j0 .. j0 + h - 1.
struct Window {
    int32_t i0, j0, w, h;
};

// Whole frames about the fixtures' centres, at their frames' spacing or up
// to 32 times finer, at limits that are no block end, and windows of them
// at random places and of sizes that leave vectors part full.
struct Frame {
    Crop crop;
    std::vector<Window> windows;
};
std::vector<Frame> RandomFrames(const std::vector<Crop>& fixtures)
{
    std::mt19937 random(1086);
    std::vector<Frame> frames;
    for (const Crop& f : fixtures) {
        Frame frame;
        Crop& c = frame.crop;
        c = f;
        c.what = f.what + " frame";
        c.width = 1920;
        c.height = 1080;
        c.log2Spacing = f.log2Spacing - static_cast<int64_t>(random() % 11);
        c.limit = std::min(f.limit, 20000) - static_cast<int32_t>(random() % 7);
        for (int k = 0; k < 3; ++k) {
            const auto w = 9 + static_cast<int32_t>(random() % 30), h = 2 + static_cast<int32_t>(random() % 4);
            frame.windows.push_back(Window{static_cast<int32_t>(random() % static_cast<uint32_t>(c.width - w)),
                                           static_cast<int32_t>(random() % static_cast<uint32_t>(c.height - h)), w, h});
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Makes the crop's picture; fWide forces FloatExp differences where
// doubles would do.
void MakePicture(const Crop& c, bool fBla, bool fWide, DeepPicture* pPicture)
{
    DeepRegion region;
    ASSERT_TRUE(SetDeepRegion(&region, c.re.c_str(), c.im.c_str(), FloatExp{1.0, c.log2Spacing}, c.width, c.height));
    ASSERT_TRUE(MakeDeepPicture(region, c.limit, fBla, nullptr, nullptr, nullptr, pPicture));
    if (fWide && !pPicture->fWide) {
        pPicture->fWide = true;
        pPicture->orbit->MakeWide();
        if (fBla) {
            const FloatExp maxC = FeFromDouble(std::hypot(c.width / 2 + 1, c.height / 2 + 1)) * region.spacing;
            pPicture->blaWide = std::make_unique<BlaTable<FloatExp>>(*pPicture->orbit, maxC);
        }
    }
}

// The kernels that count a run of a row's pixels beside the scalar
// reference: the lanes, and for pixels in doubles a few pixels in turns.
struct RowKernel {
    const char* what;
    void (*pfnCounts)(const DeepPicture&, int32_t, const int32_t*, int32_t, int32_t*, double*);
    bool fDoublesOnly;
};
// The lanes on vectors of 256 bits (AVX2) where the processor has wider
// ones: the lanes of doubles that gather the orbit's values.
void NarrowerRowCounts(const DeepPicture& picture, int32_t row, const int32_t* cols, int32_t n, int32_t* counts,
                       double* r2s)
{
    const bool fNarrower = (hwy::SupportedTargets() & HWY_AVX2) != 0;
    if (fNarrower) {
        hwy::SetSupportedTargetsForTest(HWY_AVX2);
        hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    }
    DeepRowCounts(picture, row, cols, n, counts, r2s);
    if (fNarrower) {
        hwy::SetSupportedTargetsForTest(0);
        hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    }
}
constexpr RowKernel ROW_KERNELS[] = {{"lanes", DeepRowCounts, false},
                                     {"lanes of 256 bits", NarrowerRowCounts, false},
                                     {"in turns", DeepPictureRowCounts, true}};

// Every pixel of the window through each kernel, a row at a time (and, on
// odd rows, only every third column, so that the lanes take pixels that
// are no neighbours), against the scalar reference; the failures, at most
// a few reported.
int32_t Differences(const Crop& c, const DeepPicture& picture, const Window& window, const std::string& how)
{
    int32_t wrong = 0;
    std::vector<int32_t> cols, counts, wants;
    std::vector<double> r2s, wantR2s;
    for (int32_t j = window.j0; j < window.j0 + window.h; ++j) {
        cols.clear();
        for (int32_t i = window.i0; i < window.i0 + window.w; i += j % 2 == 0 ? 1 : 3)
            cols.push_back(i);
        wants.assign(cols.size(), 0);
        wantR2s.assign(cols.size(), 0.0);
        for (size_t k = 0; k < cols.size(); ++k)
            wants[k] = DeepPictureCount(picture, cols[k], j, &wantR2s[k]);
        for (const RowKernel& kernel : ROW_KERNELS) {
            if (kernel.fDoublesOnly && picture.fWide)
                continue;
            counts.assign(cols.size(), -7);
            r2s.assign(cols.size(), -7.0);
            kernel.pfnCounts(picture, j, cols.data(), static_cast<int32_t>(cols.size()), counts.data(), r2s.data());
            for (size_t k = 0; k < cols.size(); ++k) {
                const int32_t want = wants[k];
                const double r2 = wantR2s[k];
                if ((counts[k] != want || std::bit_cast<uint64_t>(r2s[k]) != std::bit_cast<uint64_t>(r2)) &&
                    ++wrong <= 3)
                    ADD_FAILURE() << c.what << " (" << how << ", " << kernel.what << ") pixel " << cols[k] << ","
                                  << j << ": " << counts[k] << " |z|^2 " << r2s[k] << ", the scalar reference "
                                  << want << " |z|^2 " << r2;
            }
        }
    }
    return wrong;
}

struct Mode {
    const char* how;
    bool fBla, fWide;
};
constexpr Mode MODES[] = {
    {"every step", false, false}, {"table", true, false}, {"every step, FloatExp", false, true},
    {"table, FloatExp", true, true}};

// The windows of a crop compared: the whole crop, but where every step of
// a long orbit is taken (a limit of a million: its pixels' half-million
// steps each cost the sanitizers' builds minutes) its bottom rows and two
// in the middle, unless ZENTOLO_DEEP_FULL_CROPS is set for a run by hand.
std::vector<Window> WindowsCompared(const Crop& c, const Mode& mode)
{
    if (mode.fBla || c.limit < 1000000 || std::getenv("ZENTOLO_DEEP_FULL_CROPS") != nullptr)
        return {Window{0, 0, c.width, c.height}};
    return {Window{0, 0, c.width, 2}, Window{0, c.height / 2, c.width, 2}};
}

TEST(DeepLanes, EqualTheScalarReferenceOnEveryFixtureCrop)
{
    const std::vector<Crop> crops = FixtureCrops();
    ASSERT_GE(crops.size(), 6u);
    for (const Crop& c : crops)
        for (const Mode& mode : MODES) {
            DeepPicture picture;
            MakePicture(c, mode.fBla, mode.fWide, &picture);
            for (const Window& w : WindowsCompared(c, mode))
                EXPECT_EQ(Differences(c, picture, w, mode.how), 0) << c.what << " (" << mode.how << ") rows from " << w.j0;
        }
}

TEST(DeepLanes, EqualTheScalarReferenceOnRandomWindowsOfWholeFrames)
{
    for (const Frame& frame : RandomFrames(FixtureCrops()))
        for (const Mode& mode : MODES) {
            DeepPicture picture;
            MakePicture(frame.crop, mode.fBla, mode.fWide, &picture);
            for (const Window& w : frame.windows)
                EXPECT_EQ(Differences(frame.crop, picture, w, mode.how), 0)
                    << frame.crop.what << " (" << mode.how << ") at " << w.i0 << "," << w.j0;
        }
}

// A pixel's three bytes from its count and the low bits of its |z|^2, so
// that a |z|^2 handed to the wrong pixel, or lost, shows.
void ColourOfEscape(const void*, int32_t count, double r2, uint8_t* pb)
{
    const uint64_t bits = std::bit_cast<uint64_t>(r2) ^ static_cast<uint32_t>(count);
    pb[0] = static_cast<uint8_t>(bits);
    pb[1] = static_cast<uint8_t>(bits >> 8);
    pb[2] = static_cast<uint8_t>(bits >> 16);
}

// The team's pass over the crop's picture, against the scalar reference.
void TeamCountsEveryNewPixel(const Crop& c, bool fWide)
{
    auto shared = std::make_shared<DeepPicture>();
    MakePicture(c, true, false, shared.get());
    ASSERT_EQ(shared->fWide, fWide) << c.what;
    std::vector<uint8_t> states(static_cast<size_t>(c.width) * c.height, PIX_NEW);
    for (size_t k = 0; k < states.size(); k += 3)
        states[k] = PIX_ESCAPED;  // computed before
    RowPassInput in{};
    in.grid = PixelGrid::OfDeep(shared);
    in.limit = c.limit;
    in.pbState = states.data();
    in.rowFirst = 0;
    in.fEscapeR2 = true;
    in.fCounts = true;
    in.pfnColour = ColourOfEscape;
    RowPass pass(std::move(in));
    for (int32_t row = 0; row < c.height; ++row) {
        ASSERT_TRUE(pass.WaitRow(row));
        for (int32_t i = 0; i < c.width; ++i) {
            if (states[static_cast<size_t>(row) * c.width + i] != PIX_NEW)
                continue;
            double r2 = 0;
            const int32_t want = DeepPictureCount(*shared, i, row, &r2);
            uint8_t pb[3];
            ColourOfEscape(nullptr, want, r2, pb);
            const uint8_t* got = pass.RowColours(row) + 3 * static_cast<size_t>(i);
            EXPECT_EQ(pass.RowCounts(row)[i], want) << i << "," << row;
            EXPECT_EQ(pass.RowStates(row)[i], StateOfCount(want, c.limit)) << i << "," << row;
            EXPECT_TRUE(got[0] == pb[0] && got[1] == pb[1] && got[2] == pb[2]) << i << "," << row;
        }
        pass.RowWritten(row);
    }
}

// The team counts a picture in FloatExp through the lanes, one in doubles
// in turns: each new pixel of the pass gets the scalar reference's count,
// state and |z|^2 at its place, the pixels computed before are left alone.
TEST(DeepLanes, TheTeamGivesEveryNewPixelOfADeepPictureItsCountAndEscape)
{
    const std::vector<Crop> crops = FixtureCrops();
    for (const bool fWide : {true, false}) {
        const auto it = std::find_if(crops.begin(), crops.end(),
                                     [fWide](const Crop& c) { return (c.log2Spacing < -900) == fWide; });
        ASSERT_NE(it, crops.end());
        TeamCountsEveryNewPixel(*it, fWide);
    }
}

}  // namespace
