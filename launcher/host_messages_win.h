#pragma once
// Every custom window message and timer id of the host window, in one place.
#include <windows.h>

#include "launcher/ui_queue_win.h"

namespace mirelo {

// Timers on the host window.
constexpr UINT_PTR kClipboardPollTimer = 28929;    // 0x7101, started by the clipboard watch
constexpr UINT_PTR kScreenChangeTimer = 28930;     // 0x7102, the display-change debounce
constexpr UINT_PTR kDeferredShowTimer = 28931;     // 0x7103, started at start-up for deferred show
constexpr UINT kScreenChangeDebounceMs = 500;
constexpr UINT kDeferredShowFallbackMs = 3000;

// The tray icon's callback message (Shell_NotifyIconW uCallbackMessage).
constexpr UINT kTrayCallbackMessage = WM_APP + 2;  // 0x8002
// kRunHandlerMessage (WM_APP + 3) lives beside the queue it wakes.
static_assert(kRunHandlerMessage == WM_APP + 3, "the run-handler message is WM_APP + 3");

// The tray icon id on the host window.
constexpr UINT kTrayIconId = 1;

}  // namespace mirelo
