// The info overlay: where the view is and how far its pass has come, as
// text the layer draws over the picture. Off when a view starts.
#pragma once

#include <string>

#include "viewdata/viewdata.h"

// The width of the region a first view starts with: zoom 1.
constexpr double DEFAULT_WIDTH = DEFAULT_RE_RIGHT - DEFAULT_RE_LEFT;

// Lines: centre, width, zoom against the start's region (below the doubles:
// the picture's width as a power of ten, "zoom 1.3e-512"), limit, progress
// (of the reference orbit first at depth, "reference 42%").
std::string InfoText(const ViewData* pvd);
// One line: the centre and the zoom, as "-0.725 + 0i, zoom 1x".
std::string CentreAndZoomText(const ViewData* pvd);

void ToggleInfoOverlay(HWND hwnd, ViewData* pvd);
// The pass began (fStarted) or ended; its rows' progress in per cent.
void OnCalcRunning(HWND hwnd, ViewData* pvd, bool fStarted);
void OnCalcProgress(HWND hwnd, ViewData* pvd, LONG lPercent);
// The reference orbit of a deep pass has come so far (per mille): shown
// instead of the rows' progress until the rows' first.
void OnReferenceProgress(HWND hwnd, ViewData* pvd, LONG lPerMille);
// A file was saved (pszPath, the view's to release): its path shows on the
// overlay for SAVED_NAME_MS, then the timer (or UM_INFO_EXPIRED with the
// name's serial) takes it away.
void OnSaveName(HWND hwnd, ViewData* pvd, char* pszPath);
void OnInfoExpired(HWND hwnd, ViewData* pvd, ULONG ulSerial);
constexpr ULONG TID_SAVED_NAME = 4;
void OnSavedNameTimer(HWND hwnd, ViewData* pvd);
// The view goes: its overlay and what it showed.
void ReleaseInfo(HWND hwnd, ViewData* pvd);

constexpr int SAVED_NAME_MS = 4000;
