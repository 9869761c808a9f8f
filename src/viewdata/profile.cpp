#include "profile.h"

#include <cstdint>

namespace {

// The profile's entries in the order they are read and written, each a
// 4-byte value of a field of the record, with the values the program
// itself writes there. A value outside them comes from a damaged or
// edited file and leaves the default: the dialog and the palette are made
// for these ranges only. The colour mode keeps every value, since bits the
// program does not know are ignored where the mode is used.
struct ProfileEntry {
    PCSZ pszApp;
    PCSZ pszKey;
    LONG* (*pField)(ViewData*);
    LONG lMin, lMax;
};

// A frame side no window system can make; one larger than the screen is
// cut to the screen's size.
constexpr LONG MIN_FRAME_SIDE = 1;
constexpr LONG MAX_FRAME_SIDE = 32767;
constexpr LONG MAX_SEED = 999999999;

const ProfileEntry ProfileEntries[] = {
    {"Window", "sizex", [](ViewData* p) { return &p->calc.cx; }, MIN_FRAME_SIDE, MAX_FRAME_SIDE},
    {"Window", "sizey", [](ViewData* p) { return &p->calc.cy; }, MIN_FRAME_SIDE, MAX_FRAME_SIDE},
    {"color", "mode", [](ViewData* p) { return &p->calc.colorMode; }, INT32_MIN, INT32_MAX},
    {"color", "seed", [](ViewData* p) { return &p->calc.seed; }, 0, MAX_SEED},
    {"color", "change", [](ViewData* p) { return &p->calc.colorChange; }, 1, 20},
    {"misc", "prop", [](ViewData* p) { return static_cast<LONG*>(&p->fProportional); }, FALSE, TRUE},
    {"misc", "prio", [](ViewData* p) { return static_cast<LONG*>(&p->fIdlePriority); }, FALSE, TRUE},
};

// A frame side that is larger than the screen's.
LONG FitScreen(LONG side, LONG iScreenValue)
{
    const LONG screen = WinQuerySysValue(HWND_DESKTOP, iScreenValue);
    return screen > 0 && side > screen ? screen : side;
}

}  // namespace

ViewData DefaultTemplate()
{
    ViewData tmpl{};
    tmpl.calc.cx = 320;  // the frame's size, not the image's
    tmpl.calc.cy = 240;
    tmpl.fProportional = TRUE;
    tmpl.fIdlePriority = TRUE;
    tmpl.calc.colorMode = 0;
    tmpl.calc.seed = 32;
    tmpl.calc.colorChange = 10;
    tmpl.calc.maxIter = 100;
    return tmpl;
}

void ReadSettingsProfile(ViewData* pTemplate)
{
    HINI hini = PrfOpenProfile(habMain, pszProfile);
    if (hini == NULLHANDLE)
        return;
    for (const ProfileEntry& e : ProfileEntries) {
        LONG value = 0;
        ULONG cb = sizeof value;
        // A value of another length than 4 bytes is damaged: the default stays.
        if (PrfQueryProfileData(hini, e.pszApp, e.pszKey, &value, &cb) && cb == sizeof value &&
            value >= e.lMin && value <= e.lMax)
            *e.pField(pTemplate) = value;
    }
    PrfCloseProfile(hini);
    // Each side on its own: a damaged height does not cost the width.
    pTemplate->calc.cx = FitScreen(pTemplate->calc.cx, SV_CXSCREEN);
    pTemplate->calc.cy = FitScreen(pTemplate->calc.cy, SV_CYSCREEN);
}

void WriteSettingsProfile(const ViewData* pvd, HWND hwndClient)
{
    HINI hini = PrfOpenProfile(WinQueryAnchorBlock(hwndClient), pszProfile);
    if (hini == NULLHANDLE)
        return;
    SWP swp;
    WinQueryWindowPos(pvd->hwndFrame, &swp);
    ViewData written{};
    written.calc.cx = swp.cx;  // the frame's outer size, not the image's
    written.calc.cy = swp.cy;
    written.calc.colorMode = SharedLoad(pvd->calc.colorMode);
    written.calc.seed = SharedLoad(pvd->calc.seed);
    written.calc.colorChange = SharedLoad(pvd->calc.colorChange);
    written.fProportional = pvd->fProportional;
    written.fIdlePriority = pvd->fIdlePriority;
    for (const ProfileEntry& e : ProfileEntries)
        PrfWriteProfileData(hini, e.pszApp, e.pszKey, e.pField(&written), sizeof(LONG));
    PrfCloseProfile(hini);
}
