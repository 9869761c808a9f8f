/*
 * Defines the program's globals, all empty or zero at start.
 */
#include "viewdata.h"

HAB habMain = NULLHANDLE;
char* pszProfile = nullptr;
char* pszUserProfile = nullptr;
LONG cOpenViews = 0;
