#include "title.h"

#include <cstdlib>
#include <cstring>

#include "infooverlay.h"

#include <charconv>
#include <cmath>

#include "viewdata/deepplace.h"

namespace {

std::string Number(double d, int digits)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
    return std::string(buf, r.ptr);
}

// Below the doubles: the centre to a double's digits (the rest would not
// fit a task bar) and the zoom as a power of ten, "1.23e+1000x".
std::string DeepCentreAndZoomText(const DeepRegion& place)
{
    const double re = mpfr_get_d(place.re.get(), MPFR_RNDN), im = mpfr_get_d(place.im.get(), MPFR_RNDN);
    const double log10Zoom = std::log10(DEFAULT_WIDTH / (place.cx * place.spacing.m)) -
                             static_cast<double>(place.spacing.e) * std::log10(2.0);
    double exponent = std::floor(log10Zoom);
    double mantissa = std::pow(10.0, log10Zoom - exponent);
    if (mantissa >= 9.995) {
        mantissa = 1;
        exponent += 1;
    }
    return Number(re, 17) + (std::signbit(im) ? " - " : " + ") + Number(std::fabs(im), 17) + "i, zoom " +
           Number(mantissa, 3) + "e+" + std::to_string(static_cast<long long>(exponent)) + "x";
}

}  // namespace

std::string ViewPlace(const ViewData* pvd)
{
    if (pvd->pszShownFile && SameRegion(LoadRegion(pvd->calc), pvd->rgnShownFile) && pvd->deep == pvd->deepShownFile)
        return pvd->pszShownFile;
    if (pvd->deep)
        return DeepCentreAndZoomText(*pvd->deep);
    return CentreAndZoomText(pvd);
}

void SetViewTitle(const ViewData* pvd, PCSZ pszState)
{
    const std::string title = std::string(pszState) + TITLE_PLACE_SEPARATOR + ViewPlace(pvd);
    WinSetWindowText(pvd->hwndFrame, title.c_str());
}

void NoteShownFile(ViewData* pvd, const char* pszPath)
{
    ReleaseShownFile(pvd);
    if (!pszPath)
        return;
    const char* pszSlash = std::strrchr(pszPath, '/');
    pvd->pszShownFile = strdup(pszSlash ? pszSlash + 1 : pszPath);  // none: the centre and zoom show
    pvd->rgnShownFile = LoadRegion(pvd->calc);
    pvd->deepShownFile = pvd->deep;
}

void ReleaseShownFile(ViewData* pvd)
{
    std::free(pvd->pszShownFile);
    pvd->pszShownFile = nullptr;
}
