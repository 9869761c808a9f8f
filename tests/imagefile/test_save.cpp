// Saving a bitmap: the bytes on disk, the attribute, and what a failure
// leaves behind (nothing).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "craft.h"
#include "imagefile/imagefile.h"
#include "imagefile/streamwrite.h"
#include "platform/core/writehook.h"
#include "support/tempdir.h"

namespace {

class SaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL sizl{0, 0};
        hps = GpiCreatePS(0, hdc, &sizl, PU_PELS | GPIA_ASSOC);
    }
    void TearDown() override
    {
        HBITMAP hbm = GpiSetBitmap(hps, NULLHANDLE);
        if (hbm != NULLHANDLE)
            GpiDeleteBitmap(hbm);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
    // A bitmap whose pixel (x, y) is (x, y, 0x33), like the crafted files.
    void Pattern(LONG cx, LONG cy)
    {
        const BITMAPINFOHEADER2 bmih = Bitmap24Header(cx, cy);
        GpiSetBitmap(hps, GpiCreateBitmap(hps, &bmih, 0, nullptr, nullptr));
        const BITMAPINFO2 bmi = Row24Info(cx);
        std::string row(FileRowBytes(cx), '\0');
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                row[3 * x] = static_cast<char>(x);
                row[3 * x + 1] = static_cast<char>(y);
                row[3 * x + 2] = 0x33;
            }
            GpiSetBitmapBits(hps, y, 1, reinterpret_cast<const BYTE*>(row.data()), &bmi);
        }
    }
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
};

TEST_F(SaveTest, WritesHeaderRowsWithZeroPaddingAndTheAttribute)
{
    TempDir dir;
    const std::string path = dir.File("Fract1.bmp");
    Pattern(5, 3);
    ASSERT_EQ(SaveImageAs(path.c_str(), hps, 5, 3, SAMPLE_PARAMS), SaveOutcome::Saved);
    CraftedBmp expected;
    expected.cx = 5;
    expected.cy = 3;
    std::string bytes = CraftBmp(expected);
    for (LONG y = 0; y < 3; ++y)  // the writer pads with zeros, the crafted file with 0xEE
        bytes[54 + 16 * y + 15] = 0;
    PutLE(bytes, 2, bytes.size() + BMP_TRAILER_LEN, 4);  // the file size counts the trailer
    bytes += TrailerBytes(SAMPLE_PARAMS);
    EXPECT_EQ(ReadFileBytes(path), bytes);
    std::string value;
    ASSERT_TRUE(GetAttribute(path, PARAMS_EA_NAME, &value));
    EXPECT_EQ(value, ParamsValue(SAMPLE_PARAMS));
}

TEST_F(SaveTest, SavedFileReadsBackWithItsParams)
{
    TempDir dir;
    const std::string path = dir.File("round.bmp");
    Pattern(7, 4);
    ASSERT_EQ(SaveImageAs(path.c_str(), hps, 7, 4, SAMPLE_PARAMS), SaveOutcome::Saved);
    ImageReader reader;
    ASSERT_EQ(OpenImageFile(path.c_str(), &reader), LOAD_OK);
    EXPECT_EQ(reader.cbFix, 40u);
    EXPECT_EQ(reader.params.seed, 7);
    EXPECT_EQ(reader.params.region.imTop, 0.3);
    BYTE row[24];
    ASSERT_TRUE(ReadImageRow(&reader, row));
    ASSERT_TRUE(ReadImageRow(&reader, row));
    EXPECT_EQ(row[3 * 6], 6);
    EXPECT_EQ(row[3 * 6 + 1], 1);
    CloseImageFile(&reader);
}

// A picture of several megabytes goes out in bands: each band's rows, their
// zero padding and the trailer after the last one are those of the copy a
// view's save writes.
TEST_F(SaveTest, ALargePictureIsTheFileOfItsCopiedRows)
{
    TempDir dir;
    const LONG cx = 1301, cy = 1207;  // rows of 3904 bytes, 1 of them padding; several MB in all
    Pattern(cx, cy);
    const std::string path = dir.File("large.bmp");
    ASSERT_EQ(SaveImageAs(path.c_str(), hps, cx, cy, SAMPLE_PARAMS), SaveOutcome::Saved);
    ImageRows rows;
    ASSERT_TRUE(CopyImageRows(hps, cx, cy, &rows));
    HiddenFile image;
    ASSERT_TRUE(WritePendingImage((dir.Path().string() + "/").c_str(), rows, SAMPLE_PARAMS, &image));
    const std::string copied = dir.File("copied.bmp");
    EXPECT_EQ(PublishHiddenFile(&image, copied.c_str(), Replace::Never), SaveOutcome::Saved);
    CloseHiddenFile(&image);
    FreeImageRows(&rows);
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), SavedBmpSize(cx, cy));
    EXPECT_TRUE(bytes == ReadFileBytes(copied)) << "the files differ";
}

