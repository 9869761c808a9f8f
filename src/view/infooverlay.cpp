#include "infooverlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Locale-free text of a double with the given significant digits.
std::string Number(double d, int digits)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
    return std::string(buf, r.ptr);
}

// Enough digits for the centre to tell this region from its neighbours.
int CentreDigits(double centre, double width)
{
    if (!(width > 0) || !std::isfinite(width) || !std::isfinite(centre))
        return 6;
    const double ratio = std::max(std::fabs(centre), width) / width;
    return std::clamp(static_cast<int>(std::ceil(std::log10(ratio))) + 4, 4, 17);
}

void Show(HWND hwnd, const ViewData* pvd)
{
    if (!pvd->fInfo)
        return;
    const std::string text = InfoText(pvd);
    std::vector<char> shown(static_cast<size_t>(WinQueryOverlayText(hwnd, 0, nullptr)) + 1, '\0');
    WinQueryOverlayText(hwnd, static_cast<LONG>(shown.size()), shown.data());
    if (text != shown.data())  // every change repaints the window
        WinSetOverlayText(hwnd, text.c_str());
}

// The region's centre as "RE + IMi", with the digits its size tells apart.
std::string CentreText(const Region& r)
{
    const double re = (r.reLeft + r.reRight) / 2, im = (r.imBottom + r.imTop) / 2;
    const std::string sign = std::signbit(im) ? " - " : " + ";
    return Number(re, CentreDigits(re, r.reRight - r.reLeft)) + sign +
           Number(std::fabs(im), CentreDigits(im, r.imTop - r.imBottom)) + "i";
}

}  // namespace

std::string CentreAndZoomText(const ViewData* pvd)
{
    const Region r = LoadRegion(pvd->calc);
    return CentreText(r) + ", zoom " + Number(DEFAULT_WIDTH / (r.reRight - r.reLeft), 4) + "x";
}

std::string InfoText(const ViewData* pvd)
{
    const CalcParams& c = pvd->calc;
    const Region r = LoadRegion(c);
    const double width = r.reRight - r.reLeft;
    std::string text = "centre " + CentreText(r) + "\n";
    text += "width " + Number(width, 6) + "\n";
    text += "zoom " + Number(DEFAULT_WIDTH / width, 4) + "x\n";
    text += "limit " + std::to_string(SharedLoad(c.maxIter)) + "\n";
    text += std::to_string(pvd->fCalculating ? std::clamp<LONG>(pvd->lProgress, 0, 100) : 100) + " %";
    if (pvd->pszSavedName)
        text += std::string("\nsaved ") + pvd->pszSavedName;
    return text;
}

void ToggleInfoOverlay(HWND hwnd, ViewData* pvd)
{
    pvd->fInfo = !pvd->fInfo;
    // The worker tells the pass's progress only while someone shows it.
    SharedStore(pvd->calc.fReportProgress, pvd->fInfo);
    if (pvd->fInfo)
        Show(hwnd, pvd);
    else
        WinSetOverlayText(hwnd, nullptr);
}

void OnCalcRunning(HWND hwnd, ViewData* pvd, bool fStarted)
{
    pvd->fCalculating = fStarted;
    pvd->lProgress = 0;
    Show(hwnd, pvd);
}

void OnCalcProgress(HWND hwnd, ViewData* pvd, LONG lPercent)
{
    pvd->lProgress = lPercent;
    Show(hwnd, pvd);
}

void OnSaveName(HWND hwnd, ViewData* pvd, char* pszPath)
{
    if (!pvd->fInfo) {
        std::free(pszPath);  // the overlay went off meanwhile
        return;
    }
    std::free(pvd->pszSavedName);
    pvd->pszSavedName = pszPath;
    ++pvd->ulSavedSerial;
    Show(hwnd, pvd);
    // A newer name restarts the time; the timer goes with the window.
    WinStartTimer(habMain, hwnd, TID_SAVED_NAME, SAVED_NAME_MS);
}

void OnSavedNameTimer(HWND hwnd, ViewData* pvd)
{
    WinStopTimer(habMain, hwnd, TID_SAVED_NAME);
    OnInfoExpired(hwnd, pvd, pvd->ulSavedSerial);
}

void OnInfoExpired(HWND hwnd, ViewData* pvd, ULONG ulSerial)
{
    if (ulSerial != pvd->ulSavedSerial || !pvd->pszSavedName)
        return;  // a newer name is showing
    std::free(pvd->pszSavedName);
    pvd->pszSavedName = nullptr;
    Show(hwnd, pvd);
}

void ReleaseInfo(HWND hwnd, ViewData* pvd)
{
    std::free(pvd->pszSavedName);
    pvd->pszSavedName = nullptr;
    WinSetOverlayText(hwnd, nullptr);
}
