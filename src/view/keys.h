#pragma once

#include "viewdata/viewdata.h"

MRESULT OnChar(ViewData* pvd, MPARAM mp1, MPARAM mp2);
// The view got (fFocus TRUE) or lost the keyboard: a pan that its key
// started stops when the keyboard goes elsewhere.
void OnSetFocus(ViewData* pvd, BOOL fFocus);
