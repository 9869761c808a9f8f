// The colour palette and the colour of an iteration count.
#pragma once

#include <cstdint>

#include "channelwave.h"

struct WorkerState;

// What a pixel's colour depends on, as plain data: the team's threads of
// the idle class keep a copy of it bytewise, and may outlive the worker's
// pass.
struct ColourSettings {
    int32_t maxIter, colorMode, colorChange;
    ChannelWave palette[3];  // red, green, blue
};
ColourSettings ColourSettingsOf(const WorkerState& ws);

// The palette of three draws of the generator.
void PaletteFromDraws(uint32_t d1, uint32_t d2, uint32_t d3, ChannelWave palette[3]);

// Builds the palette of a seed: a fresh std::mt19937 seeded with the seed
// as a 32-bit unsigned value, its first three raw outputs the draws. Saved
// pictures carry their seed, so this mapping never changes.
void MakePalette(int32_t seed, ChannelWave palette[3]);

// Writes the three bytes (blue, green, red) of a pixel with count n from
// the worker's maxIter, colorMode, colorChange and palette. Only the mode's
// two low bits are looked at: bits this program does not know (a profile or
// a file may carry them) change nothing on the screen and are kept as stored.
void ColourPixel(const WorkerState& ws, int32_t n, uint8_t* pbPixel);

// Writes the pixel of a point with count n whose |z|^2 at the escape was r2
// (as IteratePointSmooth gives them). Without COLOR_SMOOTH in the mode this
// is ColourPixel; with it, the phase comes from the continuous count, and
// each channel takes the values of the waves at the two whole phases around
// it, mixed in proportion and rounded to the nearest byte.
void ColourPoint(const WorkerState& ws, int32_t n, double r2, uint8_t* pbPixel);
void ColourPoint(const ColourSettings& cs, int32_t n, double r2, uint8_t* pbPixel);
