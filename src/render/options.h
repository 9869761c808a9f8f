// The command line of zentolo-render.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pmtypes.h"
#include "viewdata/region.h"

struct RenderOptions {
    LONG cx = 320;
    LONG cy = 240;
    Region region = DEFAULT_REGION;
    LONG maxIter = 100;
    LONG colorMode = 0;
    LONG seed = 32;
    LONG colorChange = 10;
    int threads = 0;  // 0: one per processor
    int supersample = 1;  // samples a side of each pixel, box-filtered
    int benchRuns = 0;  // 0: no timing; else the picture is computed this many times
    bool fForce = false;
    bool fHelp = false;
    bool fVersion = false;
    // One tile of an nx by ny grid (tile.col, tile.row; row 0 at the top),
    // or nx 0 for the whole picture.
    struct {
        int col = 0, row = 0, nx = 0, ny = 0;
    } tile;
    // Frame k of n of a zoom from the region to zoomTo (n 0: no zoom).
    int frames = 0;
    int frame = 0;
    bool fZoomTo = false;
    Region zoomTo{0, 0, 0, 0};
    // Or a target at any depth: --zoom-to-centre=RE,IM with
    // --zoom-to-width=W, decimals as --centre and --width take them.
    bool fZoomToCentre = false;
    std::string zoomCentreRe, zoomCentreIm, zoomWidth;
    std::string output;
    // --centre=RE,IM with --width=W: decimal strings of any length, the
    // centre and the picture's width in the plane (pixels square); the
    // region above then is the picture's rounded to doubles.
    bool fCentre = false;
    std::string centreRe, centreIm, width;
    // --location=LINE: a view's clipboard line names the region, the limit
    // and the colours above; below the doubles' resolution at --size its
    // place is `place` (else null).
    bool fLocation = false;
    DeepPlaceRef place;
};

// The largest side of a picture zentolo-render computes, and the pictures
// it computes a band at a time rather than through a view's worker (whose
// bitmap a view could load back): more pixels than this, PNG files, tiles.
constexpr int64_t MAX_RENDER_SIDE = 1 << 20;
constexpr int64_t STREAM_PIXELS = int64_t{1} << 24;  // 16 megapixels: a 4K picture still goes through the team

constexpr const char* RENDER_USAGE =
    "usage: zentolo-render [--size=WxH] [--region=reLeft,reRight,imBottom,imTop] [--limit=N]\n"
    "                      [--mode=M] [--seed=S] [--change=C] [--threads=N] [--supersample=N]\n"
    "                      [--force] OUTPUT.bmp\n"
    "       zentolo-render --centre=RE,IM --width=W [the options above] OUTPUT.bmp|OUTPUT.png\n"
    "       zentolo-render --location='zentolo re L R im B T limit N mode M seed S change C'\n"
    "                      [--size=WxH] [--threads=N] [--supersample=N] [--force] OUTPUT.bmp|OUTPUT.png\n"
    "       zentolo-render --bench[=RUNS] [the options above] [OUTPUT.bmp]\n"
    "       zentolo-render --tile=COL,ROW --tiles=NX,NY [the options above] OUTPUT.png\n"
    "       zentolo-render --zoom-to=reLeft,reRight,imBottom,imTop --frames=N --frame=K\n"
    "                      [the options above] OUTPUT.png\n"
    "       zentolo-render --zoom-to-centre=RE,IM --zoom-to-width=W --frames=N --frame=K\n"
    "                      [the options above] OUTPUT.png\n"
    "       zentolo-render --help | -h | --version\n"
    "--bench computes the picture RUNS times (5 without a value) and prints pictures,\n"
    "pixels and iterations per second; the file is written only when named.\n"
    "OUTPUT.png writes a PNG; sides up to 1048576. A tile's pixels equal the whole\n"
    "picture's at their place; frame K of N zooms from the region to --zoom-to.\n"
    "--supersample=N (1 to 4) makes each pixel the average of N x N samples.\n"
    "--centre and --width take decimals of any length and exponent (1.5e-1000): a picture\n"
    "deeper than doubles resolve is computed on the deep path. --zoom-to-centre and\n"
    "--zoom-to-width give a zoom such a target: each frame is the picture of its own\n"
    "place, deep or not.\n"
    "--location takes the line a view's Ctrl+C copies, with as many digits as it has: it\n"
    "names the place, the limit and the colours (no --region, --centre, --width, --limit,\n"
    "--mode, --seed or --change beside it); --size gives the pixels.\n";

// Fills *pOptions from argv; on a bad argument returns false with a
// one-line message that names it in *pError.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* pOptions, std::string* pError);
