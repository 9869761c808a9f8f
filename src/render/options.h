// The command line of zentolo-render.
#pragma once

#include <string>

#include "platform/pmtypes.h"

struct RenderOptions {
    LONG cx = 320;
    LONG cy = 240;
    double reLeft = -2.2;
    double reRight = 0.75;
    double imBottom = -1.2;
    double imTop = 1.2;
    LONG maxIter = 100;
    LONG colorMode = 0;
    LONG seed = 32;
    LONG colorChange = 10;
    int threads = 0;  // 0: one per processor
    int benchRuns = 0;  // 0: no timing; else the picture is computed this many times
    bool fForce = false;
    bool fHelp = false;
    bool fVersion = false;
    std::string output;
};

constexpr const char* RENDER_USAGE =
    "usage: zentolo-render [--size=WxH] [--region=reLeft,reRight,imBottom,imTop] [--limit=N]\n"
    "                      [--mode=M] [--seed=S] [--change=C] [--threads=N] [--force] OUTPUT.bmp\n"
    "       zentolo-render --bench[=RUNS] [the options above] [OUTPUT.bmp]\n"
    "       zentolo-render --help | -h | --version\n"
    "--bench computes the picture RUNS times (5 without a value) and prints pictures,\n"
    "pixels and iterations per second; the file is written only when named.\n";

// Fills *pOptions from argv; on a bad argument returns false with a
// one-line message that names it in *pError.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* pOptions, std::string* pError);
