// Draws the program's icon for the desktop at one size, as a PNG file with
// an alpha channel: the picture of the set that the frame icon shows, from
// our own renderer, on a tile with rounded corners. Every pixel averages
// 4 x 4 samples, so the small sizes stay smooth.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/iterate.h"
#include "iconlook.h"

namespace {

constexpr int SAMPLES = 4;  // per side of a pixel

// The colour of one point, blue, green, red, as the frame icon colours it.
void Sample(const WorkerState& ws, double x, double y, unsigned char* pb)
{
    pb[0] = pb[1] = pb[2] = 0;
    const int32_t n = IteratePoint(x, y, ws.maxIter);
    if (n != POINT_INSIDE)
        ColourPixel(ws, n, pb);
}

// How much of the pixel at (px, py) lies inside the tile: 1 inside, 0 in a
// rounded corner's cut, the covered share on its edge.
double TileCover(int size, double px, double py)
{
    const double r = size * 0.18;
    const double cx = std::fmin(std::fmax(px, r), size - r);
    const double cy = std::fmin(std::fmax(py, r), size - r);
    const double d = std::hypot(px - cx, py - cy);
    return std::fmin(1.0, std::fmax(0.0, r - d + 0.5));
}

// Top row first, red, green, blue, alpha.
std::vector<unsigned char> Picture(int size)
{
    const WorkerState ws = IconColours();
    std::vector<unsigned char> rgba(static_cast<size_t>(size) * size * 4);
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col) {
            double sum[3] = {0, 0, 0};
            for (int sy = 0; sy < SAMPLES; ++sy)
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    const double u = (col + (sx + 0.5) / SAMPLES) / size;
                    const double v = 1.0 - (row + (sy + 0.5) / SAMPLES) / size;  // y grows upwards
                    unsigned char bgr[3];
                    Sample(ws, ICON_RE + u * ICON_SIDE, ICON_IM + v * ICON_SIDE, bgr);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += bgr[2 - c];
                }
            unsigned char* p = &rgba[(static_cast<size_t>(row) * size + col) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(std::lround(sum[c] / (SAMPLES * SAMPLES)));
            p[3] = static_cast<unsigned char>(std::lround(255 * TileCover(size, col + 0.5, row + 0.5)));
        }
    return rgba;
}

bool WritePng(const char* pszPath, int size, const std::vector<unsigned char>& rgba)
{
    FILE* f = std::fopen(pszPath, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool fOk = png && info;
    if (fOk && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = 0; row < size; ++row)
            png_write_row(png, &rgba[static_cast<size_t>(row) * size * 4]);
        png_write_end(png, nullptr);
    } else {
        fOk = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && fOk;
}

}  // namespace

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: %s SIZE OUTPUT.png (SIZE 16 to 1024)\n", argv[0]);
        return 2;
    }
    if (!WritePng(argv[2], size, Picture(size))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
