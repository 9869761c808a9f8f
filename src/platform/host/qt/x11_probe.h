// Whether an X display can be opened, asked before the toolkit starts:
// the toolkit aborts the process when it cannot open its display.
#pragma once

bool X11DisplayOpens(const char* pszDisplay);
