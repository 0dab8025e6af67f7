// Windows on two screens side by side: a position in logical units on the
// second screen, the reachable clamp against the union of both, centring on
// the screen the window is on, the screen a window reports, and GET
// "screens". They need the display that scripts/wine-env.sh starts with
// WINE_ENV_TWOSCREENS=1 (Xorg's dummy driver, 96 DPI); elsewhere they skip,
// and with MIRELO_EXPECT_TWO_SCREENS set (the test script's two-screen run) a
// missing set-up fails instead. At 96 DPI logical units are pixels, and the
// second screen's logical rectangle is its pixel rectangle.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/wine/window_placement.h"
#include "wire/json_quote.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<MONITORINFOEXW>*>(list)->push_back(info);
  return TRUE;
}

// The monitor's device interface path, as the display devices list names it.
std::string device_path_of(const WCHAR* display) {
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  return EnumDisplayDevicesW(display, 0, &device, EDD_GET_DEVICE_INTERFACE_NAME) ? narrow(device.DeviceID) : "";
}

// The friendly name of the monitor that the display configuration shows on
// that GDI display.
std::string friendly_name_of(const WCHAR* display) {
  UINT32 paths = 0, modes = 0;
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes) != ERROR_SUCCESS) return "";
  std::vector<DISPLAYCONFIG_PATH_INFO> path(paths);
  std::vector<DISPLAYCONFIG_MODE_INFO> mode(modes);
  if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &paths, path.data(), &modes, mode.data(), nullptr) != ERROR_SUCCESS)
    return "";
  for (UINT32 i = 0; i < paths; ++i) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header = {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, sizeof source, path[i].sourceInfo.adapterId,
                     path[i].sourceInfo.id};
    if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS || wcscmp(source.viewGdiDeviceName, display) != 0)
      continue;
    DISPLAYCONFIG_TARGET_DEVICE_NAME target{};
    target.header = {DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, sizeof target, path[i].targetInfo.adapterId,
                     path[i].targetInfo.id};
    return DisplayConfigGetDeviceInfo(&target.header) == ERROR_SUCCESS ? narrow(target.monitorFriendlyDeviceName) : "";
  }
  return "";
}

class TwoScreens : public WindowPlacementTest {
 protected:
  void SetUp() override {
    EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&monitors));
    const UINT dpi = GetDpiForSystem();
    const bool side_by_side = monitors.size() == 2 && (monitors[0].dwFlags & MONITORINFOF_PRIMARY) &&
                              monitors[0].rcMonitor.left == 0 && monitors[0].rcMonitor.top == 0 &&
                              monitors[1].rcMonitor.left == monitors[0].rcMonitor.right &&
                              monitors[1].rcMonitor.top == 0;
    launch_in_setup(dpi == 96 && side_by_side,
                    "this display has " + std::to_string(monitors.size()) + " screen(s) at " + std::to_string(dpi) +
                        " DPI, not two side by side at 96 (WINE_ENV_TWOSCREENS=1)",
                    "MIRELO_EXPECT_TWO_SCREENS");
  }
  const RECT& second() const { return monitors[1].rcMonitor; }
  // The next state report of the window, which must name that screen.
  void expect_reported_on(const std::string& id, int screen) {
    auto state = launcher.peer.expect_line("WINSTATE " + id + " ");
    ASSERT_TRUE(state) << state.error;
    EXPECT_NE(state.line.find("\"screenId\":" + std::to_string(screen) + "}"), std::string::npos) << state.line;
  }
  // Waits for a state report of the window on that screen.
  void await_report_on(const std::string& id, int screen) {
    const std::string prefix = "WINSTATE " + id + " ", tail = "\"screenId\":" + std::to_string(screen) + "}";
    auto state = launcher.peer.expect_line_if(
        [&](const std::string& line) {
          return line.rfind(prefix, 0) == 0 && line.size() >= tail.size() &&
                 line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        },
        prefix + "... " + tail);
    ASSERT_TRUE(state) << state.error;
  }

  std::vector<MONITORINFOEXW> monitors;
};

