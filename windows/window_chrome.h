#pragma once
// What a chrome change means, apart from Windows: which caption buttons a
// window-controls text asks for, the backdrop of a vibrancy word, the trace of
// a transparency change, and the packing of a screen point into a mouse
// message's position.
#include <cstdint>
#include <string>
#include <string_view>

namespace mirelo {

// The system menu carries the close button, so a minimize or maximize
// button always comes with a close button.
struct WindowControls {
  bool system_menu = false, minimize = false, maximize = false;
  bool operator==(const WindowControls&) const = default;
};
// "all", "none", or a text searched for "close", "minimize" and "maximize".
WindowControls window_controls(std::string_view text);

// DWMWA_SYSTEMBACKDROP_TYPE values.
inline constexpr int kBackdropNone = 1;       // DWMSBT_NONE
inline constexpr int kBackdropMain = 2;       // DWMSBT_MAINWINDOW
inline constexpr int kBackdropTransient = 3;  // DWMSBT_TRANSIENTWINDOW
int backdrop_for_vibrancy(std::string_view vibrancy);

// "chrome '<id>' transparent=<field> ctrl=<0|1> setbg=<hr>", without the
// "dragdbg: " of the trace.
std::string chrome_transparency_trace(std::string_view window_id, std::string_view field, bool controller,
                                      int32_t result);

// The x and y of a screen point as a mouse message's position: each as its
// low 16 bits, so that points left of or above the primary screen (negative
// coordinates) keep their value and never spill into the other half.
uint32_t pack_screen_point(int x, int y);

}  // namespace mirelo
