#pragma once
// Window operations (WINOP), the state and geometry reports, and the geometry
// helpers the window features share. UI thread only: nothing here has a lock.
#include <windows.h>

#include <string>

namespace mirelo {

// Process-wide switches of the window operations.
struct WindowSwitches {
  bool geometry_reports = false;
  bool click_through = false;
  std::string level = "normal";
  bool main_fullscreen = false;
  LONG saved_style = 0, saved_ex_style = 0;
  WINDOWPLACEMENT saved_placement{};
  int main_min_width = 0, main_min_height = 0;
  bool programmatic_resize = false;
};
WindowSwitches& window_switches();

void report_window_state(HWND window, int focus);  // focus: -1 ask Windows, 0, 1
void report_geometry(HWND window);
void size_move_notify(HWND window, UINT message);
// A window is gone: its last state and its place as the moving window.
void forget_window_reports(HWND window, const std::string& id);

void window_op(const std::string& window_id, const std::string& op);

// Sets or clears style bits and keeps the client size what it was.
void set_style_bits(HWND window, LONG bits, bool on);
void ensure_on_screen(HWND window);
void center_on_screen(HWND window, int screen_id);
void set_main_fullscreen(bool on);
void apply_min_size(HWND window, MINMAXINFO* info, int min_width, int min_height);

// Fills the main window's host hooks and the controller-request check.
void install_window_features();

}  // namespace mirelo
