// The screens of the moment under Wine: one Xvfb display at Wine's default
// 96 DPI, where every scale is exactly 1 and logical units are pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "windows/screens_win.h"

namespace mirelo {
namespace {

// Checks the screen functions against figures taken straight from Windows: the fixture reads the
// screen size and work area, and the tests compare them with the enumerated screen, the placing
// and finding of points, and the JSON text. A failed assertion in SetUp keeps the test body from
// running, so no comparison is made at another DPI.
class ScreensAt96Dpi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetDpiForSystem(), 96u) << "the test prefix runs at Wine's default 96 DPI";
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_, 0));
  }
  // What Windows itself says, not what our code computes.
  const int width_ = GetSystemMetrics(SM_CXSCREEN);
  const int height_ = GetSystemMetrics(SM_CYSCREEN);
  RECT work_{};
};

TEST_F(ScreensAt96Dpi, OneScreenWhoseLogicalRectangleIsItsPixels) {
  const std::vector<Screen> screens = enumerate_screens();
  ASSERT_EQ(screens.size(), 1u);
  const Screen& screen = screens[0];
  EXPECT_TRUE(screen.primary);
  EXPECT_EQ(screen.scale, 1.0);
  EXPECT_EQ(monitor_scale(screen.monitor), 1.0);
  EXPECT_EQ(window_scale(GetDesktopWindow()), 1.0);
  EXPECT_EQ(window_scale(nullptr), 1.0);  // no host window in this process
  EXPECT_EQ(screen.bounds.left, 0);
  EXPECT_EQ(screen.bounds.top, 0);
  // A RECT's right and bottom edges are exclusive, so with the origin at 0,0 they equal the width
  // and height.
  EXPECT_EQ(screen.bounds.right, width_);
  EXPECT_EQ(screen.bounds.bottom, height_);
  EXPECT_EQ(screen.logical_x, 0);
  EXPECT_EQ(screen.logical_y, 0);
  EXPECT_EQ(screen.logical_width, width_);
  EXPECT_EQ(screen.logical_height, height_);
  EXPECT_FALSE(screen.device_name.empty());
}

TEST_F(ScreensAt96Dpi, PlacesAndFindsPointsOnThatScreen) {
  const std::vector<Screen> screens = enumerate_screens();
  ASSERT_EQ(screens.size(), 1u);
  // At scale 1 only the rounding shows: 10.5 becomes 11 and 20.4 becomes 20.
  const PlacedPoint placed = place_logical_point(10.5, 20.4);
  EXPECT_EQ(placed.pixel.x, 11);
  EXPECT_EQ(placed.pixel.y, 20);
  EXPECT_EQ(placed.scale, 1.0);
  // The result points into the vector passed in, so comparing addresses proves which element was
  // found; the vector must outlive the pointer.
  EXPECT_EQ(screen_at_physical_point(screens, POINT{5, 5}), &screens[0]);
  // Far outside every monitor: the nearest one.
  EXPECT_EQ(screen_at_physical_point(screens, POINT{width_ + 500, -400}), &screens[0]);
  EXPECT_EQ(screen_at_physical_point({}, POINT{5, 5}), nullptr);
}

TEST_F(ScreensAt96Dpi, DescribesTheScreenInJson) {
  const std::string json = screens_json();
  const int wx = work_.left, wy = work_.top, ww = work_.right - work_.left, wh = work_.bottom - work_.top;
  char tail[512];
  // The uid and name differ between machines, so only the fixed beginning and this tail are
  // compared exactly. The tail's closing bracket also shows that the array ends after this one
  // screen.
  std::snprintf(tail, sizeof tail,
                "\"x\":0,\"y\":0,\"width\":%d,\"height\":%d,\"visible\":{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d},"
                "\"scale\":1.00,\"primary\":true,\"internal\":false,\"pixels\":{\"width\":%d,\"height\":%d,"
                "\"visible\":{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d}}}]",
                width_, height_, wx, wy, ww, wh, width_, height_, wx, wy, ww, wh);
  EXPECT_EQ(json.rfind("[{\"id\":0,\"uid\":\"", 0), 0u) << json;
  // This has to be fatal: with a shorter json the unsigned subtraction below would wrap round and
  // substr would throw.
  ASSERT_GE(json.size(), std::strlen(tail)) << json;
  EXPECT_EQ(json.substr(json.size() - std::strlen(tail)), tail) << json;
  EXPECT_NE(json.find("\",\"name\":\""), std::string::npos) << json;
}

}  // namespace
}  // namespace mirelo
