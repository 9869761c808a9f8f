// The window-services layer as the program sees it.
#pragma once

#include "pmdos.h"
#include "pmdlg.h"
#include "pmdrag.h"
#include "pmfiledlg.h"
#include "pmgpi.h"
#include "pmmenu.h"
#include "pmprf.h"
#include "pmtypes.h"
#include "pmwin.h"
