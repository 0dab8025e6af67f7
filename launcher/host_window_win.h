#pragma once
// The host window procedure: the main window's subclass procedure, or the
// procedure of the hidden "MireloHost" window in no-main-window mode. It turns
// system messages into event lines and runs the handlers queued for the UI
// thread when there is no engine.
#include <windows.h>

namespace mirelo {

LRESULT CALLBACK host_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Start-up's "SYS theme" line: reads the current theme, remembers it and sends it.
void report_initial_theme();

}  // namespace mirelo
