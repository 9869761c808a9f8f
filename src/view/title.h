// A view's frame title: the state the view is in ("Zentolo", "Zentolo
// calculating...", "Saving Bitmap...", ...), and after it where the view
// is, so that views can be told apart in a task bar: the name of the file
// it shows while it shows the file's region, else its centre and zoom.
#pragma once

#include <string>

#include "viewdata/viewdata.h"

// Between the state and the place; a dash no state's text holds.
constexpr PCSZ TITLE_PLACE_SEPARATOR = " \xE2\x80\x94 ";  // U+2014 in UTF-8

std::string ViewPlace(const ViewData* pvd);
void SetViewTitle(const ViewData* pvd, PCSZ pszState);

// A load ended well: the file's name (its last path part) is the view's
// place while the view shows the region the file brought.
void NoteShownFile(ViewData* pvd, const char* pszPath);
void ReleaseShownFile(ViewData* pvd);
