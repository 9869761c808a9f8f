// A picture of a view's region written to a file at any size, computed a
// few rows at a time by the regular class's team on a thread of its own,
// beside the view and its worker: the view's thread only starts it, hears
// its progress and may cancel it. It is computed in the regular class,
// whatever the worker's: the user waits for this picture, and in the idle
// class any other work on the machine would starve it.
#pragma once

#include <atomic>
#include <string>

#include "bands.h"
#include "viewdata/viewdata.h"

// Results of an export, in UM_EXPORT_DONE's mp1.
constexpr LONG EXPORT_OK = 0;
constexpr LONG EXPORT_CANCELLED = 1;   // asked for; no file was left
constexpr LONG EXPORT_CANT_CREATE = 2; // no file could be written in the target's directory
constexpr LONG EXPORT_NAME_TAKEN = 3;  // a file of the name exists and replacing it was not agreed to
constexpr LONG EXPORT_TOO_LARGE = 4;   // the format cannot hold a picture of this size
constexpr LONG EXPORT_WRITE_FAILED = 5;
constexpr LONG EXPORT_NO_MEMORY = 6;   // a deep picture's reference orbit did not fit; no file was left

// The largest side of an exported picture.
constexpr LONG MAX_EXPORT_SIDE = 32768;

// One export. The window fills the first fields, starts it, and owns it
// again when UM_EXPORT_DONE brings it back (mp2); until then only fCancel
// may be touched, from any thread.
struct ExportJob {
    WholePicture pic;  // the output's size and the view's parameters
    int ss;            // samples a side of every pixel, 1 to MAX_SUPERSAMPLE
    std::string target;  // the file; ".png" (any case) writes a PNG, else the program's BMP
    bool fReplace;       // the user agreed to replace an existing file of that name
    HWND hwndClient;     // gets UM_EXPORT_PROGRESS (mp1 per cent) and UM_EXPORT_DONE
    std::atomic<bool> fCancel{false};
    TID tid = 0;
};

// Starts the export's thread; FALSE when it cannot start (the job stays
// the caller's and nothing is posted).
BOOL StartExport(ExportJob* pJob);

// Runs an export on the calling thread and returns its result (what
// StartExport's thread posts); the job stays the caller's. Progress goes
// to hwndClient when it is set.
LONG RunExport(ExportJob* pJob);
