// A view's history: the states it went through, for Back and Forward.
// Every change of region, limit or colours pushes the state before it.
#pragma once

#include <cstddef>

#include "viewdata/viewdata.h"

// What Back and Forward restore: the view's location.
using ViewState = Location;

// The oldest entries go beyond this many.
constexpr size_t HISTORY_DEPTH = 1000;

// The record's location with the window's place below the doubles.
inline ViewState CurrentViewState(const ViewData* pvd)
{
    ViewState st = LoadLocation(pvd->calc);
    st.deep = pvd->deep;
    return st;
}

// To be called before the view's region, limit or colours change: the
// present state becomes the newest Back entry and Forward is forgotten. A
// state equal to the newest entry is not pushed again.
void PushHistory(ViewData* pvd);
// The same with a state taken before the change.
void PushHistoryState(ViewData* pvd, const ViewState& st);

// Back and Forward: the view goes to the neighbouring state and computes
// it; FALSE, and nothing changes, when there is none.
BOOL HistoryBack(HWND hwnd, ViewData* pvd);
BOOL HistoryForward(HWND hwnd, ViewData* pvd);
size_t HistoryBackDepth(const ViewData* pvd);
size_t HistoryForwardDepth(const ViewData* pvd);

// Puts the state into the record, drops a shown selection and asks the
// worker to compute it afresh.
void GoToViewState(HWND hwnd, ViewData* pvd, const ViewState& st);

// Made with the view (unless the record came with one), released with it.
void AttachHistory(ViewData* pvd);
void ReleaseHistory(ViewData* pvd);
// A new view from pFrom: a copy of its history, and pFrom's own state as
// the newest entry when the new view shows another one.
void CopyHistory(ViewData* pvdNew, const ViewData* pFrom);

// A load was asked for; its end pushes the state before it when the load
// changed the state.
void NoteLoadAsked(ViewData* pvd);
void OnLoadDoneHistory(ViewData* pvd, LONG rc);
