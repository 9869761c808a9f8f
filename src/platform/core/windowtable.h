// The core's table of windows, shared by its parts: windows and positions
// (window.cpp), painting (paint.cpp), input, focus and capture (input.cpp).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../pmtypes.h"
#include "internal.h"

namespace core::windows {

struct Window {
    HWND hwnd = NULLHANDLE;
    std::string className;
    PFNWP pfnWndProc = nullptr;
    ULONG flClassStyle = 0;
    ULONG flStyle = 0;
    std::vector<uintptr_t> words;  // one pointer-wide slot per 4 bytes
    HWND hwndParent = NULLHANDLE;
    HWND hwndOwner = NULLHANDLE;
    ULONG id = 0;
    HMQ hmq = NULLHANDLE;
    std::thread::id thread;
    std::string text;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    bool fHasUpdate = false;
    RECTL rclUpdate{};
    bool fDestroying = false;
    bool fFrame = false;
    bool fAwaitingShellPosition = false;  // FCF_SHELLPOSITION: placed at its first size
    ULONG ulPlacement = 0;                // the program's moves and sizes of a frame
    ULONG flCreateFlags = 0;
    ULONG idResources = 0;
    bool fPaints = false;  // has a surface
    std::shared_ptr<core::Bitmap> surface;
    std::shared_ptr<std::mutex> surfaceLock = std::make_shared<std::mutex>();
};

// The table and its lock, which guards every record's fields but the
// surface's pixels (window.cpp).
extern std::mutex& g_windowsLock;
extern std::unordered_map<HWND, std::shared_ptr<Window>>& g_windows;

std::shared_ptr<Window> FindWindow(HWND hwnd);

// Adds prcl, or the whole window with nullptr, to its update region and
// wakes its thread for the paint (paint.cpp).
bool InvalidateWindow(Window& w, const RECTL* prcl);
// Drops the capture and the focus of a window going away (input.cpp).
void ForgetInputOf(HWND hwnd);

}  // namespace core::windows
