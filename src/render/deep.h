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
#include "worker/deepbands.h"

// The picture that --centre and --width name: its region rounded to
// doubles goes into the options' reLeft .. imTop (what the file's record
// holds, and the whole picture for a shallow one), the region itself into
// *pRegion, and *pfDeep says whether doubles fail to resolve it. False,
// with a message, for a width whose pixels cannot be described.
bool ResolveCentre(RenderOptions* pOpt, DeepRegion* pRegion, bool* pfDeep, std::string* pError);

// The place as --centre and --width would name it, in decimals that hold
// every bit of its centre and its width (cx pixels).
void SetCentreOfPlace(RenderOptions* pOpt, const DeepRegion& place);

// The rect's rows of the deep picture (worker/deepbands.h) at the
// options' limit, colours and supersampling; a reference that finds no
// memory says so on stderr.
DeepEnd RenderDeepPicture(const RenderOptions& opt, const DeepRegion& region, const PixelRect& rect, bool fTopFirst,
                          const std::function<bool(const uint8_t* pbRow)>& pfnRow, DeepTimes* pTimes);

// Begins the file of the deep picture's rect under pszName (BMP or PNG by
// the output's name), with the rounded region in its record and a tile's
// place when given, as StreamOpen does.
SaveOutcome OpenDeepStream(const RenderOptions& opt, const DeepRegion& region, const char* pszName,
                           const PixelRect& rect, const TilePlace* place, StreamWriter** ppWriter);

// Prints the best and median whole times of the runs and the medians of
// their parts.
void PrintDeepBench(const RenderOptions& opt, const std::vector<DeepTimes>& runs);
