#pragma once
// The displays of the moment, as Windows reports them. Nothing is cached: every
// call enumerates afresh, so answers follow plugging, rearranging and
// rescaling without any change notification. UI thread, except the two scale
// look-ups, which are safe from any thread.
#include <windows.h>

#include <string>
#include <vector>

#include "windows/screen_layout.h"

namespace mirelo {

// Every monitor in EnumDisplayMonitors order, with the logical layout filled
// in; empty when Windows reports none.
std::vector<Screen> enumerate_screens();

// Effective DPI / 96 of a monitor, or 1.0 when the DPI cannot be read.
double monitor_scale(HMONITOR monitor);
// DPI / 96 of a window (null means the host window), or 1.0.
double window_scale(HWND window);

// The screen of the monitor nearest to a pixel point; the first screen when
// that monitor is not in the list; null when the list is empty.
const Screen* screen_at_physical_point(const std::vector<Screen>& screens, POINT point);

// A logical point on the current screens: its pixel point and the scale of the
// screen that holds it.
PlacedPoint place_logical_point(double x, double y);

// The display-configuration names of the active GDI sources (first active
// path of a source wins); empty when the configuration cannot be read.
DisplayNames read_display_names();

// The answer to the "screens" query.
std::string screens_json();

}  // namespace mirelo
