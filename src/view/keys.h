#pragma once

#include "viewdata/viewdata.h"

MRESULT OnChar(ViewData* pvd, MPARAM mp1, MPARAM mp2);
