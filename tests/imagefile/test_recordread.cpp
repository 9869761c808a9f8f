// The blocks of a later version's record as the reader hands them to the
// program: from the attribute first, else from a BMP's blocks before its
// trailer or a PNG's chunks, each with its CRC checked; a damaged or
// absent block is none and never changes whether the picture loads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "craft.h"
#include "imagefile/imagefile.h"
#include "imagefile/streamwrite.h"
#include "support/tempdir.h"

namespace {

constexpr RecordTag DEEP_TAG{'z', 'm', 'D', 'p'};
constexpr RecordTag OTHER_TAG{'z', 'm', 'X', 'y'};

// The block the reader gives for `tag`, or "(none)".
std::string BlockOf(const ImageReader& reader, RecordTag tag)
{
    const FoundBlock* pBlock = FindImageBlock(reader, tag);
    return pBlock ? std::string(pBlock->data.begin(), pBlock->data.end()) : "(none)";
}

struct BmpBlockCase {
    const char* name;
    std::string between;    // the bytes between the last row and the trailer
    bool fTrailer;          // whether the file ends in its trailer
    const char* attribute;  // the block's attribute, or null
    std::string expected;   // what the reader gives for zmDp
};

std::string BadCrc(std::string block)
{
    block.back() ^= 0x01;
    return block;
}

TEST(RecordRead, BmpBlocksFromTheAttributeElseBeforeTheTrailer)
{
    const std::string deep = RecordBlockBytes("zmDp", "deep");
    std::string tooLong = RecordBlockBytes("zmDp", "deep");
    PutLE(tooLong, 4, 5 + BMP_TRAILER_LEN, 4);  // runs into the trailer
    const BmpBlockCase table[] = {
        {"in the file only", deep, true, nullptr, "deep"},
        {"the attribute first", deep, true, "from the attribute", "from the attribute"},
        {"the attribute alone", "", true, "from the attribute", "from the attribute"},
        {"behind a block of another tag", RecordBlockBytes("zmXy", "x") + deep, true, nullptr, "deep"},
        {"the first of two", deep + RecordBlockBytes("zmDp", "second"), true, nullptr, "deep"},
        {"an empty attribute is none", deep, true, "", "deep"},
        {"a CRC that fails", BadCrc(deep), true, nullptr, "(none)"},
        {"a CRC that fails, then a good one", BadCrc(deep) + RecordBlockBytes("zmDp", "good"), true, nullptr, "good"},
        {"a length into the trailer", tooLong, true, nullptr, "(none)"},
        {"a length beyond the file", deep.substr(0, 4) + std::string("\xff\xff\xff\x7f", 4), true, nullptr, "(none)"},
        {"not blocks", "not a block at all", true, nullptr, "(none)"},
        {"a head cut short", deep.substr(0, 7), true, nullptr, "(none)"},
        {"without a trailer", deep, false, nullptr, "(none)"},
    };
    for (const BmpBlockCase& c : table) {
        for (const bool fParamsAttribute : {true, false}) {
            if (!c.fTrailer && !fParamsAttribute)
                continue;  // a file without its record at all
            SCOPED_TRACE(std::string(c.name) + (fParamsAttribute ? ", record attribute" : ", trailer's record"));
            TempDir dir;
            const std::string path = dir.File("in.bmp");
            CraftedBmp bmp;
            bmp.after = c.between + (c.fTrailer ? TrailerBytes(SAMPLE_PARAMS) : "");
            bmp.sizeField = -2;
            WriteFileBytes(path, CraftBmp(bmp));
            if (fParamsAttribute)
                SetAttribute(path, PARAMS_EA_NAME, ParamsValue(SAMPLE_PARAMS));
            if (c.attribute)
                SetAttribute(path, "Zentolo.zmDp", c.attribute);
            ImageReader reader;
            ASSERT_EQ(OpenImageFile(path.c_str(), &reader, std::span(&DEEP_TAG, 1)), LOAD_OK);
            EXPECT_EQ(BlockOf(reader, DEEP_TAG), c.expected);
            EXPECT_EQ(BlockOf(reader, OTHER_TAG), "(none)") << "not asked for";
            // The rows still come from their place.
            std::string row(FileRowBytes(bmp.cx), '\0');
            ASSERT_TRUE(ReadImageRow(&reader, reinterpret_cast<BYTE*>(row.data())));
            EXPECT_EQ(row[3], 1);
            CloseImageFile(&reader);
            ASSERT_EQ(OpenImageFile(path.c_str(), &reader), LOAD_OK);
            EXPECT_EQ(BlockOf(reader, DEEP_TAG), "(none)") << "nothing asked for, nothing kept";
            CloseImageFile(&reader);
        }
    }
}

// A 5 by 3 PNG with the blocks as chunks.
std::string WritePng(const TempDir& dir, std::span<const RecordBlock> blocks)
{
    const std::string path = dir.File("in.png");
    StreamWriter* w = nullptr;
    EXPECT_EQ(StreamOpen(path.c_str(), StreamFormat::Png, 5, 3, SAMPLE_PARAMS, nullptr, &w, blocks), SaveOutcome::Saved);
    const std::vector<uint8_t> row(15, 0x40);
    for (int y = 0; y < 3; ++y)
        EXPECT_TRUE(StreamWriteRow(w, row.data()));
    EXPECT_EQ(StreamClose(w, true), SaveOutcome::Saved);
    return path;
}

TEST(RecordRead, PngChunksWithTheirCrcChecked)
{
    const std::string deep = "deep location", other = "another";
    const RecordBlock blocks[] = {
        {{'z', 'm', 'X', 'y'}, reinterpret_cast<const BYTE*>(other.data()), static_cast<ULONG>(other.size())},
        {{'z', 'm', 'D', 'p'}, reinterpret_cast<const BYTE*>(deep.data()), static_cast<ULONG>(deep.size())},
    };
    struct {
        const char* name;
        int flip;  // the byte flipped from the start of zmDp's data; -1 none
        std::string expected;
    } const table[] = {
        {"whole", -1, deep},
        {"a data byte changed", 3, "(none)"},
        {"its CRC changed", static_cast<int>(deep.size()), "(none)"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = WritePng(dir, blocks);
        if (c.flip >= 0) {
            std::string bytes = ReadFileBytes(path);
            const size_t at = bytes.find("zmDp");
            ASSERT_NE(at, std::string::npos);
            bytes[at + 4 + static_cast<size_t>(c.flip)] ^= 0x20;
            WriteFileBytes(path, bytes);
        }
        ImageReader reader;
        const RecordTag both[] = {OTHER_TAG, DEEP_TAG};
        ASSERT_EQ(OpenImageFile(path.c_str(), &reader, both), LOAD_OK);
        EXPECT_EQ(BlockOf(reader, DEEP_TAG), c.expected);
        EXPECT_EQ(BlockOf(reader, OTHER_TAG), other);
        EXPECT_EQ(reader.params.maxIter, SAMPLE_PARAMS.maxIter);
        CloseImageFile(&reader);
    }
}

}  // namespace