// A picture saved while it is drawn: rows handed over a few at a time,
// now and then fewer than before, make the file that a save of the
// finished bitmap makes.
TEST_F(SaveTest, RowsSavedAsTheyComeMakeTheFileOfTheWholeSave)
{
    TempDir dir;
    const LONG cx = 1301, cy = 1207;  // bands of 268 rows
    Pattern(cx, cy);
    const std::string whole = dir.File("whole.bmp"), rows = dir.File("rows.bmp");
    ASSERT_EQ(SaveImageAs(whole.c_str(), hps, cx, cy, SAMPLE_PARAMS), SaveOutcome::Saved);
    BitmapSave save;
    ASSERT_TRUE(BeginBitmapSave(rows.c_str(), cx, cy, SAMPLE_PARAMS, &save));
    for (LONG yEnd : {0, 1, 268, 200, 700, 1206, 5000})
        ASSERT_TRUE(SaveBitmapRows(&save, hps, yEnd)) << yEnd;
    ASSERT_EQ(EndBitmapSave(&save, rows.c_str()), SaveOutcome::Saved);
    EXPECT_TRUE(ReadFileBytes(whole) == ReadFileBytes(rows)) << "the files differ";
}

// The second write after the hook is set meets a file-size limit below it.
int g_cHookedWrites = 0;
void LimitTheFileAtTheSecondWrite(HFILE)
{
    if (++g_cHookedWrites == 2) {
        struct rlimit lim;
        getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
}

// A save given up before its top row, or whose write fails halfway,
// leaves no file, hidden or not, and says so.
TEST_F(SaveTest, ASaveUnfinishedOrFailingHalfwayLeavesNoFile)
{
    const LONG cx = 1301, cy = 1207;
    Pattern(cx, cy);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const bool fFailing : {false, true}) {
        TempDir dir;
        const std::string path = dir.File("part.bmp");
        BitmapSave save;
        ASSERT_TRUE(BeginBitmapSave(path.c_str(), cx, cy, SAMPLE_PARAMS, &save));
        ASSERT_TRUE(SaveBitmapRows(&save, hps, 600));
        if (fFailing) {
            g_cHookedWrites = 0;
            NullSetWriteHook(LimitTheFileAtTheSecondWrite);
            EXPECT_FALSE(SaveBitmapRows(&save, hps, cy));
            NullSetWriteHook(nullptr);
            setrlimit(RLIMIT_FSIZE, &old);
            EXPECT_FALSE(SaveBitmapRows(&save, hps, cy)) << "a failed save stays failed";
        }
        EXPECT_EQ(EndBitmapSave(&save, path.c_str()), SaveOutcome::Failed) << fFailing;
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << fFailing;
    }
    std::signal(SIGXFSZ, oldHandler);
}

// A copy that drops the attribute keeps the trailer: the same picture
// and parameters come back.
TEST_F(SaveTest, APlainCopyLoadsWithItsParams)
{
    const char* const copies[] = {"cp '%s' '%s'", "cat < '%s' > '%s'"};
    for (const char* copy : copies) {
        TempDir dir;
        const std::string path = dir.File("Fract1.bmp"), copied = dir.File("copy.bmp");
        Pattern(7, 4);
        ASSERT_EQ(SaveImageAs(path.c_str(), hps, 7, 4, SAMPLE_PARAMS), SaveOutcome::Saved);
        char command[8192];
        std::snprintf(command, sizeof command, copy, path.c_str(), copied.c_str());
        ASSERT_EQ(std::system(command), 0) << command;
        std::string value;
        ASSERT_FALSE(GetAttribute(copied, PARAMS_EA_NAME, &value)) << copy << " dropped the attribute";
        ImageReader reader;
        ASSERT_EQ(OpenImageFile(copied.c_str(), &reader), LOAD_OK) << copy;
        EXPECT_EQ(ParamsValue(reader.params), ParamsValue(SAMPLE_PARAMS)) << copy;
        BYTE row[24];
        for (LONG y = 0; y < 4; ++y) {
            ASSERT_TRUE(ReadImageRow(&reader, row));
            EXPECT_EQ(row[3 * 6], 6);
            EXPECT_EQ(row[3 * 6 + 1], y) << copy;
        }
        CloseImageFile(&reader);
    }
}