TEST_F(TwoScreens, AWindowOpenedOnTheSecondScreenLandsThereAndCentresThere) {
  const RECT& screen = second();
  HWND window = open(open_line("w1", "400x300", std::to_string(screen.left + 100), "120"));
  ASSERT_NE(window, nullptr);
  const RECT frame = rect_of(window);
  EXPECT_EQ(frame.left, screen.left + 100);
  EXPECT_EQ(frame.top, 120);
  expect_reported_on("w1", 1);

  ASSERT_TRUE(launcher.peer.send("WINOP@w1 center"));
  settle();
  const RECT& work = monitors[1].rcWork;
  const RECT centred = rect_of(window);
  const long width = frame.right - frame.left, height = frame.bottom - frame.top;
  EXPECT_EQ(centred.right - centred.left, width);
  EXPECT_EQ(centred.bottom - centred.top, height);
  EXPECT_EQ(centred.left, work.left + (work.right - work.left - width) / 2);
  EXPECT_EQ(centred.top, work.top + (work.bottom - work.top - height) / 2);
  close("w1");
}

TEST_F(TwoScreens, AWindowMovedToTheOtherScreenReportsThatScreen) {
  HWND window = open(open_line("w2", "300x200", "100", "100"));
  ASSERT_NE(window, nullptr);
  expect_reported_on("w2", 0);
  ASSERT_TRUE(launcher.peer.send("WINOP@w2 pos " + std::to_string(second().left + 200) + " 300"));
  await_report_on("w2", 1);
  EXPECT_EQ(rect_of(window).left, second().left + 200);
  ASSERT_TRUE(launcher.peer.send("WINOP@w2 pos 100 100"));
  await_report_on("w2", 0);
  close("w2");
}

TEST_F(TwoScreens, FarPositionsKeepSixtyPixelsOnTheUnionOfTheScreens) {
  const LONG right = second().right;
  const LONG bottom = std::max(monitors[0].rcMonitor.bottom, second().bottom);
  const LONG past_first = monitors[0].rcMonitor.right + 300;  // well inside the second screen
  // A frameless window of 300 x 200 units is 300 x 200 pixels at 96 DPI.
  const struct {
    LONG x, y, left, top;
  } cases[] = {
      {5000, 5000, right - 60, bottom - 60},
      {-5000, -5000, 60 - 300, 0},
      {past_first, 500, past_first, 500},  // kept: the first screen alone would pull it back
      {right - 30, 500, right - 60, 500},
  };
  for (const auto& c : cases) expect_far_window(std::to_string(c.x), std::to_string(c.y), c.left, c.top, 300, 200);
}

TEST_F(TwoScreens, GetScreensDescribesBothScreens) {
  ASSERT_TRUE(launcher.peer.send("GET sc screens"));
  auto got = launcher.peer.expect_line("GOT sc ");
  ASSERT_TRUE(got) << got.error;
  std::string expected = "[";
  for (size_t i = 0; i < monitors.size(); ++i) {
    const RECT &b = monitors[i].rcMonitor, &w = monitors[i].rcWork;
    char object[512];
    std::snprintf(object, sizeof object,
                  "\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld,\"visible\":{\"x\":%ld,\"y\":%ld,\"width\":%ld,"
                  "\"height\":%ld},\"scale\":1.00,\"primary\":%s,\"internal\":false,\"pixels\":{\"width\":%ld,"
                  "\"height\":%ld,\"visible\":{\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld}}}",
                  b.left, b.top, b.right - b.left, b.bottom - b.top, w.left, w.top, w.right - w.left, w.bottom - w.top,
                  i == 0 ? "true" : "false", b.right - b.left, b.bottom - b.top, w.left - b.left, w.top - b.top,
                  w.right - w.left, w.bottom - w.top);
    // Wine gives each monitor its own device path and friendly name, so
    // neither falls back to the GDI name.
    const std::string uid = device_path_of(monitors[i].szDevice), name = friendly_name_of(monitors[i].szDevice);
    ASSERT_FALSE(uid.empty());
    ASSERT_FALSE(name.empty());
    expected += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"uid\":" + json_quote(uid) +
                ",\"name\":" + json_quote(name) + "," + object;
  }
  expected += "]";
  EXPECT_EQ(got.line.substr(7), expected);
}

}  // namespace
}  // namespace mirelo
