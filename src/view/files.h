// The window's side of saving and loading.
#pragma once

#include "viewdata/viewdata.h"

void OnSaveStarted(ViewData* pvd);
// A saved picture's full path pszPath (heap, released here) shows in the
// title for a few seconds. A failed save's box gives its text and, on a
// second line, the system's reason when pszPath holds one.
void OnSaveDone(HWND hwnd, ViewData* pvd, LONG rc, char* pszPath);
void OnSavedNoteGone(ViewData* pvd, ULONG id);
// The note's time is over (the timer, on the view's client window).
constexpr ULONG TID_SAVED_NOTE = 3;
void OnSavedNoteTimer(HWND hwnd, ViewData* pvd);
void ReleaseSavedNote(ViewData* pvd);
// After the titles of a calculation pass: the pass that follows a save
// leaves the save's note in the title.
void KeepSavedNote(ViewData* pvd, bool fPassDone);
// How long the note stays, in milliseconds (tests shorten it).
void SetSavedNoteTime(ULONG ms);
void OnLoadStarted(HWND hwnd, ViewData* pvd);
void OnLoadDone(HWND hwnd, ViewData* pvd, LONG rc, char* pszName);
void OnOpenFile(ViewData* pvd, MPARAM mp1);
MRESULT OnDragOver(MPARAM mp1);
MRESULT OnDrop(HWND hwnd, ViewData* pvd, MPARAM mp1, MPARAM mp2);
