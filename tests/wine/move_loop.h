#pragma once
// Driving the system's move and size loops of another process's window as a
// user's mouse does: the button pressed and released with SendInput, and the
// loop seen running through the window thread's GUI state.
#include <windows.h>

#include <chrono>
#include <thread>

namespace mirelo {

inline void send_mouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

// The window the move or size loop of that window's thread runs for, or null.
inline HWND move_size_window(HWND of_thread_window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(of_thread_window, nullptr), &info)) return nullptr;
  return info.hwndMoveSize;
}

// Waits up to about three seconds for the loop to be running (or not).
inline bool wait_move_size(HWND window, bool running) {
  for (int i = 0; i < 60; ++i) {
    if ((move_size_window(window) != nullptr) == running) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace mirelo
