// The reader's checks in their order, each with a small crafted file.
#include <gtest/gtest.h>

#include "craft.h"
#include "imagefile/imagefile.h"
#include "support/tempdir.h"

namespace {

// One row of the table: the file to craft, the attribute to set on it and the answer OpenImageFile
// must give. A row with both an attribute and bytes behind the picture's rows shows which of the
// two decides.
struct ReaderCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique there and made of letters, digits and underscores.
    const char* name;
    CraftedBmp bmp;
    int attrLen;  // -1: no attribute; 48: the sample record; else that many bytes
    LONG expected;
};

// A trailer whose tag and length are right but whose record no longer matches its CRC, so a
// refusal can come from the checksum alone.
std::string BadCrcTrailer()
{
    std::string t = TrailerBytes(SAMPLE_PARAMS);
    // Past the 4 bytes of the tag and the record's four doubles (32 bytes), index 33 of the record
    // is the second byte of the little-endian maxIter, so the flip changes the value by 256. The
    // stored CRC is left as it was.
    t[4 + 33] ^= 0x01;  // one bit of maxIter
    return t;
}

// Starts from the default picture and returns a changed copy, so a table row names just the fields
// that matter to it. The parameter is a plain function pointer, so the lambdas passed here cannot
// capture anything.
CraftedBmp With(void (*change)(CraftedBmp&))
{
    CraftedBmp c;
    change(c);
    return c;
}

class ReaderChecks : public testing::TestWithParam<ReaderCase> {};

// Writes the crafted file, sets the attribute if the row wants one, and compares the answer of
// OpenImageFile. The fixture holds no state; each row gets its own directory, so no file or
// attribute carries over from one row to the next.
TEST_P(ReaderChecks, RefuseOrAcceptInTheirOrder)
{
    const ReaderCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("in.bmp");
    // The file has to exist before an attribute can be set on it, so this step comes first.
    WriteFileBytes(path, CraftBmp(c.bmp));
    // Length 48 stands for the real sample record. The other lengths, 47, 49 and 300, are filled
    // with the letter p, and the table expects them to count as no attribute at all.
    if (c.attrLen == 48)
        SetAttribute(path, PARAMS_EA_NAME, ParamsValue(SAMPLE_PARAMS));
    else if (c.attrLen >= 0)
        SetAttribute(path, PARAMS_EA_NAME, std::string(static_cast<size_t>(c.attrLen), 'p'));
    ImageReader reader;
    EXPECT_EQ(OpenImageFile(path.c_str(), &reader), c.expected) << c.name;
    // An accepted file is left open for reading its rows and must be closed here; a refused one
    // must leave no handle behind for the caller to close.
    if (c.expected == LOAD_OK)
        CloseImageFile(&reader);
    else
        EXPECT_EQ(reader.hf, 0u) << "a refused file stays closed";
}

