/*
 * Checks how monitors with different scales are arranged in one logical coordinate space, and how
 * points, names and JSON are derived from that arrangement. Screens are built from pixel bounds
 * and a scale, lay_out_screens fills in their logical rectangles, and the lookups and conversions
 * then read those. It therefore has to run before a test asks for a logical point.
 */
#include "windows/screen_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelo {
namespace {

// Leaves the logical fields alone, since lay_out_screens must fill them. Right and bottom are one
// past the last pixel, so a neighbour starts exactly at this screen's right value.
Screen make_screen(int32_t left, int32_t top, int32_t width, int32_t height, double scale, bool primary = false) {
  Screen s;
  s.bounds = {left, top, left + width, top + height};
  s.work_area = s.bounds;
  s.scale = scale;
  s.primary = primary;
  return s;
}

// The logical rectangle a screen should get from the layout.
struct Expected {
  int32_t x, y, width, height;
};

// Halves move away from zero on both sides, unlike rounding to even, which would turn 2.5 into 2.
// Values beyond the 32-bit range stop at its ends. The minimum is written as a subtraction because
// 2147483648 does not fit an int.
TEST(ScreenLayout, RoundsHalvesAwayFromZero) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {
      {0.5, 1},   {1.5, 2},   {2.5, 3},  {-0.5, -1},  {-1.5, -2}, {-2.5, -3},
      {0.49, 0},  {-0.49, 0}, {853.33, 853}, {1e12, 2147483647}, {-1e12, -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(round_half_away(c.in), c.out) << c.in;
}

// The walk starts at the primary, whose logical origin is its pixel origin over its own scale. A
// screen sharing an edge is attached to the placed one, and its offset along that edge is divided
// by the placed screen's scale: 540 / 2 = 270. Its size uses its own scale: 2560 / 1.5 rounds to
// 1707. To the left or above, its own logical size is subtracted: 0 - 2560 / 1.25 = -2048.
TEST(ScreenLayout, PlacesScreensEdgeToEdgeFromThePrimary) {
  struct Case {
    const char* name;
    // The chain is listed in reverse, so list order cannot place it: the middle screen is 1920 / 2
    // = 960 wide, and the far one starts at 1920 + 960 = 2880. With two primaries the second
    // starts at 1000 / 2 = 500, which puts the first at 500 - 1000 = -500.
    std::vector<Screen> screens;
    std::vector<Expected> expected;
  } cases[] = {
      {"single 1080p at 150%", {make_screen(0, 0, 1920, 1080, 1.5, true)}, {{0, 0, 1280, 720}}},
      {"4k at 200% with 1080p to its right",
       {make_screen(0, 0, 3840, 2160, 2.0, true), make_screen(3840, 0, 1920, 1080, 1.0)},
       {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}},
      {"offset along the edge uses the placed screen's scale",
       {make_screen(0, 0, 3840, 2160, 2.0, true), make_screen(3840, 540, 1920, 1080, 1.0)},
       {{0, 0, 1920, 1080}, {1920, 270, 1920, 1080}}},
      {"left of the primary at a negative origin",
       {make_screen(0, 0, 1920, 1080, 1.0, true), make_screen(-2560, -200, 2560, 1440, 1.25)},
       {{0, 0, 1920, 1080}, {-2048, -200, 2048, 1152}}},
      {"stacked below, mixed scales",
       {make_screen(0, 0, 2880, 1800, 2.0, true), make_screen(300, 1800, 1920, 1080, 1.0)},
       {{0, 0, 1440, 900}, {150, 900, 1920, 1080}}},
      {"above the primary",
       {make_screen(0, 0, 1920, 1080, 1.0, true), make_screen(-100, -1440, 2560, 1440, 1.5)},
       {{0, 0, 1920, 1080}, {-100, -960, 1707, 960}}},
      {"odd offset rounds half away from zero",
       {make_screen(0, 0, 2000, 1000, 2.0, true), make_screen(2000, -3, 1000, 1000, 1.0)},
       {{0, 0, 1000, 500}, {1000, -2, 1000, 1000}}},
      {"a corner is not an edge: own origin over own scale",
       {make_screen(0, 0, 1920, 1080, 2.0, true), make_screen(1920, 1080, 1000, 1000, 1.25)},
       {{0, 0, 960, 540}, {1536, 864, 800, 800}}},
      {"a chain is walked breadth first through the middle screen",
       {make_screen(3840, 0, 1920, 1080, 1.0), make_screen(1920, 0, 1920, 1080, 2.0), make_screen(0, 0, 1920, 1080, 1.0, true)},
       {{2880, 0, 1920, 1080}, {1920, 0, 960, 540}, {0, 0, 1920, 1080}}},
      {"the last primary starts the walk",
       {make_screen(0, 0, 1000, 1000, 1.0, true), make_screen(1000, 0, 1000, 1000, 2.0, true)},
       {{-500, 0, 1000, 1000}, {500, 0, 500, 500}}},
      {"no primary starts at screen 0",
       {make_screen(1000, 0, 1000, 1000, 2.0), make_screen(0, 0, 1000, 1000, 1.0)},
       {{500, 0, 500, 500}, {-500, 0, 1000, 1000}}},
      {"failed monitor info keeps a zero screen in the list",
       {make_screen(0, 0, 1920, 1080, 1.0, true), make_screen(0, 0, 0, 0, 1.0)},
       {{0, 0, 1920, 1080}, {0, 0, 0, 0}}},
  };
  // Not const, because the layout writes into the screens. Results are compared by index, so the
  // layout must keep the order of the list.
  for (auto& c : cases) {
    lay_out_screens(c.screens);
    ASSERT_EQ(c.screens.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < c.screens.size(); ++i) {
      const Screen& s = c.screens[i];
      const Expected& e = c.expected[i];
      EXPECT_EQ(s.logical_x, e.x) << c.name << " screen " << i;
      EXPECT_EQ(s.logical_y, e.y) << c.name << " screen " << i;
      EXPECT_EQ(s.logical_width, e.width) << c.name << " screen " << i;
      EXPECT_EQ(s.logical_height, e.height) << c.name << " screen " << i;
    }
  }
}

// A screen contains its left and top edges but not its right and bottom ones. A point outside them
// all goes to the nearest screen: 1900,2000 is below the first and 1940,2000 below the second.
TEST(ScreenLayout, FindsTheScreenAtALogicalPoint) {
  std::vector<Screen> screens = {make_screen(0, 0, 1920, 1080, 1.0, true), make_screen(1920, 0, 1920, 1080, 1.0)};
  lay_out_screens(screens);
  struct Case {
    double x, y;
    int expected;  // index, -1 for none
  } cases[] = {
      {0, 0, 0},          {1919.5, 500, 0},   {1920, 500, 1},  // left edge belongs to the screen
      {3840, 500, 1},                                          // right edge of the last: nearest
      {-50, -50, 0},      {5000, 100, 1},     {1900, 2000, 0}, {1940, 2000, 1},
      {1920, 1080, 0},  // distance 0 to both, inside neither: the earlier wins the tie
  };
  for (const auto& c : cases) {
    const Screen* s = screen_at_logical_point(screens, c.x, c.y);
    ASSERT_NE(s, nullptr);
    // The subtraction gives an index only because the returned pointer points into the vector
    // passed in.
    EXPECT_EQ(s - screens.data(), c.expected) << c.x << "," << c.y;
  }
  EXPECT_EQ(screen_at_logical_point({}, 0, 0), nullptr);
}

// A pixel is the screen's pixel origin plus the logical offset times the scale, then rounded. On
// the second screen, x 2000.5 is 80.5 past 1920, so 3840 + 80.5 gives 3921, and y 300 is 30 past
// 270, so 540 + 30 = 570.
TEST(ScreenLayout, ConvertsBetweenLogicalAndPixelPoints) {
  std::vector<Screen> screens = {make_screen(0, 0, 3840, 2160, 2.0, true), make_screen(3840, 540, 1920, 1080, 1.0),
                                 make_screen(-1500, 0, 1500, 1000, 1.5)};
  lay_out_screens(screens);
  struct Case {
    size_t screen;
    double x, y;
    PixelPoint pixel;
  } cases[] = {
      {0, 0, 0, {0, 0}},          {0, 100.25, 50.75, {201, 102}},  // 200.5 and 101.5 round up
      {1, 1920, 270, {3840, 540}}, {1, 2000.5, 300, {3921, 570}},
      {2, -1000, 0, {-1500, 0}},   {2, -0.5, 10.5, {-1, 16}},       // -0.75 -> -1, 15.75 -> 16
  };
  for (const auto& c : cases) {
    const Screen& s = screens[c.screen];
    EXPECT_EQ(logical_to_physical(s, c.x, c.y), c.pixel) << c.screen << ": " << c.x << "," << c.y;
    const LogicalPoint back = physical_to_logical(s, logical_to_physical(s, c.x, c.y));
    // Rounding moves a point by at most half a pixel, which is 0.5 / scale in logical units; the
    // tiny extra allows for floating-point error.
    EXPECT_NEAR(back.x, c.x, 0.5 / s.scale + 1e-9);
    EXPECT_NEAR(back.y, c.y, 0.5 / s.scale + 1e-9);
  }
  const LogicalPoint exact = physical_to_logical(screens[0], {3, 5});
  EXPECT_DOUBLE_EQ(exact.x, 1.5);  // not rounded
  EXPECT_DOUBLE_EQ(exact.y, 2.5);
}

TEST(ScreenLayout, PlacesALogicalPointOnItsScreen) {
  std::vector<Screen> screens = {make_screen(0, 0, 3840, 2160, 2.0, true), make_screen(3840, 0, 1920, 1080, 1.0)};
  lay_out_screens(screens);
  // The point picks its own screen: 2000 is 80 past the second screen's logical origin 1920, hence
  // pixel 3840 + 80 = 3920 and that screen's scale.
  PlacedPoint p = place_logical_point_on(screens, 2000, 100);
  EXPECT_EQ(p.pixel, (PixelPoint{3920, 100}));
  EXPECT_EQ(p.scale, 1.0);
  p = place_logical_point_on(screens, 100, 100);
  EXPECT_EQ(p.pixel, (PixelPoint{200, 200}));
  EXPECT_EQ(p.scale, 2.0);
  // With no screens the point itself is rounded and the scale is 1.
  p = place_logical_point_on({}, -2.5, 7.5);
  EXPECT_EQ(p.pixel, (PixelPoint{-3, 8}));
  EXPECT_EQ(p.scale, 1.0);
}

TEST(ScreenLayout, NamesScreensFromTheDisplayConfiguration) {
  // The fields are the device path, the friendly name and whether the panel is built in. An empty
  // path or name is replaced on its own, without losing the other.
  const DisplayName panel_unnamed{"\\\\?\\DISPLAY#PNL#1", "", true};
  const DisplayName panel_named{"\\\\?\\DISPLAY#PNL#1", "Sharp LQ156", true};
  const DisplayName external{"", "DELL U2720Q", false};
  struct Case {
    const char* name;
    const DisplayName* found;
    ScreenIdentity expected;
  } cases[] = {
      {"embedded panel without a friendly name", &panel_unnamed, {"\\\\?\\DISPLAY#PNL#1", "Built-in display", true}},
      {"embedded panel with a friendly name", &panel_named, {"\\\\?\\DISPLAY#PNL#1", "Sharp LQ156", true}},
      {"no device path falls back to the GDI name", &external, {"\\\\.\\DISPLAY2", "DELL U2720Q", false}},
      {"not in the configuration", nullptr, {"\\\\.\\DISPLAY2", "\\\\.\\DISPLAY2", false}},
  };
  for (const auto& c : cases) {
    const ScreenIdentity id = identify_screen("\\\\.\\DISPLAY2", c.found);
    EXPECT_EQ(id.uid, c.expected.uid) << c.name;
    EXPECT_EQ(id.name, c.expected.name) << c.name;
    EXPECT_EQ(id.internal, c.expected.internal) << c.name;
  }

  // 0xFFFFFFFF has its top bit set just like 0x80000000 but is not built in, so values must be
  // compared whole, not by that bit.
  struct Tech {
    uint32_t value;
    bool built_in;
  } techs[] = {{11, true}, {13, true}, {0x80000000u, true}, {6, false}, {5, false}, {0, false}, {0xFFFFFFFFu, false}};
  for (const auto& t : techs) EXPECT_EQ(is_built_in_output(t.value), t.built_in) << t.value;
}

TEST(ScreenLayout, FormatsTheScreensJson) {
  EXPECT_EQ(format_screens_json({}, {}), "[]");

  std::vector<Screen> screens = {make_screen(0, 0, 1920, 1080, 1.5, true), make_screen(1920, 0, 1280, 1024, 1.0)};
  // The work areas are narrowed by 48 pixels at the bottom and 30 at the top. The logical
  // "visible" is absolute, with height 1032 / 1.5 = 688, while the one under "pixels" is relative
  // to its screen: 1920 - 1920 = 0.
  screens[0].work_area = {0, 0, 1920, 1032};
  screens[1].work_area = {1920, 30, 3200, 1024};
  lay_out_screens(screens);
  const std::vector<ScreenIdentity> ids = {{"\\\\?\\DISPLAY#A\"1", "Built-in display", true}, {"\\\\.\\DISPLAY2", "\\\\.\\DISPLAY2", false}};
  EXPECT_EQ(format_screens_json(screens, ids),
            "[{\"id\":0,\"uid\":\"\\\\\\\\?\\\\DISPLAY#A\\\"1\",\"name\":\"Built-in display\",\"x\":0,\"y\":0,"
            "\"width\":1280,\"height\":720,\"visible\":{\"x\":0,\"y\":0,\"width\":1280,\"height\":688},"
            "\"scale\":1.50,\"primary\":true,\"internal\":true,"
            "\"pixels\":{\"width\":1920,\"height\":1080,\"visible\":{\"x\":0,\"y\":0,\"width\":1920,\"height\":1032}}},"
            "{\"id\":1,\"uid\":\"\\\\\\\\.\\\\DISPLAY2\",\"name\":\"\\\\\\\\.\\\\DISPLAY2\",\"x\":1280,\"y\":0,"
            "\"width\":1280,\"height\":1024,\"visible\":{\"x\":1280,\"y\":30,\"width\":1280,\"height\":994},"
            "\"scale\":1.00,\"primary\":false,\"internal\":false,"
            "\"pixels\":{\"width\":1280,\"height\":1024,\"visible\":{\"x\":0,\"y\":30,\"width\":1280,\"height\":994}}}]");
}

}  // namespace
}  // namespace mirelo
