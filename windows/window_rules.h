#pragma once
// The decisions behind secondary windows, window operations and state reports,
// as plain computations: which window ids are acceptable, what a WINOP text
// asks for, where a window placed by position must go to stay reachable, the
// centring maths, the WINSTATE text and its repeat suppression, and the
// bookkeeping of the interactive move loop. The Win32 side (windows/*_win.cpp)
// asks these and calls Windows.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "windows/screen_layout.h"

namespace mirelo {

// A window id the backend may open: 1 to 64 letters, digits, '.', '_' or '-'.
// Anything else could break a wire line or the script the id is written into.
bool is_valid_window_id(std::string_view id);

// The bridge script of a secondary window, its id given as a JSON string
// literal so that no id can end the literal early.
std::string secondary_prelude_script(std::string_view id, bool frameless);

// What one WINOP text asks for, after the table's order of tests.
enum class WinOpKind {
  none,
  hide,
  show,
  center,
  minimize,
  restore,
  zoom,
  minsize,
  zoomfactor,
  fullscreen_toggle,  // "fullscreen" exactly
  fullscreen_set,     // "fullscreen " + value
  fullscreen_other,   // any other op beginning with "fullscreen"
  ontop,
  resizable,
  clickthrough,
  level,
  pos,
  spos,
  pxsize,
  fsscreen,
  onscreen,
  rescue,
  hideonclose,
  presence,
};

struct WinOpMatch {
  WinOpKind kind = WinOpKind::none;
  std::string rest;  // the op after its prefix
  bool on = false;   // the rest is exactly "1"
};

// Matches an op for the main window or a secondary one: operations for the
// main window only match nothing for a secondary window.
WinOpMatch match_window_op(std::string_view op, bool main_window);

// "%d %d" where both numbers must be there.
std::optional<std::pair<int, int>> parse_two_ints(std::string_view text);
// "%dx%d" where both numbers must be there.
std::optional<std::pair<int, int>> parse_int_by_int(std::string_view text);

// The "spos" arguments: screen id, two decimal numbers and at most three
// letters of a unit word ("pt" by default). Nothing when fewer than three
// fields parse, or when a number is not finite.
struct ScreenPosition {
  int screen = -1;
  double x = 0, y = 0;
  std::string units = "pt";
};
std::optional<ScreenPosition> parse_screen_position(std::string_view text);
// Where "spos" puts the window's top-left: the offset from the screen's pixel
// top-left (its bounds, not its work area), in pixels when `pixels`, else in
// logical units at the screen's scale. The sum is rounded, not the offset
// alone, so that halves go away from zero on either side of the origin.
PixelPoint screen_position_point(const Screen& screen, double x, double y, bool pixels);

// A coordinate or size from the backend, scaled to pixels: nothing when the
// value is not finite; otherwise held to a range that keeps every later
// integer conversion defined.
std::optional<double> finite_coordinate(double value);
int32_t scaled_pixels(double logical, double scale);

// A rectangle of the virtual screen or of a work area, in pixels.
struct Area {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// The top-left corner that keeps at least 60 pixels of a window `outer_width`
// wide reachable on the virtual screen.
struct Corner {
  int32_t x = 0, y = 0;
  bool operator==(const Corner&) const = default;
};
Corner keep_reachable(Corner corner, int32_t outer_width, const Area& virtual_screen);

// The corner that centres a window of the given size in a work area
// (truncating division; the window may stick out of a smaller area).
Corner centred_corner(const Area& work, int32_t width, int32_t height);

// The rectangle that centres a window on a screen's work area, shrunk to fit.
struct Placement {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};
Placement centred_fit(const Area& work, int32_t width, int32_t height);

// The clamp that pulls a window into an area, top-left winning when it is too
// large.
Corner clamp_into(const Area& area, Corner corner, int32_t width, int32_t height);

// The state of one window as WINSTATE reports it.
struct WindowState {
  bool fullscreen = false, maximized = false, minimized = false, focused = false;
  int screen_id = 0;
};
std::string window_state_json(const WindowState& state);

// The last WINSTATE text sent for each window id.
class WindowStateMemory {
 public:
  // True when the text differs from the last one sent for the id, which it
  // then becomes.
  bool changed(const std::string& id, const std::string& text);
  void forget(const std::string& id);

 private:
  std::map<std::string, std::string> last_;
};

// The window inside an interactive move or resize loop: no WINGEOM for it
// until the loop ends.
enum class SizeMoveMessage { enter, exit, move };
struct SizeMoveReaction {
  bool report_state = false;
  bool report_geometry = false;
};
class SizeMoveTracker {
 public:
  SizeMoveReaction on_message(const void* window, SizeMoveMessage message);
  bool is_moving(const void* window) const { return window != nullptr && window == moving_; }
  // The window is gone: a handle that Windows may give again must not stay.
  void forget(const void* window);

 private:
  const void* moving_ = nullptr;
};

// The bits that leaving fullscreen puts back: those that fullscreen took away
// and those it added, and nothing that changed while fullscreen.
uint32_t style_after_fullscreen(uint32_t saved, uint32_t current, uint32_t removed, uint32_t added);

}  // namespace mirelo