// The default file is 78 bytes: 14 + 40 of headers and two rows of 12. Header lengths 16 to 68
// bound what is accepted, with 15 and 69 as the nearest refusals. Where two things are wrong the
// answer shows the order of the checks: eight bits gives LOAD_NOT_RGB with the attribute but
// LOAD_NO_PARAMS without it, even with a trailer. With a row missing, the file is 122 bytes and
// its trailer starts at 66, inside the place of the second row, so it is not taken as one. Huge
// pictures write no rows, which keeps their files small.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderChecks,
    testing::Values(
        ReaderCase{"good", CraftedBmp{}, 48, LOAD_OK},
        ReaderCase{"noAttributeOnAGoodBmp", CraftedBmp{}, -1, LOAD_NO_PARAMS},
        ReaderCase{"attribute47", CraftedBmp{}, 47, LOAD_NO_PARAMS},
        ReaderCase{"attribute49", CraftedBmp{}, 49, LOAD_NO_PARAMS},
        ReaderCase{"attributeTooLongForTheAnswer", CraftedBmp{}, 300, LOAD_NO_PARAMS},
        ReaderCase{"bitmapArrayIsNotBmp", With([](CraftedBmp& c) { c.signature = "BA"; }), 48, LOAD_NOT_BMP},
        ReaderCase{"noBmpAtAllButTheAttribute", With([](CraftedBmp& c) { c.signature = "GI"; }), 48, LOAD_NOT_BMP},
        ReaderCase{"eightBits", With([](CraftedBmp& c) { c.bits = 8; }), 48, LOAD_NOT_RGB},
        ReaderCase{"thirtyTwoBits", With([](CraftedBmp& c) { c.bits = 32; }), 48, LOAD_NOT_RGB},
        ReaderCase{"twoPlanes", With([](CraftedBmp& c) { c.planes = 2; }), 48, LOAD_NOT_RGB},
        ReaderCase{"oldTwelveByteHeader", With([](CraftedBmp& c) { c.cbFix = 12; }), 48, LOAD_BAD_HEADER},
        ReaderCase{"v5HeaderIsLongerThanTheStore", With([](CraftedBmp& c) { c.cbFix = 124; }), 48, LOAD_BAD_HEADER},
        ReaderCase{"zeroHeaderLength", With([](CraftedBmp& c) { c.cbFix = 0; }), 48, LOAD_BAD_HEADER},
        ReaderCase{"sixtyFourByteHeader", With([](CraftedBmp& c) { c.cbFix = 64; }), 48, LOAD_OK},
        ReaderCase{"headerFillsTheStore", With([](CraftedBmp& c) { c.cbFix = 68; }), 48, LOAD_OK},
        ReaderCase{"headerOneByteLongerThanTheStore", With([](CraftedBmp& c) { c.cbFix = 69; }), 48, LOAD_BAD_HEADER},
        ReaderCase{"headerOneByteShorterThanItsFields", With([](CraftedBmp& c) { c.cbFix = 15; }), 48,
                   LOAD_BAD_HEADER},
        ReaderCase{"zeroWidth", With([](CraftedBmp& c) { c.cx = 0; }), 48, LOAD_BAD_SIZE},
        ReaderCase{"negativeWidth", With([](CraftedBmp& c) { c.cx = -5; c.rowsToWrite = 0; }), 48, LOAD_BAD_SIZE},
        ReaderCase{"topDownHeight", With([](CraftedBmp& c) { c.cy = -2; }), 48, LOAD_BAD_SIZE},
        ReaderCase{"widerThanSixteenBits", With([](CraftedBmp& c) { c.cx = 70000; c.cy = 1; c.rowsToWrite = 0; }),
                   48, LOAD_BAD_SIZE},
        ReaderCase{"tooManyPixelsToHold", With([](CraftedBmp& c) { c.cx = 60000; c.cy = 60000; c.rowsToWrite = 0; }),
                   48, LOAD_BAD_SIZE},
        ReaderCase{"rowsMissing", With([](CraftedBmp& c) { c.rowsToWrite = 1; }), 48, LOAD_TRUNCATED},
        ReaderCase{"offsetFieldIgnored", With([](CraftedBmp& c) { c.offBits = 1078; }), 48, LOAD_OK},
        // Without the attribute the trailer behind the rows gives the
        // parameters; the attribute, where there is one, wins.
        ReaderCase{"trailerWithoutAttribute", With([](CraftedBmp& c) { c.after = TrailerBytes(SAMPLE_PARAMS); }), -1,
                   LOAD_OK},
        ReaderCase{"trailerBehindASixtyFourByteHeader",
                   With([](CraftedBmp& c) { c.cbFix = 64; c.after = TrailerBytes(SAMPLE_PARAMS); }), -1, LOAD_OK},
        ReaderCase{"trailerWithABadCrc", With([](CraftedBmp& c) { c.after = BadCrcTrailer(); }), -1, LOAD_BAD_PARAMS},
        ReaderCase{"trailerOneByteShort",
                   With([](CraftedBmp& c) { c.after = TrailerBytes(SAMPLE_PARAMS).substr(0, BMP_TRAILER_LEN - 1); }),
                   -1, LOAD_BAD_PARAMS},
        ReaderCase{"trailerOneByteLong", With([](CraftedBmp& c) { c.after = TrailerBytes(SAMPLE_PARAMS) + "x"; }), -1,
                   LOAD_BAD_PARAMS},
        ReaderCase{"tagOnly", With([](CraftedBmp& c) { c.after = "ZNTL"; }), -1, LOAD_BAD_PARAMS},
        ReaderCase{"untaggedBytesBehindTheRows", With([](CraftedBmp& c) { c.after = std::string(56, 'j'); }), -1,
                   LOAD_NO_PARAMS},
        ReaderCase{"trailerOfAnEightBitBmp", With([](CraftedBmp& c) { c.bits = 8; c.after = TrailerBytes(SAMPLE_PARAMS); }),
                   -1, LOAD_NO_PARAMS},
        ReaderCase{"trailerWhereARowIsMissing",
                   With([](CraftedBmp& c) { c.rowsToWrite = 1; c.after = TrailerBytes(SAMPLE_PARAMS); }), -1,
                   LOAD_NO_PARAMS},
        ReaderCase{"attributeWinsOverABadTrailer", With([](CraftedBmp& c) { c.after = BadCrcTrailer(); }), 48,
                   LOAD_OK},
        // The program's file-size field counts the trailer: where it says
        // one is there and none is (a file killed before its last bytes,
        // whose reserved size reads as zeros), the file is damaged, with
        // the attribute or without.
        ReaderCase{"announcedTrailerAsWritten",
                   With([](CraftedBmp& c) { c.after = TrailerBytes(SAMPLE_PARAMS); c.sizeField = -2; }), -1, LOAD_OK},
        ReaderCase{"announcedTrailerAsWrittenBesideTheAttribute",
                   With([](CraftedBmp& c) { c.after = TrailerBytes(SAMPLE_PARAMS); c.sizeField = -2; }), 48, LOAD_OK},
        ReaderCase{"announcedTrailerZeroed",
                   With([](CraftedBmp& c) { c.after = std::string(BMP_TRAILER_LEN, '\0'); c.sizeField = -2; }), 48,
                   LOAD_DAMAGED},
        ReaderCase{"announcedTrailerZeroedWithoutTheAttribute",
                   With([](CraftedBmp& c) { c.after = std::string(BMP_TRAILER_LEN, '\0'); c.sizeField = -2; }), -1,
                   LOAD_DAMAGED},
        ReaderCase{"announcedTrailerMissing",
                   With([](CraftedBmp& c) { c.sizeField = 54 + 2 * 12 + BMP_TRAILER_LEN; }), 48, LOAD_DAMAGED},
        ReaderCase{"announcedTrailerCutShort",
                   With([](CraftedBmp& c) {
                       // With 55 of the trailer's 56 bytes the file is 133 bytes long while its
                       // size field says 134. The same bytes without that announcement give
                       // LOAD_BAD_PARAMS; the announced size turns the answer into LOAD_DAMAGED.
                       c.after = TrailerBytes(SAMPLE_PARAMS).substr(0, BMP_TRAILER_LEN - 1);
                       c.sizeField = 54 + 2 * 12 + BMP_TRAILER_LEN;
                   }),
                   -1, LOAD_DAMAGED},
        ReaderCase{"announcedBlocksAndTrailerMissing",
                   With([](CraftedBmp& c) {
                       // Must be set before the size field, which is worked out from the length of
                       // these bytes. The file then ends after the block, 56 bytes before the size
                       // it announces, and the valid attribute does not save it.
                       c.after = RecordBlockBytes("zmDp", "deep");
                       c.sizeField = 54 + 2 * 12 + static_cast<long>(c.after.size() + BMP_TRAILER_LEN);
                   }),
                   48, LOAD_DAMAGED},
        // A later version's blocks lie between the last row and the
        // trailer, which stays the file's last 56 bytes; this reader skips
        // them unread, whatever they hold, and still refuses a trailer
        // that is damaged itself.
        ReaderCase{"blocksOfALaterVersionBeforeTheTrailer",
                   With([](CraftedBmp& c) {
                       // One block longer than the trailer and one with no data at all, so neither
                       // a large nor an empty block may disturb finding the trailer at the end of
                       // the file.
                       c.after = RecordBlockBytes("zmDp", std::string(300, 'd')) + RecordBlockBytes("zmXy", "") +
                                 TrailerBytes(SAMPLE_PARAMS);
                       c.sizeField = -2;
                   }),
                   -1, LOAD_OK},
        ReaderCase{"anyBytesBeforeTheTrailer",
                   With([](CraftedBmp& c) { c.after = "not a block" + TrailerBytes(SAMPLE_PARAMS); }), -1, LOAD_OK},
        ReaderCase{"blocksBeforeATrailerWithABadCrc",
                   With([](CraftedBmp& c) { c.after = RecordBlockBytes("zmDp", "deep") + BadCrcTrailer(); }), -1,
                   LOAD_BAD_PARAMS},
        ReaderCase{"blocksWithoutATrailer",
                   With([](CraftedBmp& c) { c.after = RecordBlockBytes("zmDp", std::string(60, 'd')); }), -1,
                   LOAD_NO_PARAMS}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

// A name that does not exist and a directory get the same answer, so a caller cannot tell the two
// apart by it. Nothing was opened, so there is nothing to close.
TEST(Reader, MissingFileCannotBeOpened)
{
    TempDir dir;
    ImageReader reader;
    EXPECT_EQ(OpenImageFile(dir.File("absent.bmp").c_str(), &reader), LOAD_CANT_OPEN);
    EXPECT_EQ(OpenImageFile(dir.Path().c_str(), &reader), LOAD_CANT_OPEN) << "a directory";
}

TEST(Reader, FilesShorterThanTheirHeadersAreRefused)
{
    // Cuts of the 78-byte default file. With 0 or 1 bytes the signature is incomplete, so it is no
    // BMP; from 2 bytes on the signature is whole and the file counts as cut short. 16 ends inside
    // the information header's length field, 30 inside its other fields, and 54 just before the
    // first row.
    struct {
        size_t keep;
        LONG expected;
    } const cases[] = {{0, LOAD_NOT_BMP}, {1, LOAD_NOT_BMP}, {2, LOAD_TRUNCATED}, {16, LOAD_TRUNCATED},
                       {30, LOAD_TRUNCATED}, {54, LOAD_TRUNCATED}};
    const std::string whole = CraftBmp(CraftedBmp{});
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("cut.bmp");
        WriteFileBytes(path, whole.substr(0, c.keep));
        // The parameters are present in every case, so a refusal cannot be put down to a missing
        // record.
        SetAttribute(path, PARAMS_EA_NAME, ParamsValue(SAMPLE_PARAMS));
        ImageReader reader;
        EXPECT_EQ(OpenImageFile(path.c_str(), &reader), c.expected) << c.keep << " bytes";
    }
}

