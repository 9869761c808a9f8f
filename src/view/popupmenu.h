// The view's popup menu template.
#pragma once

#include "platform/pmmenu.h"

extern const MENUTEMPLATE PopupMenuTemplate;
