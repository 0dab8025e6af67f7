#pragma once
// The launcher's model of the displays, as plain computations over made-up or
// enumerated screens: the device-independent layout, hit-testing, conversions
// between logical and pixel coordinates, and the screens JSON. The Win32 side
// (windows/screens_win.h) enumerates the monitors and calls into this.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The monitor handle type, declared the way <windows.h> declares it so that
// this header stays free of Windows headers.
struct HMONITOR__;

namespace mirelo {

// Nearest integer, halves away from zero: every rounding of screen maths.
// Non-finite values give 0 and results saturate at the 32-bit range.
int32_t round_half_away(double value);

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

struct PixelPoint {
  int32_t x = 0, y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct LogicalPoint {
  double x = 0, y = 0;
};

// One display. The screen id is its index in enumeration order, valid for one
// display configuration only.
struct Screen {
  HMONITOR__* monitor = nullptr;
  PixelRect bounds;     // physical pixels of the virtual screen
  PixelRect work_area;  // bounds less taskbar and docked bars
  double scale = 1.0;   // effective DPI / 96
  int32_t logical_x = 0, logical_y = 0;
  int32_t logical_width = 0, logical_height = 0;
  bool primary = false;
  std::u16string device_name;  // GDI device name, e.g. \\.\DISPLAY1
};

// Fills the logical sizes and positions of every screen: a breadth-first walk
// over shared pixel edges from the primary screen, so that screens that touch
// in pixels touch in the logical plane too, whatever their scales. Offsets
// along a shared edge are divided by the scale of the screen already placed.
// Screens not connected to the primary keep their own pixel origin / scale.
void lay_out_screens(std::vector<Screen>& screens);

// The screen whose logical rectangle holds the point (left and top edges
// inside, right and bottom outside), else the nearest one (the earlier on a
// tie); null when the list is empty.
const Screen* screen_at_logical_point(const std::vector<Screen>& screens, double x, double y);

PixelPoint logical_to_physical(const Screen& screen, double x, double y);
// Not rounded: callers round where they print.
LogicalPoint physical_to_logical(const Screen& screen, PixelPoint point);

// A logical point placed on the screen that holds it: its pixel point and that
// screen's scale. With no screens the point passes through rounded, scale 1.
struct PlacedPoint {
  PixelPoint pixel;
  double scale = 1.0;
};
PlacedPoint place_logical_point_on(const std::vector<Screen>& screens, double x, double y);

// What the display configuration says about the monitor behind one GDI device.
struct DisplayName {
  std::string device_path;    // stable across restarts where Windows keeps it
  std::string friendly_name;  // the monitor's model name, often
  bool built_in = false;
};
using DisplayNames = std::map<std::u16string, DisplayName>;

// Embedded DisplayPort, embedded UDI and internal outputs are built-in panels;
// LVDS and everything else count as external.
bool is_built_in_output(uint32_t output_technology);

// The "uid", "name" and "internal" of one screen in the screens JSON.
struct ScreenIdentity {
  std::string uid, name;
  bool internal = false;
};
// device_name_utf8 is the screen's GDI device name in UTF-8; found is the
// display-configuration record under that name, or null.
ScreenIdentity identify_screen(const std::string& device_name_utf8, const DisplayName* found);

// The JSON array that the "screens" query answers, one object per screen in
// order; identities[i] belongs to screens[i].
std::string format_screens_json(const std::vector<Screen>& screens, const std::vector<ScreenIdentity>& identities);

}  // namespace mirelo