// Rows start at 14 + the header length, whatever the offset field says; the
// record comes back as stored.
TEST(Reader, RowsFollowTheInformationHeaderAndParamsComeBackAsStored)
{
    // The same from the attribute and from the trailer, which the reader
    // looks at behind the rows and then goes back from.
    const SavedParams other{-1.5, 0.5, 0.9, -0.8, 250, 2, 77, 13};
    // Both loops share the one body, which makes eight runs. 16 and 68 are the shortest and
    // longest header lengths the table above accepts.
    for (bool fTrailer : {false, true})
    for (ULONG cbFix : {40u, 64u, 16u, 68u}) {
        TempDir dir;
        const std::string path = dir.File("rows.bmp");
        CraftedBmp c;
        c.cbFix = cbFix;
        c.cx = 5;
        c.cy = 3;
        // The rows start at 54, 78, 30 or 82 for the four header lengths. 999 is none of these and
        // lies beyond the end of the file, so a reader that followed the field would find no rows.
        c.offBits = 999;
        // The record comes from one source at a time: with the trailer no attribute is set, since
        // the attribute would win and the trailer's values would go untested.
        if (fTrailer)
            c.after = TrailerBytes(other);
        WriteFileBytes(path, CraftBmp(c));
        if (!fTrailer)
            SetAttribute(path, PARAMS_EA_NAME, ParamsValue(SAMPLE_PARAMS));
        const SavedParams& expected = fTrailer ? other : SAMPLE_PARAMS;
        ImageReader reader;
        // An assertion that ends the test, because the checks below read from the opened file.
        ASSERT_EQ(OpenImageFile(path.c_str(), &reader), LOAD_OK) << cbFix;
        EXPECT_EQ(reader.cx, 5);
        EXPECT_EQ(reader.cy, 3);
        EXPECT_EQ(reader.params.maxIter, expected.maxIter);
        EXPECT_EQ(reader.params.region.reLeft, expected.region.reLeft);
        EXPECT_EQ(reader.params.region.imBottom, expected.region.imBottom);
        EXPECT_EQ(reader.params.colorChange, expected.colorChange);
        // Room for one stored row: 5 pixels of 3 bytes are 15, padded to 16. A wider picture would
        // need a larger buffer.
        BYTE row[16];
        // Rows are checked in the order the file stores them. A pixel holds its column in blue,
        // its row in green and 0x33 in red, so a start that is off by even a few bytes shows in
        // the first row. A failure text such as true64 means the trailer run with the 64-byte
        // header.
        for (LONG y = 0; y < 3; ++y) {
            ASSERT_TRUE(ReadImageRow(&reader, row));
            EXPECT_EQ(row[0], 0) << fTrailer << cbFix;
            EXPECT_EQ(row[1], y);
            // The fifth and last pixel starts at byte 12, and its red is byte 14; byte 15 is
            // padding and is not compared.
            EXPECT_EQ(row[3 * 4], 4);
            EXPECT_EQ(row[3 * 4 + 2], 0x33);
        }
        // Checked just where the rows end the file. With a trailer 56 more bytes follow them,
        // enough to fill a row of 16, so the end of the file would not stop a fourth read.
        if (!fTrailer) {
            EXPECT_FALSE(ReadImageRow(&reader, row)) << "no fourth row";
        }
        // Closed within each run, before the directory that holds the file goes out of scope.
        CloseImageFile(&reader);
    }
}

}  // namespace
