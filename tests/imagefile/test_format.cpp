// The bytes of the format: row lengths, the header, the attribute lists.
#include <cstring>

#include <gtest/gtest.h>

#include "imagefile/imageformat.h"

namespace {

TEST(Format, RowLengthsAndFileSizes)
{
    // A row takes three bytes a pixel, rounded up to a multiple of four: 5 pixels need 15 bytes
    // and are stored in 16, 641 need 1923 and are stored in 1924.
    struct {
        LONG cx;
        ULONG row;
    } const cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {320, 960}, {641, 1924}};
    for (const auto& c : cases)
        EXPECT_EQ(FileRowBytes(c.cx), c.row) << "cx " << c.cx;
    // Headers and rows are counted, the trailer is not: 54 + 230400 = 230454, which is 56 less
    // than the size field of the header for the same picture.
    EXPECT_EQ(ImageFileSize(320, 240), 54u + 240u * 960u);
    EXPECT_EQ(ImageFileSize(0, 10), 0u);
    // 65535 pixels make a row of 196608 bytes, and 65535 such rows come to nearly 12.9 thousand
    // million, so the answer is 0, as for a width of zero.
    EXPECT_EQ(ImageFileSize(65535, 65535), 0u) << "larger than 32 bits can describe";
}

TEST(Format, HeaderOfTheDefaultPicture)
{
    BYTE h[BMP_HEADER_LEN];
    BuildBmpHeader(320, 240, h);
    const BYTE expected[BMP_HEADER_LEN] = {
        'B', 'M', 0x6E, 0x84, 0x03, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,     // file header: 230510 bytes with the trailer, rows at 54
        40, 0, 0, 0, 0x40, 0x01, 0, 0, 0xF0, 0, 0, 0, 1, 0, 24, 0,     // 40, 320, 240, planes, bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(0, std::memcmp(h, expected, BMP_HEADER_LEN));
}

TEST(Format, CreateListCarriesTheNameAndTheLittleEndianRecord)
{
    const SavedParams p{-2.2, 0.75, 1.2, -1.2, 100, 2, 32, 10};
    BYTE list[CREATE_EA_LIST_LEN];
    BuildCreateEaList(p, list);
    EXPECT_EQ(list[0], 82);  // cbList
    EXPECT_EQ(list[4] | list[5] | list[6] | list[7], 0) << "the only entry";
    EXPECT_EQ(list[8], 0);   // fEA
    EXPECT_EQ(list[9], 20);  // cbName
    EXPECT_EQ(list[10], 48);
    EXPECT_EQ(list[11], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(list + 12), "Zentolo.Mandelparams");
    // -2.2 as an IEEE double is 0xC00199999999999A.
    const BYTE reLeft[8] = {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0x01, 0xC0};
    // The name starts at 12, and its 20 characters and their zero byte end at 33, where the record
    // begins.
    EXPECT_EQ(0, std::memcmp(list + 33, reLeft, 8));
    // Four doubles fill the first 32 bytes of the record, so the integers follow at 32, 36, 40 and
    // 44.
    EXPECT_EQ(list[33 + 32], 100);  // maxIter
    EXPECT_EQ(list[33 + 36], 2);    // colorMode
    EXPECT_EQ(list[33 + 40], 32);   // seed
    EXPECT_EQ(list[33 + 44], 10);   // colorChange
    const SavedParams back = UnpackSavedParams(list + 33);
    EXPECT_EQ(back.region.reLeft, -2.2);
    EXPECT_EQ(back.region.imBottom, -1.2);
    EXPECT_EQ(back.colorChange, 10);
}

TEST(Format, QueryListNamesTheAttribute)
{
    BYTE list[QUERY_EA_LIST_LEN];
    BuildQueryEaList(list);
    EXPECT_EQ(list[0], 31);
    EXPECT_EQ(list[8], 20);
    // A query entry carries neither flags nor a value length, so its name starts at 9, not at 12.
    EXPECT_STREQ(reinterpret_cast<const char*>(list + 9), "Zentolo.Mandelparams");
}

}  // namespace
