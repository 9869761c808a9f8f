// A view's location as one line of text, for the clipboard: region, limit,
// colour mode, seed and colour change. The doubles are written so that
// reading the line gives back exactly the same values.
#pragma once

#include <string>

#include "history.h"

std::string FormatLocation(const ViewState& st);
// false, with *pst unchanged, for anything that is not such a line (words,
// numbers, 32-bit ranges and a region a view can show are checked).
bool ParseLocation(const std::string& text, ViewState* pst);
