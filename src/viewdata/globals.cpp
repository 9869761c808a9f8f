#include "viewdata.h"

HAB habMain = NULLHANDLE;
char* pszProfile = nullptr;
LONG cOpenViews = 0;
