// Pictures below the doubles in the worker's files: a save carries the
// place beside its rounded edges, a load gives it back exactly or, from a
// file without a sound block, the place its doubles name; the result of a
// load never depends on the block.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/deeplocation.h"
#include "imagefile/imagefile.h"
#include "support/tempdir.h"
#include "viewdata/deepplace.h"
#include "worker/deepfile.h"
#include "worker/saveload.h"
#include "worker_fixture.h"

namespace {

constexpr LONG CX = 16, CY = 12;

// A place of 10^-depth wide pixels about a centre with a digit for each
// power of ten down to there; another one 10^-11 to the left.
DeepPlaceRef PlaceAt(int depth, bool fOther = false)
{
    uint32_t seed = 1;
    std::string re = fOther ? "-0.7436438870471587047521915061147" : "-0.7436438870371587047521915061147";
    std::string im = "0.1318259042053119704931320563851";
    for (int i = 0; i < depth; ++i) {
        seed = seed * 1664525u + 1013904223u;
        re += static_cast<char>('0' + (seed >> 24) % 10);
        im += static_cast<char>('0' + (seed >> 16) % 10);
    }
    MpfrValue spacing(53);
    mpfr_set_str(spacing.get(), ("1e-" + std::to_string(depth)).c_str(), 10, MPFR_RNDN);
    auto place = std::make_shared<DeepRegion>();
    EXPECT_TRUE(SetDeepRegion(place.get(), re.c_str(), im.c_str(), FeFromMpfr(spacing.get()), CX, CY));
    return place;
}

bool SamePlace(const DeepPlaceRef& a, const DeepPlaceRef& b)
{
    return (!a && !b) || (a && b && SameDeepRegion(*a, *b));
}

class DeepFiles : public WorkerFixture {
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        ASSERT_EQ(getcwd(m_szOldDir, sizeof m_szOldDir), m_szOldDir);
        ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    }
    void TearDown() override
    {
        // What the window would have released.
        for (const QMSG& q : NullPeekQueue(hmqClient)) {
            if (q.msg == UM_DEEP_PLACE)
                delete static_cast<DeepPlaceRef*>(q.mp1);
            if (q.msg == UM_SAVE_DONE || q.msg == UM_LOAD_DONE)
                std::free(q.mp2);
        }
        EXPECT_EQ(chdir(m_szOldDir), 0);
        WorkerFixture::TearDown();
    }

    // The worker shows the place (or the doubles r for a null one), with a
    // pattern of its own in every row.
    void Show(const DeepPlaceRef& place, const Region& r, BYTE pattern)
    {
        const Region shown = place ? RegionOfPlace(*place) : r;
        StartImage(CX, CY, shown.reLeft, shown.reRight, shown.imBottom, shown.imTop, 250);
        ws.deep = place;
        for (LONG y = 0; y < CY; ++y) {
            std::vector<BYTE> row(RowBytes24(CX));
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<BYTE>(pattern + 7 * y + i);
            const BITMAPINFO2 bmi = Row24Info(CX);
            GpiSetBitmapBits(calc.hpsMem, y, 1, row.data(), &bmi);
        }
    }

    // Loads the file as UM_LOAD does, the window's answer to its size
    // already waiting.
    LONG LoadFile(const std::string& name)
    {
        m_cSeen = NullPeekQueue(hmqClient).size();
        WinPostQueueMsg(ws.hmq, UM_CONTINUE, nullptr, nullptr);
        LoadRequest(&ws, strdup(name.c_str()));
        LONG rc = -1;
        for (const QMSG& q : Since())
            if (q.msg == UM_LOAD_DONE)
                rc = LONGFROMMP(q.mp1);
        return rc;
    }

    // The messages the last load posted to the window.
    std::vector<QMSG> Since() const
    {
        const std::vector<QMSG> all = NullPeekQueue(hmqClient);
        return std::vector<QMSG>(all.begin() + static_cast<std::ptrdiff_t>(m_cSeen), all.end());
    }

    // The places UM_DEEP_PLACE brought the window in the last load, null
    // for a shallow one.
    std::vector<DeepPlaceRef> PostedPlaces() const
    {
        std::vector<DeepPlaceRef> places;
        for (const QMSG& q : Since())
            if (q.msg == UM_DEEP_PLACE)
                places.push_back(q.mp1 ? *static_cast<DeepPlaceRef*>(q.mp1) : nullptr);
        return places;
    }

    TempDir dir;

private:
    char m_szOldDir[4096] = {};
    size_t m_cSeen = 0;
};

