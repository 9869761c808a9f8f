/*
 * Composes the title from a state and a place. A load notes a file name together with the region
 * and deep place then current, and that name is used only while both still match.
 */
#include "title.h"

#include <cstdlib>
#include <cstring>

#include "infooverlay.h"

std::string ViewPlace(const ViewData* pvd)
{
    // Below the doubles two places can round to equal edges, so the deep place is compared too.
    if (pvd->pszShownFile && SameRegion(LoadRegion(pvd->calc), pvd->rgnShownFile) && pvd->deep == pvd->deepShownFile)
        return pvd->pszShownFile;
    // Below the doubles the centre and zoom come from the place.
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
