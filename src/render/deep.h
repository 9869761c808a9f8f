// zentolo-render's pictures named by a centre and a width in decimals of
// any length: those deeper than doubles resolve go through the deep path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/deepregion.h"
#include "imagefile/imagefile.h"
#include "imagefile/streamwrite.h"
#include "options.h"
#include "worker/bands.h"

// The picture that --centre and --width name: its region rounded to
// doubles goes into the options' reLeft .. imTop (what the file's record
// holds, and the whole picture for a shallow one), the region itself into
// *pRegion, and *pfDeep says whether doubles fail to resolve it. False,
// with a message, for a width whose pixels cannot be described.
bool ResolveCentre(RenderOptions* pOpt, DeepRegion* pRegion, bool* pfDeep, std::string* pError);

// The times of one deep picture: the whole and its parts, in seconds.
struct DeepTimes {
    double whole = 0, reference = 0, table = 0, pixels = 0;
};

// How the rows of a deep picture ended.
enum class DeepEnd {
    Done,      // every row was handed on
    Stopped,   // pfnRow answered false
    NoMemory,  // the reference orbit or its table did not fit (said on stderr)
};

// Computes the rect's rows (output pixels, rows from the bottom) of the
// deep picture, each pixel the box-filtered average of its supersample by
// supersample samples (the picture at that many times the size and the
// same centre), as RenderSupersampled rounds, and gives them to pfnRow one
// at a time, 3 * rect.cx bytes, bottom row first or, with fTopFirst, top
// row first. The reference and the table are the whole picture's; the
// pixels are computed by the team a band of rows at a time, each band's
// rows bottom first, so that only a few megabytes of them are ever held.
DeepEnd RenderDeepRows(const RenderOptions& opt, const DeepRegion& region, const PixelRect& rect, bool fTopFirst,
                       const std::function<bool(const uint8_t* pbRow)>& pfnRow, DeepTimes* pTimes);

// Begins the file of the deep picture's rect under pszName (BMP or PNG by
// the output's name), with the rounded region in its record and a tile's
// place when given, as StreamOpen does.
SaveOutcome OpenDeepStream(const RenderOptions& opt, const DeepRegion& region, const char* pszName,
                           const PixelRect& rect, const TilePlace* place, StreamWriter** ppWriter);

// Prints the best and median whole times of the runs and the medians of
// their parts.
void PrintDeepBench(const RenderOptions& opt, const std::vector<DeepTimes>& runs);
