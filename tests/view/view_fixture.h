// The program's main thread on the null driver: the view class, its
// resources, views made as start-up makes them, and a recording of what
// each client receives and the titles its frame shows.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "view/createview.h"
#include "platform/host/driver.h"
#include "support/msgseq.h"
#include "view/view.h"

// A frame's title up to the view's place after it.
std::string TitleState(const std::string& title);

// What the views' frames showed, in order (without the places).
struct ViewLog {
    std::function<void(HWND, ULONG)> before;  // called before the view handles a message
    std::vector<std::string> titles;
    int cDone = 0;
    int cGone = 0;
};

class ViewFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A record as start-up fills it, with the default region.
    static ViewData* NewRecord();
    // Creates a view of the record with a frame of cx by cy.
    HWND OpenView(ViewData* pvd, LONG cxFrame = 320, LONG cyFrame = 240);
    ViewData* Record(HWND hwndClient) const;

    // Dispatches until the predicate holds (with a watchdog).
    void PumpUntil(const std::function<bool()>& fDone);
    // Pumps until the queue has nothing more for the moment and the view
    // has finished a pass (its title is back to "Zentolo").
    void PumpUntilIdle(HWND hwndClient);
    std::vector<msgseq::Recorded> Received(HWND hwndClient) const;  // without WM_PAINT
    // The frame's title without the view's place after it (the state, as
    // the titles were before the place was added), and the whole title.
    std::string Title(HWND hwndClient) const;
    std::string FullTitle(HWND hwndClient) const;
    // The picture in the view's memory bitmap, rows bottom first.
    std::vector<BYTE> Picture(HWND hwndClient) const;

    HMQ hmq = NULLHANDLE;
    bool fQuit = false;  // WinGetMsg gave WM_QUIT
    ViewLog log;
};

// The picture of a region at a size, as the calculation defines it.
std::vector<BYTE> ExpectedPicture(LONG cx, LONG cy, double reLeft, double reRight, double imBottom, double imTop,
                                  LONG limit);
std::vector<BYTE> ExpectedPicture(LONG cx, LONG cy, const Region& r, LONG limit);

// The picture of a file as the view's bitmap holds it.
std::vector<BYTE> ExpectedPictureOf(const std::string& path);
