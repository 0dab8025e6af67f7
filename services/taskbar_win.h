#pragma once
// ATTENTION, BADGE, PROGRESS and APPICON: the taskbar button and the window
// icons. None of them answers; all fail silently.
#include <windows.h>

#include <string>

namespace mirelo {

// The badge drawn as a small icon: a red disc with the text (at most two
// UTF-16 units, else a bullet) in white bold. Null when drawing failed. The
// caller owns the icon.
HICON draw_badge_icon(const std::wstring& text);

// The icons that a window opened now gets: those set by APPICON, each in
// place of the application's own icon when there is one. Both null when there
// is neither. The icons stay owned here.
struct WindowIcons {
  HICON big = nullptr, small = nullptr;
};
WindowIcons icons_for_new_window();

}  // namespace mirelo
