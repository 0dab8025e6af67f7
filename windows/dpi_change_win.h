#pragma once
// The DPI a window had just before a DPI change, remembered on
// WM_GETDPISCALEDSIZE and consumed on WM_DPICHANGED, so that the page keeps
// its size in logical units when a window moves to a screen of another scale.
// Shared by the main window and the secondary windows. UI thread only: the
// memory has no lock.
#include <windows.h>

#include <optional>

namespace mirelo {

// Stores the window's current DPI (its scale x 96, rounded), replacing any
// earlier value.
void remember_dpi(HWND window);
// The remembered DPI of the window, removed from the memory; nothing when
// none was remembered.
std::optional<UINT> take_remembered_dpi(HWND window);
// Drops the window's entry (a window destroyed mid-change).
void forget_dpi(HWND window);

// Resizes the window so that its client area is width x height pixels; does
// nothing when it already is.
void set_client_size(HWND window, int width, int height);

// The client size that keeps the same logical size at new_dpi that
// client_width x client_height had at old_dpi.
SIZE client_size_for_dpi(int client_width, int client_height, UINT old_dpi, UINT new_dpi);

}  // namespace mirelo
