// Windows at 150 %: secondary windows' positions in logical units through
// the screen layout, the reachable clamp, centring, SIZE for both kinds of
// window and the state report. They need the prefix that scripts/wine-env.sh
// makes with WINE_ENV_SCALED=1 (144 DPI); elsewhere they skip, and with
// MIRELO_EXPECT_SCALED set (the test script's scaled run) a missing set-up
// fails instead. Wine has one DPI for all screens and Xvfb stacks Xinerama
// heads at the origin, so these run on one screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/wine/window_placement.h"

namespace mirelo {
namespace {

using testsupport::find_window_of;

class ScaledScreens : public WindowPlacementTest {
 protected:
  void SetUp() override {
    const UINT dpi = GetDpiForSystem();
    const int screens = GetSystemMetrics(SM_CMONITORS);
    launch_in_setup(dpi == 144 && screens == 1,
                    "this prefix runs at " + std::to_string(dpi) + " DPI on " + std::to_string(screens) +
                        " screen(s), not at 144 DPI on one (WINE_ENV_SCALED=1)",
                    "MIRELO_EXPECT_SCALED");
  }
};

TEST_F(ScaledScreens, AWindowIsPlacedSizedCentredAndReportedInLogicalUnits) {
  // 33 units are 49.5 pixels, rounded away from zero.
  HWND window = open(open_line("w1", "400x300", "33", "100"));
  ASSERT_NE(window, nullptr);
  const RECT frame = rect_of(window);
  EXPECT_EQ(frame.left, 50);
  EXPECT_EQ(frame.top, 150);
  const SIZE client = client_size_of(window);
  EXPECT_EQ(client.cx, 600);
  EXPECT_EQ(client.cy, 450);
  auto state = launcher.peer.expect_line("WINSTATE w1 ");
  ASSERT_TRUE(state) << state.error;
  EXPECT_NE(state.line.find(R"("minimized":false,)"), std::string::npos) << state.line;
  EXPECT_NE(state.line.find(R"("screenId":0})"), std::string::npos) << state.line;

  ASSERT_TRUE(launcher.peer.send("SIZE@w1 500 200"));
  settle();
  const SIZE resized = client_size_of(window);
  EXPECT_EQ(resized.cx, 750);
  EXPECT_EQ(resized.cy, 300);
  ASSERT_TRUE(launcher.peer.send("WINOP@w1 center"));
  settle();
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &screen));
  const RECT centred = rect_of(window);
  const RECT& work = screen.rcWork;
  const long width = centred.right - centred.left, height = centred.bottom - centred.top;
  EXPECT_EQ(width, frame.right - frame.left + 150);  // 100 more units, the frame unchanged
  EXPECT_NEAR(centred.left, work.left + (work.right - work.left - width) / 2, 1);
  EXPECT_NEAR(centred.top, work.top + (work.bottom - work.top - height) / 2, 1);
  close("w1");
}

TEST_F(ScaledScreens, SizeGivesTheMainWindowsClientAreaInLogicalUnits) {
  HWND main = find_window_of(launcher.peer.process_id(), L"webview");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(launcher.peer.send("SIZE 500 301"));
  settle();
  const SIZE client = client_size_of(main);
  EXPECT_EQ(client.cx, 750);
  EXPECT_EQ(client.cy, 452);  // 451.5, rounded away from zero
}

TEST_F(ScaledScreens, FarPositionsKeepSixtyPixelsOfTheWindowOnTheVirtualScreen) {
  const LONG left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const LONG right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN), bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // A frameless window of 300 x 200 units is 450 x 300 pixels.
  const struct {
    const char *x, *y;
    LONG left, top;
  } cases[] = {
      {"5000", "5000", right - 60, bottom - 60},
      {"-5000", "-5000", left + 60 - 450, top},
  };
  for (const auto& c : cases) expect_far_window(c.x, c.y, c.left, c.top, 450, 300);
}

}  // namespace
}  // namespace mirelo
