// The per-view worker thread.
#pragma once

#include "viewdata/viewdata.h"

// The stack the worker asks for; the layer raises it to what the system needs.
constexpr ULONG WORKER_STACK_SIZE = 8192;

// Thread function; its argument is the view's CalcParams.
void WorkerThread(void* pArg);