TEST_F(SaveTest, AnExistingNameIsNeverReplaced)
{
    TempDir dir;
    const std::string path = dir.File("Fract1.bmp");
    WriteFileBytes(path, "precious");
    Pattern(2, 2);
    EXPECT_EQ(SaveImageAs(path.c_str(), hps, 2, 2, SAMPLE_PARAMS), SaveOutcome::NameTaken);
    EXPECT_EQ(ReadFileBytes(path), "precious");
}

TEST_F(SaveTest, AFileThatCannotBeCreatedIsAFailureNotATakenName)
{
    TempDir dir;
    Pattern(2, 2);
    EXPECT_EQ(SaveImageAs(dir.File("missing/dir.bmp").c_str(), hps, 2, 2, SAMPLE_PARAMS), SaveOutcome::Failed);
}

// The whole file takes the first free number from where the count starts,
// the last number included; when every one is taken nothing is left.
TEST_F(SaveTest, TheFirstFreeNumberIsTakenUpToTheLast)
{
    struct {
        int nFirst;
        std::vector<int> taken;
        SaveOutcome outcome;
        int nSaved;
    } const cases[] = {
        {1, {1, 3}, SaveOutcome::Saved, 2},
        {INT_MAX - 1, {INT_MAX - 1}, SaveOutcome::Saved, INT_MAX},
        {INT_MAX, {INT_MAX}, SaveOutcome::NameTaken, 0},
    };
    Pattern(2, 2);
    for (const auto& c : cases) {
        TempDir dir;
        for (int n : c.taken)
            WriteFileBytes(dir.File("Fract" + std::to_string(n) + ".bmp"), "taken");
        ImageRows rows;
        ASSERT_TRUE(CopyImageRows(hps, 2, 2, &rows));
        HiddenFile image;
        ASSERT_TRUE(WritePendingImage((dir.Path().string() + "/").c_str(), rows, SAMPLE_PARAMS, &image));
        EXPECT_EQ(PublishHiddenFileNumbered(&image, dir.File("Fract%d.bmp").c_str(), c.nFirst), c.outcome)
            << c.nFirst;
        CloseHiddenFile(&image);
        FreeImageRows(&rows);
        const auto cFiles = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                                              std::filesystem::directory_iterator()));
        EXPECT_EQ(cFiles, c.taken.size() + (c.nSaved != 0 ? 1 : 0)) << c.nFirst << ": no hidden file is left";
        if (c.nSaved != 0) {
            EXPECT_EQ(ReadFileBytes(dir.File("Fract" + std::to_string(c.nSaved) + ".bmp")).size(), 54u + 2 * 8 + BMP_TRAILER_LEN)
                << c.nFirst;
        }
        for (int n : c.taken)
            EXPECT_EQ(ReadFileBytes(dir.File("Fract" + std::to_string(n) + ".bmp")), "taken") << "never replaced";
    }
}

