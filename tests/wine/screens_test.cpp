// The screens of the moment under Wine (one Xvfb display at 96 DPI).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "windows/screens_win.h"

namespace mirelo {
namespace {

TEST(Screens, EnumeratesTheDisplaysOfTheMoment) {
  const std::vector<Screen> screens = enumerate_screens();
  ASSERT_FALSE(screens.empty()) << "no monitor reported";
  const Screen& primary = screens.front();
  EXPECT_TRUE(primary.primary);
  EXPECT_EQ(primary.bounds.left, 0);
  EXPECT_EQ(primary.bounds.width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(primary.bounds.height(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(primary.logical_width, round_half_away(primary.bounds.width() / primary.scale));
  EXPECT_FALSE(primary.device_name.empty());

  const Screen* at_origin = screen_at_physical_point(screens, POINT{5, 5});
  EXPECT_EQ(at_origin, &screens.front());
  EXPECT_EQ(screen_at_physical_point({}, POINT{5, 5}), nullptr);
  const PlacedPoint placed = place_logical_point(10, 20);
  EXPECT_EQ(placed.pixel, logical_to_physical(primary, 10, 20));

  const std::string json = screens_json();
  char pixels[64];
  snprintf(pixels, sizeof pixels, "\"pixels\":{\"width\":%d,\"height\":%d,", primary.bounds.width(),
           primary.bounds.height());
  EXPECT_EQ(json.rfind("[{\"id\":0,\"uid\":\"", 0), 0u) << json;
  EXPECT_NE(json.find(pixels), std::string::npos) << json;
  EXPECT_NE(json.find("\"primary\":true"), std::string::npos) << json;
  EXPECT_EQ(json.back(), ']');
}

TEST(Screens, ScalesFollowTheWindowDpi) {
  EXPECT_EQ(window_scale(GetDesktopWindow()), GetDpiForWindow(GetDesktopWindow()) / 96.0);
  const std::vector<Screen> screens = enumerate_screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_GT(monitor_scale(screens.front().monitor), 0.0);
  EXPECT_EQ(monitor_scale(screens.front().monitor), screens.front().scale);
}

}  // namespace
}  // namespace mirelo
