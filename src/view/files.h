// The window's side of saving and loading.
#pragma once

#include "viewdata/viewdata.h"

void OnSaveStarted(ViewData* pvd);
void OnSaveDone(HWND hwnd, ViewData* pvd, LONG rc);
void OnLoadStarted(HWND hwnd, ViewData* pvd);
void OnLoadDone(HWND hwnd, ViewData* pvd, LONG rc, char* pszName);
void OnOpenFile(ViewData* pvd, MPARAM mp1);
MRESULT OnDragOver(MPARAM mp1);
MRESULT OnDrop(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2);
