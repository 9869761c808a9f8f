// Creating a view: its frame, its client (whose creation starts the
// worker), its first size.
#pragma once

#include "viewdata/viewdata.h"

constexpr ULONG ID_MAINFRAME = 1000;
constexpr ULONG FRAME_FLAGS = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
                              FCF_SHELLPOSITION | FCF_TASKLIST | FCF_ICON;

// Creates the view of the record, which must be filled by its creator;
// on success the client window owns the record and cOpenViews counts the
// view. FALSE when the frame or the client cannot be created; the record
// then still belongs to the caller.
BOOL CreateView(ViewData* pvd, LONG cxFrame, LONG cyFrame);
