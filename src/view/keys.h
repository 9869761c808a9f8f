#pragma once

#include "app/viewdata.h"

MRESULT OnChar(ViewData* pvd, MPARAM mp1, MPARAM mp2);
