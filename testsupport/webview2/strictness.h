#pragma once
// What makes the stand-in as unforgiving as the real runtime: its objects
// answer only the thread that created them, every live object is counted, and
// a released object keeps its memory so that a stale pointer is caught and
// reported instead of reading freed memory.
#include <unknwn.h>
#include <windows.h>

#include "testsupport/webview2/standin_lines.h"

namespace mirelo::standin {

// ---- Threads ----------------------------------------------------------------
// S_OK on `owner`; otherwise reports "wrong-thread" and gives the runtime's
// RPC_E_WRONG_THREAD, which the caller returns untouched.
HRESULT refuse_other_thread(DWORD owner, const char* object, const char* method);

// ---- Live objects
// ------------------------------------------------------------- kind is a
// string literal ("webview", "controller", ...).
void count_created(const char* kind);
void count_destroyed(const char* kind);
// The "leaks" report: at=<exit|unload>, module, pid, total and one field per
// kind that still has live objects.
Line leaks_line(const char* at, const char* module_name);

// ---- Released objects
// ----------------------------------------------------------- Turns the storage
// of an object whose destructor has run into a released object of `kind` for
// the rest of the process. The storage must have been allocated with new, hold
// at least two pointers and carry the COM interface at its start; it is never
// freed.
void bury(void* storage, const char* kind);

}  // namespace mirelo::standin
