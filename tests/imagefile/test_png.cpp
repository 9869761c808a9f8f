// PNG pictures as the streaming writer makes them, read back through the
// reader's checks: the parameter chunk, the row format, damage anywhere.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "craft.h"
#include "imagefile/imagefile.h"
#include "imagefile/streamwrite.h"
#include "support/tempdir.h"

namespace {

// Seven pixels take 21 bytes, so a row from the reader ends in 3 padding bytes for the test to
// look at.
constexpr LONG CX = 7, CY = 5;

// Pixel (x, y from the top) is blue x, green y, red 0x33.
std::string WritePng(const std::string& path)
{
    StreamWriter* w = nullptr;
    EXPECT_EQ(StreamOpen(path.c_str(), StreamFormat::Png, CX, CY, SAMPLE_PARAMS, nullptr, &w), SaveOutcome::Saved);
    std::vector<uint8_t> row(3 * CX);
    for (LONG y = 0; y < CY; ++y) {
        for (LONG x = 0; x < CX; ++x) {
            row[3 * x] = static_cast<uint8_t>(x);
            row[3 * x + 1] = static_cast<uint8_t>(y);
            row[3 * x + 2] = 0x33;
        }
        EXPECT_TRUE(StreamWriteRow(w, row.data()));
    }
    EXPECT_EQ(StreamClose(w, true), SaveOutcome::Saved);
    return ReadFileBytes(path);
}

uint32_t GetBE(const std::string& s, size_t at)
{
    // Each char goes through uint8_t first: where char is signed, a byte such as 0x80 would
    // otherwise widen to 0xFFFFFF80 and overwrite the higher bytes with ones.
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

void PutBE(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// The offset of the chunk's length field, or npos.
size_t FindChunk(const std::string& png, const char* type)
{
    // Behind the 8-byte signature each chunk has 4 bytes of length, 4 of type, its data and 4 of
    // checksum, hence the step of 12 plus the length: IHDR at 8 with 13 data bytes puts the next
    // chunk at 33. The bound keeps the length and type that are read inside the string.
    for (size_t at = 8; at + 8 <= png.size(); at += 12 + GetBE(png, at))
        if (png.compare(at + 4, 4, type) == 0)
            return at;
    return std::string::npos;
}

// The checksum covers the type and the data but not the length field, and lies right behind the
// data. Its place is worked out from the length field, so that must be correct before the call.
void FixCrc(std::string& png, size_t at)
{
    const uint32_t len = GetBE(png, at);
    PutBE(png, at + 8 + len,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), len + 4)));
}

// In the IHDR data, byte 8 is the bit depth, 9 the colour type and 12 the interlace method. The
// checksum is renewed so that the value itself, not a damaged chunk, is what gets the file
// refused.
void SetIhdrByte(std::string& png, size_t offsetInData, char value)
{
    const size_t at = FindChunk(png, "IHDR");
    png[at + 8 + offsetInData] = value;
    FixCrc(png, at);
}

// Inserts a chunk of the type with data before the chunk at `at`.
void InsertChunk(std::string& png, size_t at, const char* type, const std::string& data)
{
    std::string chunk(4, '\0');
    PutBE(chunk, 0, static_cast<uint32_t>(data.size()));
    chunk += std::string(type, 4) + data + std::string(4, '\0');
    png.insert(at, chunk);
    FixCrc(png, at);
}

struct PngCase {
    const char* name;
    void (*damage)(std::string&);
    bool fAttribute;
    LONG expected;
};

class PngChecks : public testing::TestWithParam<PngCase> {};