TEST_F(DeepFiles, ASaveLoadsBackAtTheSamePlaceThroughTheAttributeOrTheFileAlone)
{
    for (const int depth : {100, 1000}) {
        for (const bool fAttribute : {true, false}) {
            SCOPED_TRACE(std::to_string(depth) + (fAttribute ? " attribute" : " the file alone"));
            const DeepPlaceRef place = PlaceAt(depth);
            Show(place, Region{}, 40);
            std::vector<std::vector<BYTE>> rows;
            for (LONG y = 0; y < CY; ++y)
                rows.push_back(Row(y));
            SaveRequest(&ws);
            std::string name = dir.File("Fract1.bmp");
            std::string value;
            ASSERT_TRUE(GetAttribute(name, "Zentolo.zmDp", &value));
            EXPECT_EQ(value.size(), EncodeDeepLocation(*place).size());
            if (!fAttribute) {
                // A copy that kept no attributes: the block in the file.
                WriteFileBytes(dir.File("copy.bmp"), ReadFileBytes(name));
                std::filesystem::remove(name);
                name = dir.File("copy.bmp");
                ASSERT_FALSE(GetAttribute(name, "Zentolo.zmDp", &value));
            }
            // An older reader: the record alone, the place's edges rounded.
            ImageReader reader;
            ASSERT_EQ(OpenImageFile(name.c_str(), &reader), LOAD_OK);
            EXPECT_TRUE(SameRegion(reader.params.region, RegionOfPlace(*place)));
            CloseImageFile(&reader);

            Show(nullptr, DEFAULT_REGION, 0);
            ASSERT_EQ(LoadFile(name), LOAD_OK);
            ASSERT_TRUE(ws.deep);
            EXPECT_TRUE(SameDeepRegion(*ws.deep, *place));
            EXPECT_EQ(ws.deep->re.Bits(), place->re.Bits());
            EXPECT_TRUE(SameRegion(LoadRegion(calc), RegionOfPlace(*place)));
            EXPECT_TRUE(SameRegion(ws.region, RegionOfPlace(*place)));
            const std::vector<DeepPlaceRef> posted = PostedPlaces();
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_TRUE(SamePlace(posted[0], place));
            EXPECT_EQ(States(), std::vector<BYTE>(CX * CY, PIX_LOADED));
            for (LONG y = 0; y < CY; ++y)
                EXPECT_EQ(Row(y), rows[static_cast<size_t>(y)]) << y;
            std::filesystem::remove(name);
        }
    }
}

TEST_F(DeepFiles, AShallowPictureSavesTodaysFileAndLoadsWithoutAPlace)
{
    // The window hears that the picture has no place, as the load's, so
    // that it takes it whatever it posted meanwhile.
    for (const bool fDeepBefore : {false, true}) {
        SCOPED_TRACE(fDeepBefore);
        Show(nullptr, Region{-0.75, -0.73, 0.115, 0.1}, 9);
        SaveRequest(&ws);
        const std::string name = dir.File("Fract1.bmp");
        std::string value;
        EXPECT_FALSE(GetAttribute(name, "Zentolo.zmDp", &value));
        EXPECT_EQ(ReadFileBytes(name).size(), SavedBmpSize(CX, CY, 0));
        Show(fDeepBefore ? PlaceAt(100) : nullptr, DEFAULT_REGION, 0);
        ASSERT_EQ(LoadFile(name), LOAD_OK);
        EXPECT_FALSE(ws.deep);
        const std::vector<DeepPlaceRef> posted = PostedPlaces();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_FALSE(posted[0]);
        for (const QMSG& q : Since())
            if (q.msg == UM_DEEP_PLACE) {
                EXPECT_EQ(ULONGFROMMP(q.mp2), ws.idPlace | PLACE_OF_LOAD);
            }
        std::filesystem::remove(name);
    }
}

// The load's wait drops what the window sends before it answers the
// picture's size: a place sent meanwhile is released, not leaked.
TEST_F(DeepFiles, APlaceSentWhileALoadWaitsIsReleased)
{
    Show(nullptr, Region{-0.75, -0.73, 0.115, 0.1}, 9);
    SaveRequest(&ws);
    const DeepPlaceRef sent = PlaceAt(100);
    WinPostQueueMsg(ws.hmq, UM_SET_DEEP, new DeepPlaceRef(sent), nullptr);
    ASSERT_EQ(LoadFile(dir.File("Fract1.bmp")), LOAD_OK);
    EXPECT_EQ(sent.use_count(), 1);
    EXPECT_FALSE(ws.deep);
}

// A file's block against its record: what DeepPlaceOfFile makes of it.
struct BlockCase {
    const char* name;
    // The record's region: the block's place's edges, another place's, or
    // the doubles of a shallow view.
    enum { OwnEdges, OtherEdges, Shallow } record;
    enum { Good, NoBlock, OtherVersion, Truncated, OtherSize, DamagedInFile } block;
    bool fAttribute;  // the attribute stays (else a copy of the file alone)
    enum { ItsPlace, PlaceOfRecord, None } expected;
};

