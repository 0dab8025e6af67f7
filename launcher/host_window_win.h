#pragma once
// The host window procedure: the main window's subclass procedure, or the
// procedure of the hidden "MireloHost" window in no-main-window mode. It turns
// system messages into event lines and runs the handlers queued for the UI
// thread when there is no engine.
#include <windows.h>

#include <optional>

#include <cstdint>

namespace mirelo {

LRESULT CALLBACK host_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Start-up's "SYS theme" line: reads the current theme, remembers it and sends it.
void report_initial_theme();

// True when Windows is set to dark app mode (AppsUseLightTheme = 0). A missing
// key or value counts as light.
// A DWORD of the user's theme settings (Themes\Personalize), when present.
std::optional<DWORD> read_personalize_value(const wchar_t* name);
bool read_dark_theme();

// The backend's answer to a quit query (QUITR). UI thread only. Terminates when
// it answers the pending query with yes; a stale or unexpected answer changes
// nothing.
void handle_quit_answer(long qid, bool yes);

// The clipboard sequence number the poll last reported. The clipboard watch
// sets it when it starts, so that its first tick reports only a real change.
// UI thread only.
void set_last_clipboard_sequence(uint32_t sequence);

}  // namespace mirelo
