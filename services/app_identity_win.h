#pragma once
// The application identity Windows needs for toasts: the process's and each
// window's AppUserModelID, and a Start-menu shortcut that carries the same id.
#include <windows.h>

#include <string>

namespace mirelo {

// make_app_id_text of the application title, in UTF-16.
std::wstring make_app_id();

// The MIRELO_APP_EXE path (1-259 characters), read once; empty when unset.
const std::wstring& app_exe();

// Sets the window's AppUserModel id, relaunch command, name and icon when
// MIRELO_APP_EXE is set; any failure leaves the window as it was.
void set_window_identity(HWND window);

// Makes sure the per-user Start-menu shortcut `name`.lnk exists, points at the
// application (MIRELO_APP_EXE, else this program) and carries `app_id`.
// Nothing is written when it already does. Failures are silent.
void ensure_start_menu_shortcut(const std::wstring& app_id, const std::wstring& name);

// Start-up: the window's identity (null in no-main-window mode) and the
// shortcut, both only when MIRELO_APP_EXE is set.
void apply_start_up_identity(HWND main_window);

}  // namespace mirelo
