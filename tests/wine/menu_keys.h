#pragma once
// Driving another process's menus as a user's keyboard does: find the menu
// window that opened, post keys to its menu loop.
#include <windows.h>

#include <initializer_list>
#include <iterator>
#include <vector>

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

// Opens the bar's menu at `menu` (0 = first) of the process's window and
// chooses the entry `item` steps below the first, as the keyboard does; false
// when no menu opened.
inline bool choose_menu_entry(DWORD pid, HWND window, int menu, int item) {
  PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
  Sleep(150);
  for (int i = 0; i < menu; ++i) post_key(window, VK_RIGHT);
  post_key(window, VK_DOWN);
  HWND popup = visible_window_of(pid, L"#32768");
  if (popup == nullptr) return false;
  for (int i = 0; i < item; ++i) post_key(popup, VK_DOWN);
  post_key(popup, VK_RETURN);
  for (int i = 0; i < 40 && IsWindowVisible(popup); ++i) Sleep(50);
  return true;
}

// Keys typed in the page reach the launcher as the runtime offers them: real
// key messages on the browser's child window, the keyboard state read by the
// launcher itself.
inline void type_keys(std::initializer_list<WORD> modifiers, WORD key) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  for (WORD m : modifiers) add(m, false);
  add(key, false);
  add(key, true);
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) add(*it, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace mirelo
