#pragma once
// Drives the dialogs of another process the way a user would, for the Wine
// tests of DLG: finds its visible "#32770" window, reads its controls and
// presses its buttons. Every wait has a deadline.
#include <windows.h>

#include <string>

#include "testsupport/peer/backend_peer.h"

namespace mirelo::testsupport {

// The first visible top-level "#32770" window of the process, once the
// process waits for input; null at the deadline.
HWND wait_for_dialog(DWORD process_id, Duration deadline = Duration(10000));
// The text of a dialog's control (WM_GETTEXT, any length).
std::wstring control_text(HWND dialog, int control_id);
// The control's rectangle in the dialog's client coordinates; empty without it.
RECT control_rect(HWND dialog, int control_id);
// Sets a control's text with WM_SETTEXT.
bool set_control_text(HWND dialog, int control_id, const std::wstring& text);
// Posts WM_COMMAND for the button, as a click does.
bool press_button(HWND dialog, int control_id);

// A wide text as the launcher writes it in a reply: UTF-8, quoted, with
// backslashes and quotes escaped (enough for paths and plain texts).
std::string json_string_of(const std::wstring& text);

}  // namespace mirelo::testsupport
