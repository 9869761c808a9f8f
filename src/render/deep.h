// zentolo-render's pictures named by a centre and a width in decimals of
// any length: those deeper than doubles resolve go through the deep path.
#pragma once

#include <string>

#include "engine/deepregion.h"
#include "imagefile/imagefile.h"
#include "options.h"

// The picture that --centre and --width name: its region rounded to
// doubles goes into the options' reLeft .. imTop (what the file's record
// holds, and the whole picture for a shallow one), the region itself into
// *pRegion, and *pfDeep says whether doubles fail to resolve it. False,
// with a message, for a width whose pixels cannot be described.
bool ResolveCentre(RenderOptions* pOpt, DeepRegion* pRegion, bool* pfDeep, std::string* pError);

// What the deep path does not make yet, as a message; empty for what it
// makes (whole pictures, PNG tiles, supersampling, --bench).
std::string DeepProblem(const RenderOptions& opt);

// Computes the deep picture (or its tile) with the team, rows bottom
// first, and writes it under pszName, BMP or PNG by the name, with the
// rounded region in its record. With --bench it computes it that many
// times first and prints the times of the whole and of its parts (the file
// only when named).
SaveOutcome WriteDeepPicture(const RenderOptions& opt, const DeepRegion& region, const char* pszName);
