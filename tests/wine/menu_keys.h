#pragma once
// Driving another process's menus as a user's keyboard does: find the menu
// window that opened, post keys to its menu loop.
#include <windows.h>

namespace mirelo {

// A visible top-level window of the process with that class ("#32768" for an
// open popup menu); null when none shows within about three seconds.
inline HWND visible_window_of(DWORD pid, const wchar_t* class_name) {
  struct Search {
    DWORD pid;
    const wchar_t* class_name;
    HWND found;
  } search{pid, class_name, nullptr};
  for (int i = 0; i < 60 && !search.found; ++i) {
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD owner = 0;
          GetWindowThreadProcessId(w, &owner);
          wchar_t name[32] = {};
          GetClassNameW(w, name, 32);
          if (owner != s->pid || lstrcmpW(name, s->class_name) != 0 || !IsWindowVisible(w)) return TRUE;
          s->found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(50);
  }
  return search.found;
}

inline void post_key(HWND window, UINT vk) {
  PostMessageW(window, WM_KEYDOWN, vk, 1);
  PostMessageW(window, WM_KEYUP, vk, 0xC0000001);
}

}  // namespace mirelo
