/*
 * Constant tables for the view's popup menu: the main table points to the submenu's, and the
 * exported template to the main one.
 */
#include "popupmenu.h"

#include "menu_ids.h"

namespace {

const MENUTEMPLATEITEM ZoomInItems[] = {
    {MIS_TEXT, 0, IDM_ZOOMIN_SAME, "Same Window", nullptr, 0},
    {MIS_TEXT, 0, IDM_ZOOMIN_NEW, "New Window", nullptr, 0},
};

const MENUTEMPLATEITEM PopupItems[] = {
    {MIS_TEXT, 0, IDM_SETTINGS, "Settings...", nullptr, 0},
    {MIS_TEXT, 0, IDM_ABOUT, "About...", nullptr, 0},
    {MIS_SEPARATOR, MIA_DISABLED, IDM_SEPARATOR, nullptr, nullptr, 0},
    {MIS_TEXT, 0, IDM_SAVEBMP, "Save BMP", nullptr, 0},
    {MIS_SUBMENU, 0, IDM_ZOOMIN, "Zoom in", ZoomInItems, 2},
    {MIS_TEXT, 0, IDM_ZOOMOUT, "Zoom out", nullptr, 0},
    // Beyond the first items, which keep their places (and a user's
    // keyboard path to them).
    {MIS_SEPARATOR, MIA_DISABLED, IDM_SEPARATOR, nullptr, nullptr, 0},
    {MIS_TEXT, 0, IDM_EXPORT, "Export...", nullptr, 0},
    {MIS_TEXT, MIA_DISABLED, IDM_EXPORT_CANCEL, "Cancel export", nullptr, 0},
};

}  // namespace

// The header's extern declaration gives this constant external linkage.
const MENUTEMPLATE PopupMenuTemplate = {850, PopupItems, sizeof PopupItems / sizeof PopupItems[0]};
