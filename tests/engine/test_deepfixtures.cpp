// The deep path against the brute-force oracle's count fixtures
// (tests/engine/fixtures/deep, 64x48 crops of deep locations counted in
// MPFR): plain perturbation gives every count exactly but for the listed
// pixels whose orbits outrun 53-bit differences, those close; with the
// approximation table nearly every count, the others close.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// A pixel of a row that was not counted.
constexpr int32_t NOT_COUNTED = -2;

// The deep path's counts of the given rows of a fixture's crop (NOT_COUNTED
// in the others), the rows shared out over threads.
std::vector<int32_t> Counts(const Fixture& f, bool fBla, const std::vector<int32_t>& rows)
{
    DeepRegion region;
    EXPECT_TRUE(SetDeepRegion(&region, f.re.c_str(), f.im.c_str(), FloatExp{1.0, f.log2Spacing}, f.width, f.height));
    EXPECT_EQ(mpfr_get_prec(region.re.get()), f.bits) << f.name << ": the centre is rounded to the fixture's bits";
    DeepPicture picture;
    EXPECT_TRUE(MakeDeepPicture(region, f.limit, fBla, nullptr, nullptr, nullptr, &picture));
    std::vector<int32_t> counts(static_cast<size_t>(f.width) * f.height, NOT_COUNTED);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t r; (r = next.fetch_add(1)) < rows.size();) {
            const int32_t j = rows[r];
            for (int32_t i = 0; i < f.width; ++i)
                counts[static_cast<size_t>(j) * f.width + i] = DeepPictureCount(picture, i, j, nullptr);
        }
    };
    const size_t nThreads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, rows.size());
    std::vector<std::thread> team;
    for (size_t t = 1; t < nThreads; ++t)
        team.emplace_back(work);
    work();
    for (std::thread& t : team)
        t.join();
    return counts;
}

std::vector<int32_t> AllRows(const Fixture& f)
{
    std::vector<int32_t> rows(static_cast<size_t>(f.height));
    for (int32_t j = 0; j < f.height; ++j)
        rows[static_cast<size_t>(j)] = j;
    return rows;
}

// The steps the fixture's pixels take: the sum of their counts.
double Steps(const Fixture& f)
{
    double steps = 0;
    for (const int32_t c : f.counts)
        steps += std::max(c, 0);
    return steps;
}

// More steps than this make a crop long (of the fixtures only e1086, with
// 1.65e9): the suite's runs count every twelfth of its rows from the
// centre's, which include the bottom one and a twelfth of the cost, and the
// by-hand run below every row.
constexpr double LONG_CROP_STEPS = 2e8;
constexpr int32_t LONG_CROP_ROW_STRIDE = 12;

std::vector<int32_t> RowsOfEveryRun(const Fixture& f)
{
    if (Steps(f) <= LONG_CROP_STEPS)
        return AllRows(f);
    std::vector<int32_t> rows;
    for (int32_t j = f.height / 2 % LONG_CROP_ROW_STRIDE; j < f.height; j += LONG_CROP_ROW_STRIDE)
        rows.push_back(j);
    return rows;
}

// Pixels whose orbits end in a stretch that perturbation in 53-bit numbers
// cannot follow to its last step, whatever the reference's bits.
// e1086 (59, 12): the brute force counts 536546 at 3691, 3755, 5000, 8000
// and 12000 bits alike, |z|^2 3.38 at step 536543, far from 4 (deep-oracle
// --recheck=e1086.counts --pixel=59,12 --iter-bits=8000 --check-bits=4000
// says so in 8 s). The same perturbation in MPFR, every operation rounded
// as the deep path rounds it, counts as the deep path does, 536543, with
// the orbit's values held to 53 bits and the differences to 53; the values
// to 64, 106 or 200 bits and the differences to 53 still give 536543, the
// values to 53 and the differences to 106 give 536544, and both to 64 bits
// or more 536546 (from an orbit of 3691 or 8000 bits alike). Against the
// exact orbit the deep path's error is 1e-10 of |z| at step 535504, 4e-4 at
// 536236 and all of it by 536539: the orbit's last thousand steps multiply
// it by about 10^17. With the table the pixel counts 536548.
// Such a pixel is held to the table's tolerance instead: within 1 % of its
// count (or 10 steps), escaped on both sides.
struct ChaoticPixel {
    const char* fixture;
    int32_t i, j;
};
constexpr ChaoticPixel CHAOTIC_PIXELS[] = {{"e1086", 59, 12}};

bool IsChaotic(const Fixture& f, int32_t i, int32_t j)
{
    return std::any_of(std::begin(CHAOTIC_PIXELS), std::end(CHAOTIC_PIXELS), [&](const ChaoticPixel& p) {
        return f.name == p.fixture && p.i == i && p.j == j;
    });
}

// Plain perturbation on the given rows: every count the oracle's, but for
// the chaotic pixels, which are close to it.
void ExpectEveryCountWithoutTheTable(const Fixture& f, const std::vector<int32_t>& rows)
{
    const std::vector<int32_t> got = Counts(f, false, rows);
    int wrong = 0;
    for (size_t k = 0; k < got.size(); ++k) {
        if (got[k] == NOT_COUNTED || got[k] == f.counts[k])
            continue;
        const auto i = static_cast<int32_t>(k % f.width), j = static_cast<int32_t>(k / f.width);
        if (IsChaotic(f, i, j)) {
            const int32_t want = f.counts[k];
            EXPECT_LE(std::abs(got[k] - want), std::max(10, want / 100))
                << f.name << " pixel " << i << "," << j << ": " << got[k] << ", the oracle " << want;
            EXPECT_TRUE(got[k] >= 0 && got[k] < f.limit && want >= 0 && want < f.limit)
                << f.name << " pixel " << i << "," << j << ": " << got[k] << ", the oracle " << want;
            continue;
        }
        if (++wrong <= 5)
            ADD_FAILURE() << f.name << " pixel " << i << "," << j << ": " << got[k] << ", the oracle " << f.counts[k];
    }
    EXPECT_EQ(wrong, 0) << f.name;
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
    for (const Fixture& f : AllFixtures())
        ExpectEveryCountWithoutTheTable(f, RowsOfEveryRun(f));
}

// The long crops' other rows, for a run by hand (a minute of one core):
//   ZENTOLO_DEEP_FULL_CROPS=1 ctest --test-dir build -R DeepFixtures
TEST(DeepFixtures, PerturbationWithoutTheTableGivesEveryCountOfTheLongCrops)
{
    const char* full = std::getenv("ZENTOLO_DEEP_FULL_CROPS");
    if (!full || std::strcmp(full, "1") != 0)
        GTEST_SKIP() << "the long crops' every row is counted with ZENTOLO_DEEP_FULL_CROPS=1";
    for (const Fixture& f : AllFixtures())
        if (Steps(f) > LONG_CROP_STEPS)
            ExpectEveryCountWithoutTheTable(f, AllRows(f));
}

// With the table at least 99.99 % of all the fixtures' pixels are the
// oracle's; a pixel that is not lies within 1 % of its count and is never
// made inside or unescaped by it.
TEST(DeepFixtures, TheTableGivesNearlyEveryCount)
{
    size_t all = 0, equal = 0;
    for (const Fixture& f : AllFixtures()) {
        const std::vector<int32_t> got = Counts(f, true, AllRows(f));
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
