#include "profile.h"

namespace {

// The profile's entries in the order they are read and written, each a
// 4-byte value of a field of the record.
struct ProfileEntry {
    PCSZ pszApp;
    PCSZ pszKey;
    LONG* (*pField)(ViewData*);
};

const ProfileEntry ProfileEntries[] = {
    {"Window", "sizex", [](ViewData* p) { return &p->calc.cx; }},
    {"Window", "sizey", [](ViewData* p) { return &p->calc.cy; }},
    {"color", "mode", [](ViewData* p) { return &p->calc.colorMode; }},
    {"color", "seed", [](ViewData* p) { return &p->calc.seed; }},
    {"color", "change", [](ViewData* p) { return &p->calc.colorChange; }},
    {"misc", "prop", [](ViewData* p) { return static_cast<LONG*>(&p->fProportional); }},
    {"misc", "prio", [](ViewData* p) { return static_cast<LONG*>(&p->fIdlePriority); }},
};

// A frame size from the profile is used when a frame can have it.
constexpr LONG MIN_FRAME_SIDE = 1;
constexpr LONG MAX_FRAME_SIDE = 32767;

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
        if (PrfQueryProfileData(hini, e.pszApp, e.pszKey, &value, &cb) && cb == sizeof value)
            *e.pField(pTemplate) = value;
    }
    PrfCloseProfile(hini);
    // A frame of no size, or one no window system can make, gets the default.
    LONG& cx = pTemplate->calc.cx;
    LONG& cy = pTemplate->calc.cy;
    if (cx < MIN_FRAME_SIDE || cx > MAX_FRAME_SIDE || cy < MIN_FRAME_SIDE || cy > MAX_FRAME_SIDE) {
        cx = 320;
        cy = 240;
    }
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
