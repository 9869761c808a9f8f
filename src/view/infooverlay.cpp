#include "infooverlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/deepregion.h"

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

// The shortest text that reads back as the double.
std::string Shortest(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// A place's centre rounded to doubles, with the digits they hold: beyond
// them the location line (Ctrl+C) has every digit the place holds.
std::string CentreText(const DeepRegion& place)
{
    const double re = mpfr_get_d(place.re.get(), MPFR_RNDN), im = mpfr_get_d(place.im.get(), MPFR_RNDN);
    return Shortest(re) + (std::signbit(im) ? " - " : " + ") + Shortest(std::fabs(im)) + "i";
}

// The picture's width in the plane, at any depth.
FloatExp WidthOf(const DeepRegion& place)
{
    return FeFromDouble(static_cast<double>(place.cx)) * place.spacing;
}

// m * 10^k with one digit before the point and the digits asked for:
// "1.3e-512"; of a FloatExp far outside the doubles' range.
std::string PowerOfTen(FloatExp x, int digits)
{
    if (x.m <= 0)
        return "0";
    const double log10 = std::log10(x.m) + static_cast<double>(x.e) * std::log10(2.0);
    auto exponent = static_cast<int64_t>(std::floor(log10));
    const double scale = std::pow(10.0, digits - 1);
    double mantissa = std::round(std::pow(10.0, log10 - static_cast<double>(exponent)) * scale) / scale;
    if (mantissa >= 10) {  // 9.96 rounded up
        mantissa /= 10;
        ++exponent;
    }
    return Number(mantissa, digits) + (exponent < 0 ? "e-" : "e+") + std::to_string(exponent < 0 ? -exponent : exponent);
}

// The zoom's line: at a place below the doubles, the picture's width as a
// power of ten; else, as always, the magnification against the start.
std::string ZoomText(const ViewData* pvd, double width)
{
    if (pvd->deep)
        return PowerOfTen(WidthOf(*pvd->deep), 2);
    return Number(DEFAULT_WIDTH / width, 4) + "x";
}

// How far the pass has come: while the reference orbit of a deep pass runs,
// its share; then the rows'.
std::string ProgressText(const ViewData* pvd)
{
    if (pvd->fCalculating && pvd->lReferenceProgress >= 0)
        return "reference " + std::to_string(std::clamp<LONG>(pvd->lReferenceProgress, 0, 1000) / 10) + "%";
    return std::to_string(pvd->fCalculating ? std::clamp<LONG>(pvd->lProgress, 0, 100) : 100) + " %";
}

}  // namespace

std::string CentreAndZoomText(const ViewData* pvd)
{
    const Region r = LoadRegion(pvd->calc);
    const std::string centre = pvd->deep ? CentreText(*pvd->deep) : CentreText(r);
    return centre + ", zoom " + ZoomText(pvd, r.reRight - r.reLeft);
}

std::string InfoText(const ViewData* pvd)
{
    const CalcParams& c = pvd->calc;
    const Region r = LoadRegion(c);
    const double width = r.reRight - r.reLeft;
    std::string text = "centre " + (pvd->deep ? CentreText(*pvd->deep) : CentreText(r)) + "\n";
    text += "width " + (pvd->deep ? PowerOfTen(WidthOf(*pvd->deep), 6) : Number(width, 6)) + "\n";
    text += "zoom " + ZoomText(pvd, width) + "\n";
    text += "limit " + std::to_string(SharedLoad(c.maxIter)) + "\n";
    text += ProgressText(pvd);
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
    pvd->lReferenceProgress = -1;
    Show(hwnd, pvd);
}

void OnCalcProgress(HWND hwnd, ViewData* pvd, LONG lPercent)
{
    pvd->lProgress = lPercent;
    pvd->lReferenceProgress = -1;  // the rows have begun: the reference is made
    Show(hwnd, pvd);
}

void OnReferenceProgress(HWND hwnd, ViewData* pvd, LONG lPerMille)
{
    pvd->lReferenceProgress = std::clamp<LONG>(lPerMille, 0, 1000);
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
