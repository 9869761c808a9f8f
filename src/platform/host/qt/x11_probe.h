// Whether an X display can be opened, asked before the toolkit starts:
// the toolkit aborts the process when it cannot open its display.
#pragma once

bool X11DisplayOpens(const char* pszDisplay);

// Asks the X server to repeat a held key as presses alone, without the
// release it otherwise sends before each repeat: a release then means the
// key came up. pDisplay is the toolkit's Xlib display.
void X11DetectableAutoRepeat(void* pDisplay);
