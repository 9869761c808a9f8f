// The deep path against the brute-force oracle's count fixtures
// (tests/engine/fixtures/deep, 64x48 crops of deep locations counted in
// MPFR): plain perturbation gives every count exactly; with the
// approximation table nearly every count, the others close.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/deeppicture.h"

namespace {

struct Fixture {
    std::string name, re, im;
    long bits = 0;
    int64_t log2Spacing = 0;
    int32_t width = 0, height = 0, limit = 0;
    std::vector<int32_t> counts;  // row 0 (the bottom) first
};

// Reads a fixture; false with what is wrong in *pError.
bool ReadFixture(const std::filesystem::path& path, Fixture* f, std::string* pError)
{
    std::ifstream in(path);
    if (!in) {
        *pError = "cannot open";
        return false;
    }
    std::string line;
    bool fCounts = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (fCounts) {
            std::istringstream row(line);
            for (int32_t v; row >> v;)
                f->counts.push_back(v);
            continue;
        }
        if (line == "counts") {
            fCounts = true;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            *pError = "a line that is no key=value: " + line.substr(0, 40);
            return false;
        }
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "name")
            f->name = value;
        else if (key == "re")
            f->re = value;
        else if (key == "im")
            f->im = value;
        else if (key == "bits")
            f->bits = std::stol(value);
        else if (key == "log2_spacing")
            f->log2Spacing = std::stoll(value);
        else if (key == "width")
            f->width = std::stoi(value);
        else if (key == "height")
            f->height = std::stoi(value);
        else if (key == "limit")
            f->limit = std::stoi(value);
    }
    if (f->width <= 0 || f->height <= 0 || f->counts.size() != static_cast<size_t>(f->width) * f->height) {
        *pError = "counts do not fill width x height";
        return false;
    }
    return true;
}

std::vector<Fixture> AllFixtures()
{
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(ZENTOLO_DEEP_FIXTURES))
        if (e.path().extension() == ".counts")
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Fixture> fixtures;
    for (const auto& p : paths) {
        Fixture f;
        std::string error;
        EXPECT_TRUE(ReadFixture(p, &f, &error)) << p << ": " << error;
        fixtures.push_back(std::move(f));
    }
    return fixtures;
}

// The deep path's counts of a fixture's crop.
std::vector<int32_t> Counts(const Fixture& f, bool fBla)
{
    DeepRegion region;
    EXPECT_TRUE(SetDeepRegion(&region, f.re.c_str(), f.im.c_str(), FloatExp{1.0, f.log2Spacing}, f.width, f.height));
    EXPECT_EQ(mpfr_get_prec(region.re.get()), f.bits) << f.name << ": the centre is rounded to the fixture's bits";
    DeepPicture picture;
    EXPECT_TRUE(MakeDeepPicture(region, f.limit, fBla, nullptr, nullptr, nullptr, &picture));
    std::vector<int32_t> counts;
    for (int32_t j = 0; j < f.height; ++j)
        for (int32_t i = 0; i < f.width; ++i)
            counts.push_back(DeepPictureCount(picture, i, j, nullptr));
    return counts;
}

TEST(DeepFixtures, EveryFixtureIsThereAndWhole)
{
    const std::vector<Fixture> fixtures = AllFixtures();
    EXPECT_GE(fixtures.size(), 6u);
    for (const Fixture& f : fixtures)
        EXPECT_FALSE(f.name.empty());
}

TEST(DeepFixtures, PerturbationWithoutTheTableGivesEveryCount)
{
    for (const Fixture& f : AllFixtures()) {
        const std::vector<int32_t> got = Counts(f, false);
        int wrong = 0;
        for (size_t k = 0; k < got.size(); ++k)
            if (got[k] != f.counts[k] && ++wrong <= 5)
                ADD_FAILURE() << f.name << " pixel " << k % f.width << "," << k / f.width << ": " << got[k]
                              << ", the oracle " << f.counts[k];
        EXPECT_EQ(wrong, 0) << f.name;
    }
}

// With the table at least 99.99 % of all the fixtures' pixels are the
// oracle's; a pixel that is not lies within 1 % of its count and is never
// made inside or unescaped by it.
TEST(DeepFixtures, TheTableGivesNearlyEveryCount)
{
    size_t all = 0, equal = 0;
    for (const Fixture& f : AllFixtures()) {
        const std::vector<int32_t> got = Counts(f, true);
        for (size_t k = 0; k < got.size(); ++k) {
            ++all;
            if (got[k] == f.counts[k]) {
                ++equal;
                continue;
            }
            const int32_t want = f.counts[k];
            EXPECT_LE(std::abs(got[k] - want), std::max(10, want / 100))
                << f.name << " pixel " << k % f.width << "," << k / f.width << ": " << got[k] << ", the oracle " << want;
            EXPECT_TRUE(got[k] >= 0 && got[k] < f.limit && want >= 0 && want < f.limit)
                << f.name << " pixel " << k % f.width << "," << k / f.width << ": " << got[k] << ", the oracle " << want;
        }
    }
    EXPECT_GE(static_cast<double>(equal), 0.9999 * static_cast<double>(all)) << equal << " of " << all;
    RecordProperty("equal_with_table", std::to_string(equal) + " of " + std::to_string(all));
}

}  // namespace
