// Other programs' decoders read the files as pictures: the trailer behind
// a BMP's rows and the PNG's private chunk change nothing they show. Qt's
// decoder here, ImageMagick's when its convert is installed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "craft.h"
#include "imagefile/imagefile.h"
#include "imagefile/streamwrite.h"
#include "support/tempdir.h"

namespace {

constexpr LONG CX = 13, CY = 6;  // rows with padding

// Pixel (x, y from the top): red x * 19, green y * 41, blue 0x5A.
void Write(const std::string& path, StreamFormat format)
{
    StreamWriter* w = nullptr;
    ASSERT_EQ(StreamOpen(path.c_str(), format, CX, CY, SAMPLE_PARAMS, nullptr, &w), SaveOutcome::Saved);
    std::vector<uint8_t> row(3 * CX);
    for (LONG i = 0; i < CY; ++i) {
        const LONG y = StreamTopFirst(w) ? i : CY - 1 - i;
        for (LONG x = 0; x < CX; ++x) {
            row[3 * x] = 0x5A;
            row[3 * x + 1] = static_cast<uint8_t>(y * 41);
            row[3 * x + 2] = static_cast<uint8_t>(x * 19);
        }
        ASSERT_TRUE(StreamWriteRow(w, row.data()));
    }
    ASSERT_EQ(StreamClose(w, true), SaveOutcome::Saved);
}

void ExpectPattern(const QImage& image, const std::string& what)
{
    ASSERT_FALSE(image.isNull()) << what;
    ASSERT_EQ(image.width(), CX) << what;
    ASSERT_EQ(image.height(), CY) << what;
    for (int y = 0; y < CY; ++y)
        for (int x = 0; x < CX; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(x * 19, y * 41, 0x5A)) << what << " at " << x << "," << y;
}

TEST(Viewers, QtAndImageMagickShowTheWrittenPixels)
{
    TempDir dir;
    const struct {
        const char* name;
        StreamFormat format;
    } cases[] = {{"a.bmp", StreamFormat::Bmp}, {"a.png", StreamFormat::Png}};
    const bool fMagick = std::system("convert -version >/dev/null 2>&1") == 0;
    for (const auto& c : cases) {
        const std::string path = dir.File(c.name);
        Write(path, c.format);
        QImage image(QString::fromStdString(path));
        ExpectPattern(image, std::string("Qt ") + c.name);
        if (c.format == StreamFormat::Png) {
            EXPECT_EQ(image.text(PNG_TEXT_PARAMS).toStdString(), ParamsText(SAMPLE_PARAMS)) << "the values in words";
        }
        if (!fMagick)
            continue;
        // ImageMagick writes it again as a PNG without warnings, for Qt to compare.
        const std::string converted = dir.File(std::string("magick-") + c.name + ".png");
        const std::string command = "convert '" + path + "' '" + converted + "' 2>&1";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string said;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            said += buf;
        ASSERT_EQ(pclose(p), 0) << said;
        EXPECT_EQ(said, "") << "no warning from ImageMagick for " << c.name;
        ExpectPattern(QImage(QString::fromStdString(converted)).convertToFormat(QImage::Format_RGB32),
                      std::string("ImageMagick ") + c.name);
    }
}

}  // namespace
