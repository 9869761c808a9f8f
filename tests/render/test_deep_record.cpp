// The deep location in zentolo-render's files: every deep output carries
// it, a reader gets it back exactly from the attribute, from a copy
// without attributes and from a PNG, and the 48-byte record stays the
// region rounded to doubles.
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/vfs.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "engine/deeplocation.h"
#include "imagefile/craft.h"
#include "imagefile/imagefile.h"
#include "support/tempdir.h"

namespace {

// The exit code; what the program said on stderr goes to *pErr.
int Render(const std::string& args, const TempDir& dir, std::string* pErr = nullptr)
{
    const std::string errFile = dir.File("stderr.txt");
    const std::string cmd = "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args + " 2>'" + errFile +
                            "' </dev/null";
    const int status = std::system(cmd.c_str());
    if (pErr)
        *pErr = ReadFileBytes(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A centre of `digits` digits behind `lead`, from a fixed sequence.
std::string Digits(const char* pszLead, int digits, uint32_t seed)
{
    std::string s = pszLead;
    for (int i = 0; i < digits; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s += static_cast<char>('0' + (seed >> 24) % 10);
    }
    return s;
}

// The region that --centre and --width give a cx by cy picture.
DeepRegion Expected(const std::string& re, const std::string& im, const std::string& width, int32_t cx, int32_t cy)
{
    MpfrValue w(256), spacing(53);
    mpfr_set_str(w.get(), width.c_str(), 10, MPFR_RNDN);
    mpfr_div_si(spacing.get(), w.get(), cx, MPFR_RNDN);
    DeepRegion region;
    EXPECT_TRUE(SetDeepRegion(&region, re.c_str(), im.c_str(), FeFromMpfr(spacing.get()), cx, cy));
    return region;
}

constexpr RecordTag TAG{DEEP_LOCATION_TAG[0], DEEP_LOCATION_TAG[1], DEEP_LOCATION_TAG[2], DEEP_LOCATION_TAG[3]};

// Opens the file and gives its deep region, or false for a shallow one.
bool LoadDeep(const std::string& path, SavedParams* pParams, DeepRegion* pRegion)
{
    ImageReader reader;
    EXPECT_EQ(OpenImageFile(path.c_str(), &reader, {&TAG, 1}), LOAD_OK) << path;
    *pParams = reader.params;
    const FoundBlock* pBlock = FindImageBlock(reader, TAG);
    const bool fDeep = pBlock && DeepRegionOfRecord(pBlock->data, reader.params.region.reLeft, reader.params.region.reRight,
                                                    reader.params.region.imBottom, reader.params.region.imTop, pRegion);
    CloseImageFile(&reader);
    return fDeep;
}

TEST(DeepRecord, EveryDeepOutputCarriesItsLocationExactly)
{
    const int32_t cx = 16, cy = 12;
    struct {
        const char* name;
        const char* args;
    } const outputs[] = {
        {"d.bmp", ""},
        {"d.png", ""},
        {"s.bmp", "--supersample=2"},
        {"t.png", "--tile=1,0 --tiles=2,2"},
    };
    for (const int depth : {20, 300, 1000, 2000}) {
        const std::string re = Digits("-0.74364388703715870475219150611477", depth, 1);
        const std::string im = Digits("0.13182590420531197049313205638513", depth, 2);
        const std::string width = "1.5e-" + std::to_string(depth);
        const DeepRegion expected = Expected(re, im, width, cx, cy);
        const RoundedEdges edges = DeepRegionEdges(expected);
        for (const auto& out : outputs) {
            SCOPED_TRACE(width + " " + out.name + " " + out.args);
            TempDir dir;
            ASSERT_EQ(Render("--size=16x12 --limit=100 --centre=" + re + "," + im + " --width=" + width + " " +
                                 out.args + " " + out.name,
                             dir),
                      0);
            std::vector<std::string> files = {dir.File(out.name)};
            if (std::string(out.name).ends_with(".bmp")) {
                std::string value;
                ASSERT_TRUE(GetAttribute(files[0], "Zentolo.zmDp", &value)) << "to about 1e-4700 in the attribute";
                const std::vector<uint8_t> block = EncodeDeepLocation(expected);
                EXPECT_EQ(value, std::string(block.begin(), block.end()));
                // A plain copy: no attributes, the trailer and the block in the file.
                files.push_back(dir.File("copy.bmp"));
                WriteFileBytes(files[1], ReadFileBytes(files[0]));
                ASSERT_FALSE(GetAttribute(files[1], "Zentolo.zmDp", &value));
            }
            for (const std::string& file : files) {
                SCOPED_TRACE(file);
                SavedParams params;
                DeepRegion back;
                ASSERT_TRUE(LoadDeep(file, &params, &back));
                EXPECT_EQ(back.re.Bits(), expected.re.Bits());
                EXPECT_TRUE(mpfr_equal_p(back.re.get(), expected.re.get()));
                EXPECT_TRUE(mpfr_equal_p(back.im.get(), expected.im.get()));
                EXPECT_EQ(back.spacing.m, expected.spacing.m);
                EXPECT_EQ(back.spacing.e, expected.spacing.e);
                EXPECT_EQ(back.cx, cx) << "the whole picture's, a tile's too";
                EXPECT_EQ(back.cy, cy);
                // The record as an older reader sees it: the region rounded.
                EXPECT_EQ(params.region.reLeft, edges.reLeft);
                EXPECT_EQ(params.region.reRight, edges.reRight);
                EXPECT_EQ(params.region.imBottom, edges.imBottom);
                EXPECT_EQ(params.region.imTop, edges.imTop);
                EXPECT_EQ(params.maxIter, 100);
            }
        }
    }
}

// ext4 holds about 4 KB of a file's attributes: here 4032 bytes fitted
// beside the record, a centre of 15904 bits and a spacing of 2^-15824
// (about 1e-4763); a 16-pixel picture 1e-4760 wide takes 4031. Deeper,
// the file alone carries the block.
TEST(DeepRecord, BeyondWhatTheAttributeHoldsTheFileCarriesTheLocation)
{
    struct statfs fs;
    TempDir dir;
    ASSERT_EQ(statfs(dir.Path().c_str(), &fs), 0);
    const std::string re = Digits("-0.74364388703715870475219150611477", 4820, 5);
    const std::string im = Digits("0.13182590420531197049313205638513", 4820, 6);
    for (const char* width : {"1e-4760", "1e-4800"}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(Render("--size=16x12 --limit=50 --centre=" + re + "," + im + " --width=" + width + " --force d.bmp",
                         dir),
                  0);
        std::string value;
        if (fs.f_type == 0xEF53) {
            EXPECT_EQ(GetAttribute(dir.File("d.bmp"), "Zentolo.zmDp", &value), std::string(width) == "1e-4760");
        }
        SavedParams params;
        DeepRegion back;
        ASSERT_TRUE(LoadDeep(dir.File("d.bmp"), &params, &back));
        const DeepRegion expected = Expected(re, im, width, 16, 12);
        EXPECT_TRUE(mpfr_equal_p(back.re.get(), expected.re.get()));
        EXPECT_TRUE(mpfr_equal_p(back.im.get(), expected.im.get()));
        EXPECT_EQ(back.re.Bits(), expected.re.Bits());
    }
}

// A centre of more bits than a block holds (about 1e-78800) is no reason
// to lose the picture: it is written with its rounded record alone.
TEST(DeepRecord, ACentreTooLongForABlockLeavesTheRecordAlone)
{
    TempDir dir;
    const std::string re = Digits("-1.4", 80100, 7);
    std::string err;
    ASSERT_EQ(Render("--size=4x3 --limit=5 --centre=" + re + ",0.1 --width=1e-80000 d.bmp", dir, &err), 0) << err;
    EXPECT_NE(err.find("more than a file carries"), std::string::npos) << err;
    std::string value;
    EXPECT_FALSE(GetAttribute(dir.File("d.bmp"), "Zentolo.zmDp", &value));
    SavedParams params;
    DeepRegion region;
    EXPECT_FALSE(LoadDeep(dir.File("d.bmp"), &params, &region));
    EXPECT_EQ(params.maxIter, 5);
}

TEST(DeepRecord, AFileWhoseRecordNoLongerMatchesIsShallow)
{
    TempDir dir;
    const std::string re = Digits("-1.4798157761324732607229845259787785469224", 60, 3);
    const std::string im = Digits("-0.0006391119326136172715213963225567157295", 60, 4);
    ASSERT_EQ(Render("--size=16x12 --limit=100 --centre=" + re + "," + im + " --width=1e-50 d.bmp", dir), 0);
    SavedParams params;
    DeepRegion region;
    ASSERT_TRUE(LoadDeep(dir.File("d.bmp"), &params, &region));
    // Another program moved the picture by a double and rewrote the
    // record's attribute; the block in the file still names the old place.
    const std::string moved = dir.File("moved.bmp");
    WriteFileBytes(moved, ReadFileBytes(dir.File("d.bmp")));
    SavedParams changed = params;
    changed.region.reLeft = std::nextafter(params.region.reLeft, 0.0);
    SetAttribute(moved, PARAMS_EA_NAME, ParamsValue(changed));
    SavedParams read;
    EXPECT_FALSE(LoadDeep(moved, &read, &region));
    EXPECT_EQ(read.region.reLeft, changed.region.reLeft) << "the record's own region";
}

TEST(DeepRecord, ShallowPicturesCarryNoBlock)
{
    TempDir dir;
    ASSERT_EQ(Render("--size=16x12 --limit=100 --centre=-0.5,0 --width=3 c.bmp", dir), 0);
    ASSERT_EQ(Render("--size=16x12 --limit=100 --centre=-0.5,0 --width=3 c.png", dir), 0);
    std::string value;
    EXPECT_FALSE(GetAttribute(dir.File("c.bmp"), "Zentolo.zmDp", &value));
    EXPECT_EQ(ReadFileBytes(dir.File("c.bmp")).size(), 54 + 12 * FileRowBytes(16) + BMP_TRAILER_LEN);
    EXPECT_EQ(ReadFileBytes(dir.File("c.png")).find("zmDp"), std::string::npos);
    for (const char* name : {"c.bmp", "c.png"}) {
        SavedParams params;
        DeepRegion region;
        EXPECT_FALSE(LoadDeep(dir.File(name), &params, &region)) << name;
    }
}

}  // namespace
