/*
 * Adds or removes the main window's taskbar button by changing its owner, since Windows gives an
 * owned window no button unless its style asks for one.
 */
#include "windows/taskbar_presence_win.h"

#include <windows.h>

#include "launcher/host_links_win.h"
#include "launcher/state_win.h"

namespace mirelo {
namespace {

// Created on first need and never destroyed. UI thread only.
HWND g_taskbar_owner = nullptr;

HWND taskbar_owner() {
  if (g_taskbar_owner != nullptr) return g_taskbar_owner;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MireloTaskbarOwner";
  RegisterClassW(&window_class);
  g_taskbar_owner = CreateWindowExW(0, L"MireloTaskbarOwner", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    window_class.hInstance, nullptr);
  return g_taskbar_owner;
}

}  // namespace

// When the owner cannot be created, this returns before skip_taskbar changes, so flag and window
// stay in step.
void set_taskbar_presence(bool visible) {
  HWND main = state().main_window;
  HWND owner = nullptr;
  if (!visible) {
    owner = taskbar_owner();
    if (owner == nullptr) return;
  }
  main_window_links().skip_taskbar = !visible;
  if (main == nullptr) return;
  if (IsWindowVisible(main)) {
    // The taskbar decides about a button when a window is shown, so a visible window is hidden
    // around the change; SW_SHOWNA brings it back without activation.
    ShowWindow(main, SW_HIDE);
    SetWindowLongPtrW(main, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    ShowWindow(main, SW_SHOWNA);
  } else {
    SetWindowLongPtrW(main, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  }
}

}  // namespace mirelo
