#include "palette.h"

#include "engine/iterate.h"
#include "workerstate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

ChannelWave WaveFromDraw(uint32_t draw)
{
    ChannelWave w;
    w.period = static_cast<int32_t>(draw % 100) + 7;
    w.half = w.period / 2;
    w.slope = 512 / w.period;
    return w;
}

// The phase of a count. Settings from a profile or a file are unchecked, so
// the products are formed in 64 bits and the result kept within int32_t.
template <typename CS>
int64_t Phase(const CS& cs, int32_t n)
{
    if (cs.colorMode & 1) {
        double k = std::trunc(static_cast<double>(cs.colorChange) * std::sqrt(static_cast<double>(n)));
        if (!(k > -2147483648.0))
            return INT32_MIN;
        if (!(k < 2147483647.0))
            return INT32_MAX;
        return static_cast<int64_t>(k);
    }
    return static_cast<int64_t>(cs.colorChange) * n / 10;
}

// A wave value as a byte. Only 256 (slope * half for the periods 8, 16, 32
// and 64) and values of unchecked settings lie outside 0 to 255; they are
// held at the nearest end.
uint8_t ClampByte(int64_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

int64_t Mod(int64_t k, int64_t m)
{
    return k % m;  // truncating, as the phase of a negative count is
}

uint8_t WaveValue(const ChannelWave& w, int64_t k)
{
    return ClampByte(w.slope * std::llabs(w.half - Mod(k, w.period)));
}

uint8_t GreyValue(int64_t k)
{
    return ClampByte(40 + 14 * std::llabs(15 - Mod(k, 31)));
}

// The phase of a continuous count. Unchecked settings can make it huge;
// it is held where whole phases still fit in 64 bits.
template <typename CS>
double ContinuousPhase(const CS& cs, double mu)
{
    const double change = cs.colorChange;
    const double k = (cs.colorMode & 1) ? change * std::sqrt(mu) : change * mu / 10;
    return std::clamp(k, -4.0e18, 4.0e18);
}

// v0 at t = 0 to v1 at t = 1, rounded to the nearest byte.
uint8_t Mix(uint8_t v0, uint8_t v1, double t)
{
    return static_cast<uint8_t>(std::floor(v0 + t * (v1 - v0) + 0.5));
}

}  // namespace

void PaletteFromDraws(uint32_t d1, uint32_t d2, uint32_t d3, ChannelWave palette[3])
{
    palette[PAL_RED] = WaveFromDraw(d1);
    palette[PAL_GREEN] = WaveFromDraw(d2);
    palette[PAL_BLUE] = WaveFromDraw(d3);
}

void MakePalette(int32_t seed, ChannelWave palette[3])
{
    std::mt19937 engine(static_cast<uint32_t>(seed));
    // Three draws right after the seeding, in this order.
    const uint32_t d1 = static_cast<uint32_t>(engine());  // 32-bit outputs
    const uint32_t d2 = static_cast<uint32_t>(engine());  // 32-bit outputs
    const uint32_t d3 = static_cast<uint32_t>(engine());  // 32-bit outputs
    PaletteFromDraws(d1, d2, d3, palette);
}

namespace {

template <typename CS>
void ColourPixelOf(const CS& cs, int32_t n, uint8_t* pbPixel)
{
    if (n >= cs.maxIter) {
        pbPixel[0] = pbPixel[1] = pbPixel[2] = 0;
        return;
    }
    const int64_t k = Phase(cs, n);
    if ((cs.colorMode & 2) == 0) {
        const uint8_t g = GreyValue(k);
        pbPixel[0] = pbPixel[1] = pbPixel[2] = g;
        return;
    }
    pbPixel[0] = WaveValue(cs.palette[PAL_BLUE], k);
    pbPixel[1] = WaveValue(cs.palette[PAL_GREEN], k);
    pbPixel[2] = WaveValue(cs.palette[PAL_RED], k);
}

template <typename CS>
void ColourPointOf(const CS& cs, int32_t n, double r2, uint8_t* pbPixel)
{
    if (!(cs.colorMode & COLOR_SMOOTH) || n >= cs.maxIter) {
        ColourPixelOf(cs, n, pbPixel);
        return;
    }
    const double k = ContinuousPhase(cs, ContinuousCount(n, r2));
    const double kFloor = std::floor(k);
    const double t = k - kFloor;
    const auto k0 = static_cast<int64_t>(kFloor);
    const int64_t k1 = k0 + 1;
    if ((cs.colorMode & 2) == 0) {
        const uint8_t g = Mix(GreyValue(k0), GreyValue(k1), t);
        pbPixel[0] = pbPixel[1] = pbPixel[2] = g;
        return;
    }
    const ChannelWave* pal = cs.palette;
    pbPixel[0] = Mix(WaveValue(pal[PAL_BLUE], k0), WaveValue(pal[PAL_BLUE], k1), t);
    pbPixel[1] = Mix(WaveValue(pal[PAL_GREEN], k0), WaveValue(pal[PAL_GREEN], k1), t);
    pbPixel[2] = Mix(WaveValue(pal[PAL_RED], k0), WaveValue(pal[PAL_RED], k1), t);
}

}  // namespace

void ColourPixel(const WorkerState& ws, int32_t n, uint8_t* pbPixel)
{
    ColourPixelOf(ws, n, pbPixel);
}

void ColourPoint(const WorkerState& ws, int32_t n, double r2, uint8_t* pbPixel)
{
    ColourPointOf(ws, n, r2, pbPixel);
}

ColourSettings ColourSettingsOf(const WorkerState& ws)
{
    ColourSettings cs{};
    cs.maxIter = ws.maxIter;
    cs.colorMode = ws.colorMode;
    cs.colorChange = ws.colorChange;
    for (int i = 0; i < 3; ++i)
        cs.palette[i] = ws.palette[i];
    return cs;
}

void ColourPoint(const ColourSettings& cs, int32_t n, double r2, uint8_t* pbPixel)
{
    ColourPointOf(cs, n, r2, pbPixel);
}