TEST_P(PngChecks, ReadOrRefused)
{
    const PngCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("in.png");
    std::string png = WritePng(path);
    // The damage functions use the result of FindChunk unchecked: npos + 8 + 33 would wrap to 40
    // and change a byte of some other chunk.
    ASSERT_NE(FindChunk(png, "zmPr"), std::string::npos) << "the writer's chunk";
    if (c.damage)
        c.damage(png);
    WriteFileBytes(path, png);
    if (c.fAttribute)
        SetAttribute(path, PARAMS_EA_NAME, ParamsValue(SAMPLE_PARAMS));
    ImageReader reader;
    ASSERT_EQ(OpenImageFile(path.c_str(), &reader), c.expected) << c.name;
    if (c.expected != LOAD_OK) {
        EXPECT_EQ(reader.hf, 0u) << "a refused file stays closed";
        return;
    }
    EXPECT_EQ(reader.cx, CX);
    EXPECT_EQ(reader.cy, CY);
    EXPECT_TRUE(reader.fTopFirst);
    // Comparing the packed records covers all 48 bytes at once, the doubles bit for bit.
    EXPECT_EQ(ParamsValue(reader.params), ParamsValue(SAMPLE_PARAMS));
    // The fill of 0x55 makes padding that the reader leaves unwritten differ from the expected
    // zeros.
    std::string row(FileRowBytes(CX), '\x55');
    for (LONG y = 0; y < CY; ++y) {
        ASSERT_TRUE(ReadImageRow(&reader, reinterpret_cast<BYTE*>(row.data())));
        std::string expected(FileRowBytes(CX), '\0');
        for (LONG x = 0; x < CX; ++x) {
            expected[3 * x] = static_cast<char>(x);
            expected[3 * x + 1] = static_cast<char>(y);
            expected[3 * x + 2] = 0x33;
        }
        EXPECT_EQ(row, expected) << "row " << y << ": blue, green, red and zero padding";
    }
    CloseImageFile(&reader);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngChecks,
    testing::Values(
        PngCase{"asWritten", nullptr, false, LOAD_OK},
        PngCase{"attributeBesideTheChunk", nullptr, true, LOAD_OK},
        PngCase{"chunkWithABadCrc",
                [](std::string& p) { p[FindChunk(p, "zmPr") + 8 + 33] ^= 1; }, false, LOAD_BAD_PARAMS},
        PngCase{"chunkOneByteShort",
                [](std::string& p) {
                    const size_t at = FindChunk(p, "zmPr");
                    p.erase(at + 8 + 47, 1);
                    PutBE(p, at, 47);
                    FixCrc(p, at);
                },
                false, LOAD_BAD_PARAMS},
        PngCase{"chunkOneByteLong",
                [](std::string& p) {
                    const size_t at = FindChunk(p, "zmPr");
                    p.insert(at + 8 + 48, 1, 'x');
                    PutBE(p, at, 49);
                    FixCrc(p, at);
                },
                false, LOAD_BAD_PARAMS},
        PngCase{"noChunk", [](std::string& p) { const size_t at = FindChunk(p, "zmPr"); p.erase(at, 12 + 48); },
                false, LOAD_NO_PARAMS},
        PngCase{"noChunkButTheAttribute",
                [](std::string& p) { const size_t at = FindChunk(p, "zmPr"); p.erase(at, 12 + 48); }, true, LOAD_OK},
        PngCase{"attributeWinsOverABadChunk",
                [](std::string& p) { p[FindChunk(p, "zmPr") + 8 + 33] ^= 1; }, true, LOAD_OK},
        PngCase{"grey", [](std::string& p) { SetIhdrByte(p, 9, 0); }, false, LOAD_PNG_NOT_RGB8},
        PngCase{"withAlpha", [](std::string& p) { SetIhdrByte(p, 9, 6); }, false, LOAD_PNG_NOT_RGB8},
        PngCase{"sixteenBits", [](std::string& p) { SetIhdrByte(p, 8, 16); }, false, LOAD_PNG_NOT_RGB8},
        PngCase{"interlaced", [](std::string& p) { SetIhdrByte(p, 12, 1); }, false, LOAD_PNG_NOT_RGB8},
        PngCase{"cutInTheRows", [](std::string& p) { p.resize(FindChunk(p, "IDAT") + 8 + 10); }, false,
                LOAD_DAMAGED},
        PngCase{"rowDataDamaged", [](std::string& p) { p[FindChunk(p, "IDAT") + 8 + 5] ^= 0x40; }, false,
                LOAD_DAMAGED},
        PngCase{"notAPngAfterItsFirstByte", [](std::string& p) { p[3] = 'X'; }, false, LOAD_NO_PARAMS},
        // A later version's private chunks, before the record's chunk and
        // behind the rows, one of them empty, are skipped.
        PngCase{"privateChunksOfALaterVersion",
                [](std::string& p) {
                    InsertChunk(p, FindChunk(p, "IEND"), "zmQq", "behind the rows");
                    InsertChunk(p, FindChunk(p, "zmPr"), "zmDp", std::string(70, 'd'));
                    InsertChunk(p, FindChunk(p, "IDAT"), "zmXy", "");
                },
                false, LOAD_OK}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

// The width of a PNG and its first row, blue, green, red, decoded by libpng
// itself with room for any width; 0 when it cannot be read. No object with
// a destructor lives across the long jump.
png_uint_32 DecodeFirstRow(const char* pszPath, uint8_t* pbRow)
{
    FILE* f = std::fopen(pszPath, "rb");
    if (!f)
        return 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_uint_32 width = 0;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_bgr(png);
        png_read_row(png, pbRow, nullptr);
        width = png_get_image_width(png, info);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return width;
}

// Every side a PNG picture may have up to 1048576 is written (libpng's own
// default stops at a million) and decodes to the rows given; the reader
// refuses one no view can hold by its size, not as a damaged file.
TEST(PngSides, TheWidestPicturesAreWrittenWholeAndRefusedByTheirSize)
{
    for (const int64_t cx : {int64_t{1000001}, int64_t{1048576}}) {
        TempDir dir;
        const std::string path = dir.File("wide.png");
        StreamWriter* w = nullptr;
        ASSERT_EQ(StreamOpen(path.c_str(), StreamFormat::Png, cx, 1, SAMPLE_PARAMS, nullptr, &w), SaveOutcome::Saved)
            << cx;
        std::vector<uint8_t> row(3 * cx);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(i % 251);
        ASSERT_TRUE(StreamWriteRow(w, row.data()));
        ASSERT_EQ(StreamClose(w, true), SaveOutcome::Saved) << cx;

        std::vector<uint8_t> got(3 * cx);
        const png_uint_32 width = DecodeFirstRow(path.c_str(), got.data());
        EXPECT_EQ(width, static_cast<png_uint_32>(cx));
        EXPECT_TRUE(got == row) << cx << ": the row as written";

        ImageReader reader;
        EXPECT_EQ(OpenImageFile(path.c_str(), &reader), LOAD_BAD_SIZE) << cx;
    }
}

// The peak of this process's address space in kB.
long VmPeakKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmPeak:", 0) == 0)
            return std::stol(line.substr(7));
    return -1;
}

// A chunk that claims nearly 2 GB in a file of a few hundred bytes is
// refused as damaged without that memory being asked for. A child process
// measures the peak of its own address space around the read.
TEST(PngChunks, AChunkThatClaimsGigabytesIsRefusedWithoutItsMemory)
{
    TempDir dir;
    const std::string path = dir.File("claims.png");
    std::string png = WritePng(path);
    std::string chunk(8, '\0');
    PutBE(chunk, 0, 0x70000000);
    chunk.replace(4, 4, "tEXt");
    chunk += "Zentolo";
    png.insert(FindChunk(png, "zmPr") + 12 + 48, chunk);
    WriteFileBytes(path, png);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const long before = VmPeakKb();
        ImageReader reader;
        const LONG rc = OpenImageFile(path.c_str(), &reader);
        const long grown = VmPeakKb() - before;
        _exit(rc != LOAD_DAMAGED ? 1 : grown > 256 * 1024 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as damaged; 2: the address space grew by more than 256 MB";
}

}  // namespace
