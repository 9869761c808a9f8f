/*
 * Decodes BMP files by hand and PNG files through libpng into one layout, tightly packed BGR rows
 * from the top, so that pictures of either kind compare byte for byte. ReadPicturePixels picks the
 * decoder and BoxFilter shrinks its result.
 */
#include "pictures.h"

#include <cstring>
#include <png.h>

#include "tempdir.h"

namespace {

uint32_t Le32(const std::string& b, size_t at)
{
    // Each char goes through uint8_t first, as a signed char of 0x80 or more would otherwise fill
    // the higher bytes with ones.
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

Pixels ReadBmp(const std::string& bytes)
{
    Pixels px;
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        return px;
    const int64_t cx = static_cast<int32_t>(Le32(bytes, 18)), cy = static_cast<int32_t>(Le32(bytes, 22));
    // Rows are padded to four bytes: at cx 3, (72 + 31) / 32 * 4 gives 12 bytes for 9 of pixels.
    const size_t offset = Le32(bytes, 10), cbRow = static_cast<size_t>((24 * cx + 31) / 32 * 4);
    if (cx <= 0 || cy <= 0 || bytes.size() < offset + cbRow * static_cast<size_t>(cy))
        return px;
    px.cx = cx;
    px.cy = cy;
    // BMP rows with a positive height are stored bottom first, hence the walk backwards.
    for (int64_t r = cy - 1; r >= 0; --r) {
        const char* p = bytes.data() + offset + static_cast<size_t>(r) * cbRow;
        px.bgr.insert(px.bgr.end(), p, p + 3 * cx);
    }
    return px;
}

Pixels ReadPng(const std::string& path)
{
    Pixels px;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return px;
    image.format = PNG_FORMAT_BGR;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr))
        return px;
    px.cx = image.width;
    px.cy = image.height;
    px.bgr = std::move(buf);
    return px;
}

}  // namespace

Pixels ReadPicturePixels(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    if (bytes.compare(0, 2, "BM") == 0)
        return ReadBmp(bytes);
    return ReadPng(path);
}

Pixels BoxFilter(const Pixels& in, int ss)
{
    Pixels out;
    out.cx = in.cx / ss;
    out.cy = in.cy / ss;
    const uint32_t n = static_cast<uint32_t>(ss * ss);
    for (int64_t r = 0; r < out.cy; ++r)
        for (int64_t c = 0; c < out.cx; ++c)
            for (int k = 0; k < 3; ++k) {
                uint32_t sum = 0;
                for (int dy = 0; dy < ss; ++dy)
                    for (int dx = 0; dx < ss; ++dx)
                        sum += in.bgr[static_cast<size_t>(3 * ((r * ss + dy) * in.cx + c * ss + dx) + k)];
                // Adding n / 2 rounds: with ss 2, a sum of 10 gives (10 + 2) / 4 = 3 for an
                // average of 2.5.
                out.bgr.push_back(static_cast<uint8_t>((sum + n / 2) / n));
            }
    return out;
}