const BlockCase BlockCases[] = {
    {"good", BlockCase::OwnEdges, BlockCase::Good, true, BlockCase::ItsPlace},
    {"goodInFile", BlockCase::OwnEdges, BlockCase::Good, false, BlockCase::ItsPlace},
    // A file from before the block: its doubles are too deep for themselves.
    {"beforeTheBlock", BlockCase::OwnEdges, BlockCase::NoBlock, true, BlockCase::PlaceOfRecord},
    {"otherRecord", BlockCase::OtherEdges, BlockCase::Good, true, BlockCase::PlaceOfRecord},
    {"shallowRecord", BlockCase::Shallow, BlockCase::Good, true, BlockCase::None},
    {"otherVersion", BlockCase::OwnEdges, BlockCase::OtherVersion, true, BlockCase::PlaceOfRecord},
    {"truncated", BlockCase::OwnEdges, BlockCase::Truncated, false, BlockCase::PlaceOfRecord},
    {"otherSize", BlockCase::OwnEdges, BlockCase::OtherSize, true, BlockCase::PlaceOfRecord},
    {"damagedInFile", BlockCase::OwnEdges, BlockCase::DamagedInFile, false, BlockCase::PlaceOfRecord},
};

class BrokenBlocks : public DeepFiles, public testing::WithParamInterface<BlockCase> {
protected:
    void LoadAt(const BlockCase& c, int depth);
};

// Where a view of doubles could go (pixels of 10^-15 near 0.74, some ten
// units in the last place) a record alone is the picture of its doubles;
// past that floor (10^-16) the place its doubles name; far below, where its
// edges meet, the record alone names none a view can show.
TEST_P(BrokenBlocks, GiveThePlaceOfTheRecordOrItsRefusal)
{
    for (const int depth : {15, 16, 300}) {
        SCOPED_TRACE(depth);
        LoadAt(GetParam(), depth);
    }
}

void BrokenBlocks::LoadAt(const BlockCase& c, int depth)
{
    const DeepPlaceRef place = PlaceAt(depth);
    const Region record = c.record == BlockCase::OwnEdges     ? RegionOfPlace(*place)
                          : c.record == BlockCase::OtherEdges ? RegionOfPlace(*PlaceAt(depth, true))
                                                              : Region{-0.75, -0.73, 0.115, 0.1};
    Show(nullptr, record, 3);
    std::vector<uint8_t> bytes = EncodeDeepLocation(*place);
    if (c.block == BlockCase::OtherVersion)
        bytes[0] = DEEP_LOCATION_VERSION + 1;
    if (c.block == BlockCase::Truncated)
        bytes.resize(bytes.size() - 1);
    if (c.block == BlockCase::OtherSize) {
        DeepRegion whole = *place;
        whole.cx = 2 * CX;  // a tile's block names the whole picture
        bytes = EncodeDeepLocation(whole);
    }
    const RecordBlock block{{'z', 'm', 'D', 'p'}, bytes.data(), static_cast<ULONG>(bytes.size())};
    const SavedParams params{record, 250, 0, 32, 10};
    std::string name = dir.File("crafted.bmp");
    ASSERT_EQ(SaveImageAs(name.c_str(), calc.hpsMem, CX, CY, params, Replace::Never,
                          std::span<const RecordBlock>(&block, c.block == BlockCase::NoBlock ? 0 : 1)),
              SaveOutcome::Saved);
    if (!c.fAttribute) {
        std::string file = ReadFileBytes(name);
        if (c.block == BlockCase::DamagedInFile) {
            const size_t at = file.find("zmDp");
            ASSERT_NE(at, std::string::npos);
            file[at + 8 + 20] ^= 1;  // inside the spacing: the CRC no longer holds
        }
        name = dir.File("copy.bmp");
        WriteFileBytes(name, file);
    }
    const bool fOfRecord = c.expected == BlockCase::PlaceOfRecord;
    const DeepPlaceRef expected = c.expected == BlockCase::ItsPlace ? place
                                  : fOfRecord && depth == 16        ? DeepPlaceOfRegion(record, CX, CY)
                                                                    : nullptr;
    ASSERT_TRUE(!fOfRecord || depth != 16 || (expected && !SamePlace(expected, place)));
    // The record alone names a picture a view can show, or none.
    const bool fShown = !fOfRecord || depth != 300;

    ImageReader reader;
    ASSERT_EQ(OpenImageFile(name.c_str(), &reader, {&DEEP_BLOCK_TAG, 1}), LOAD_OK);
    EXPECT_TRUE(SamePlace(DeepPlaceOfFile(reader), expected));
    CloseImageFile(&reader);
    // The worker adopts it, with the record's doubles as its region; or,
    // refused, changes nothing.
    const Region before = LoadRegion(calc);
    ASSERT_EQ(LoadFile(name), fShown ? LOAD_OK : LOAD_BAD_LOCATION);
    EXPECT_TRUE(SamePlace(ws.deep, expected));
    EXPECT_TRUE(SameRegion(LoadRegion(calc), !fShown ? before : expected ? RegionOfPlace(*expected) : record));
    const std::vector<DeepPlaceRef> posted = PostedPlaces();
    ASSERT_EQ(posted.size(), fShown ? 1u : 0u);
    if (fShown) {
        EXPECT_TRUE(SamePlace(posted[0], expected));
    }
    std::filesystem::remove(dir.File("crafted.bmp"));
    std::filesystem::remove(dir.File("copy.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenBlocks, testing::ValuesIn(BlockCases),
                         [](const testing::TestParamInfo<BlockCase>& i) { return i.param.name; });

}  // namespace