// A file-size limit stands in for a full disk: the save that cannot be
// completed reports failure and leaves no partial file.
TEST_F(SaveTest, ASaveThatCannotBeCompletedLeavesNoFile)
{
    TempDir dir;
    Pattern(100, 100);
    const std::string path = dir.File("full.bmp");
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SaveOutcome outcome = SaveImageAs(path.c_str(), hps, 100, 100, SAMPLE_PARAMS);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(outcome, SaveOutcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nor a hidden one";
}

// The blocks of a later version's record, one of them empty.
const std::string DEEP = "a deep location, version 1";
const RecordBlock BLOCKS[] = {{{'z', 'm', 'D', 'p'}, reinterpret_cast<const BYTE*>(DEEP.data()),
                               static_cast<ULONG>(DEEP.size())},
                              {{'z', 'm', 'X', 'y'}, nullptr, 0}};

// Loads a file and tells whether its record came back; the rows are those
// of Pattern.
void ExpectLoadsWithItsRegion(const std::string& path, LONG cx, LONG cy)
{
    ImageReader reader;
    ASSERT_EQ(OpenImageFile(path.c_str(), &reader), LOAD_OK) << path;
    EXPECT_EQ(ParamsValue(reader.params), ParamsValue(SAMPLE_PARAMS));
    EXPECT_EQ(reader.cx, cx);
    EXPECT_EQ(reader.cy, cy);
    std::string row(FileRowBytes(cx), '\0');
    for (LONG i = 0; i < cy; ++i) {
        ASSERT_TRUE(ReadImageRow(&reader, reinterpret_cast<BYTE*>(row.data())));
        const LONG y = reader.fTopFirst ? cy - 1 - i : i;
        EXPECT_EQ(row[3 * (cx - 1)], static_cast<char>(cx - 1));
        EXPECT_EQ(row[3 * (cx - 1) + 1], static_cast<char>(y));
    }
    CloseImageFile(&reader);
}

// A file with blocks of tags this version does not know, in each of the
// three places (a BMP's attributes, the bytes between its rows and its
// trailer, a PNG's chunks), loads with its region and rows: the BMP also
// as a copy without attributes, whose trailer is then what is read.
TEST_F(SaveTest, BlocksOfALaterVersionAreWrittenInEachPlaceAndSkipped)
{
    const LONG cx = 7, cy = 4;
    Pattern(cx, cy);
    const std::string between = RecordBlockBytes("zmDp", DEEP) + RecordBlockBytes("zmXy", "");
    for (const char* name : {"saved.bmp", "streamed.bmp", "streamed.png"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.File(name);
        const bool fPng = FormatOfName(path) == StreamFormat::Png;
        if (std::string(name) == "saved.bmp") {
            ASSERT_EQ(SaveImageAs(path.c_str(), hps, cx, cy, SAMPLE_PARAMS, Replace::Never, BLOCKS), SaveOutcome::Saved);
        } else {
            StreamWriter* w = nullptr;
            ASSERT_EQ(StreamOpen(path.c_str(), FormatOfName(path), cx, cy, SAMPLE_PARAMS, nullptr, &w, BLOCKS),
                      SaveOutcome::Saved);
            std::vector<uint8_t> row(3 * cx);
            for (LONG i = 0; i < cy; ++i) {
                const LONG y = StreamTopFirst(w) ? cy - 1 - i : i;
                for (LONG x = 0; x < cx; ++x) {
                    row[3 * x] = static_cast<uint8_t>(x);
                    row[3 * x + 1] = static_cast<uint8_t>(y);
                    row[3 * x + 2] = 0x33;
                }
                ASSERT_TRUE(StreamWriteRow(w, row.data()));
            }
            ASSERT_EQ(StreamClose(w, true), SaveOutcome::Saved);
        }
        const std::string bytes = ReadFileBytes(path);
        if (fPng) {
            EXPECT_NE(bytes.find(std::string("\0\0\0\0zmXy", 8)), std::string::npos) << "the empty block's chunk";
            const size_t at = bytes.find("zmDp");
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(bytes.substr(at + 4, DEEP.size()), DEEP);
            ExpectLoadsWithItsRegion(path, cx, cy);
            continue;
        }
        // Rows, the blocks, the trailer; the size field counts them all.
        const size_t cbRows = BMP_HEADER_LEN + cy * FileRowBytes(cx);
        ASSERT_EQ(bytes.size(), cbRows + between.size() + BMP_TRAILER_LEN);
        EXPECT_EQ(bytes.substr(cbRows, between.size()), between);
        EXPECT_EQ(bytes.substr(cbRows + between.size()), TrailerBytes(SAMPLE_PARAMS));
        EXPECT_EQ(static_cast<uint8_t>(bytes[2]) | static_cast<uint8_t>(bytes[3]) << 8, static_cast<int>(bytes.size()));
        std::string value;
        ASSERT_TRUE(GetAttribute(path, "Zentolo.zmDp", &value));
        EXPECT_EQ(value, DEEP);
        ASSERT_TRUE(GetAttribute(path, "Zentolo.zmXy", &value));
        EXPECT_EQ(value, "");
        ASSERT_TRUE(GetAttribute(path, PARAMS_EA_NAME, &value));
        EXPECT_EQ(value, ParamsValue(SAMPLE_PARAMS));
        ExpectLoadsWithItsRegion(path, cx, cy);
        const std::string copied = dir.File("copy.bmp");
        WriteFileBytes(copied, bytes);
        ASSERT_FALSE(GetAttribute(copied, PARAMS_EA_NAME, &value));
        ExpectLoadsWithItsRegion(copied, cx, cy);
    }
}

// A block that a PNG could not name as a private, ancillary chunk, that
// takes today's names, or that no attribute can hold, is refused before
// any file is made.
TEST_F(SaveTest, BlocksThatCannotBeWrittenEverywhereAreRefused)
{
    Pattern(2, 2);
    const std::string big(RECORD_BLOCK_MAX + 1, 'b');
    const RecordBlock cases[] = {
        {{'Z', 'N', 'T', 'L'}, nullptr, 0},                                                     // the trailer's tag
        {{'z', 'm', 'P', 'r'}, nullptr, 0},                                                     // the record's chunk
        {{'Z', 'm', 'D', 'p'}, nullptr, 0},                                                     // a critical chunk
        {{'z', 'M', 'D', 'p'}, nullptr, 0},                                                     // a public one
        {{'z', 'm', 'd', 'p'}, nullptr, 0},                                                     // the reserved bit
        {{'z', 'm', '1', 'p'}, nullptr, 0},                                                     // not a letter
        {{'z', 'm', 'D', 'p'}, reinterpret_cast<const BYTE*>(big.data()), RECORD_BLOCK_MAX + 1},  // too long
    };
    for (const RecordBlock& block : cases) {
        SCOPED_TRACE(std::string(block.tag, 4) + " " + std::to_string(block.cbData));
        TempDir dir;
        const std::span<const RecordBlock> blocks(&block, 1);
        EXPECT_EQ(SaveImageAs(dir.File("a.bmp").c_str(), hps, 2, 2, SAMPLE_PARAMS, Replace::Never, blocks),
                  SaveOutcome::Failed);
        for (const char* name : {"b.bmp", "c.png"}) {
            StreamWriter* w = nullptr;
            EXPECT_EQ(StreamOpen(dir.File(name).c_str(), FormatOfName(name), 2, 2, SAMPLE_PARAMS, nullptr, &w, blocks),
                      SaveOutcome::Failed)
                << name;
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
}

}  // namespace

// ext4 keeps all of a file's attributes in one block of 4 KB: a block
// beyond what the file system holds as an attribute goes into the file
// alone, and the save and the load go on as for any other.
TEST_F(SaveTest, ABlockTooLargeForAnAttributeStaysInTheFile)
{
    const LONG cx = 3, cy = 2;
    Pattern(cx, cy);
    struct statfs fs;
    TempDir probe;
    ASSERT_EQ(statfs(probe.Path().c_str(), &fs), 0);
    const bool fExt4 = fs.f_type == 0xEF53;
    // Beside the 48-byte record ext4 took 4032 bytes here, 4000 with room.
    for (const size_t cb : {size_t{4000}, size_t{5000}, size_t{RECORD_BLOCK_MAX}}) {
        const std::string data(cb, 'd');
        const RecordBlock block{{'z', 'm', 'D', 'p'}, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<ULONG>(cb)};
        for (const char* name : {"saved.bmp", "streamed.bmp"}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(cb));
            TempDir dir;
            const std::string path = dir.File(name);
            if (std::string(name) == "saved.bmp") {
                ASSERT_EQ(SaveImageAs(path.c_str(), hps, cx, cy, SAMPLE_PARAMS, Replace::Never, {&block, 1}),
                          SaveOutcome::Saved);
            } else {
                StreamWriter* w = nullptr;
                ASSERT_EQ(StreamOpen(path.c_str(), StreamFormat::Bmp, cx, cy, SAMPLE_PARAMS, nullptr, &w, {&block, 1}),
                          SaveOutcome::Saved);
                const std::vector<uint8_t> row(3 * cx, 0);
                for (LONG y = 0; y < cy; ++y)
                    ASSERT_TRUE(StreamWriteRow(w, row.data()));
                ASSERT_EQ(StreamClose(w, true), SaveOutcome::Saved);
            }
            std::string value;
            ASSERT_TRUE(GetAttribute(path, PARAMS_EA_NAME, &value)) << "the record's attribute stays";
            EXPECT_EQ(value, ParamsValue(SAMPLE_PARAMS));
            const bool fAttribute = GetAttribute(path, "Zentolo.zmDp", &value);
            if (fAttribute) {
                EXPECT_EQ(value, data);
            }
            if (fExt4) {
                EXPECT_EQ(fAttribute, cb <= 4000);
            }
            const RecordTag tag{'z', 'm', 'D', 'p'};
            ImageReader reader;
            ASSERT_EQ(OpenImageFile(path.c_str(), &reader, {&tag, 1}), LOAD_OK);
            const FoundBlock* pFound = FindImageBlock(reader, tag);
            ASSERT_NE(pFound, nullptr);
            EXPECT_EQ(std::string(pFound->data.begin(), pFound->data.end()), data);
            CloseImageFile(&reader);
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
                names.push_back(e.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{name}) << "no hidden file left";
        }
    }
}
