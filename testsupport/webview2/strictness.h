#pragma once
// What makes the stand-in as unforgiving as the real runtime: its objects
// answer only the thread that created them, every live object is counted, and
// a released object keeps its memory so that a stale pointer is caught and
// reported instead of reading freed memory.
#include <windows.h>
#include <unknwn.h>

#include <atomic>

#include "testsupport/webview2/standin_lines.h"

namespace mirelo::standin {

// ---- Threads ------------------------------------------------------------------
// S_OK on `owner`; otherwise reports "wrong-thread" and gives the runtime's
// RPC_E_WRONG_THREAD, which the caller returns untouched.
[[nodiscard]] HRESULT refuse_other_thread(DWORD owner, const char* object, const char* method);

// ---- Live objects -------------------------------------------------------------
// The references of one object, and how many of them the stand-in's own
// queued work holds (a completion not yet run): those are not the host's.
struct ObjectTally {
  explicit ObjectTally(const char* kind) : kind(kind) {}
  const char* kind;  // a string literal: "webview", "controller", ...
  std::atomic<ULONG> refs{1};
  std::atomic<ULONG> queued{0};
};
// Enters and removes a live object; the tally stays where it is meanwhile.
void count_created(const ObjectTally* tally);
void count_destroyed(const ObjectTally* tally);
// The "leaks" report: at=<exit|unload>, module, pid, total and, for each kind,
// the live objects that something besides the stand-in's queued work holds.
Line leaks_line(const char* at, const char* module_name);

// ---- Released objects ---------------------------------------------------------
// Turns the storage of an object whose destructor has run into a released
// object of `kind` for the rest of the process. The storage must have been
// allocated with new, hold at least two pointers and carry the COM interface at
// its start; it is never freed.
void bury(void* storage, const char* kind);

}  // namespace mirelo::standin
