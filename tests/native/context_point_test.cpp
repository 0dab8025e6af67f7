#include "menus/context_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace mirelo {
namespace {

TEST(ContextPoint, ScalesThePageClickRoundsAndOffsetsByTheBounds) {
  struct Case {
    PixelPoint location;
    double scale;
    PixelPoint origin;
    PixelPoint expected;
  } cases[] = {
      {{100, 40}, 1.5, {10, 20}, {160, 80}},  // 150,60 in the web view, offset by its bounds
      {{100, 40}, 1.0, {0, 0}, {100, 40}},
      {{1, 3}, 1.5, {0, 0}, {2, 5}},            // 1.5 and 4.5: halves away from zero
      {{-1, -3}, 1.5, {0, 0}, {-2, -5}},        // and below zero as well
      {{7, 7}, 1.25, {-100, -50}, {-91, -41}},  // 8.75 rounds up; a web view left of its parent's origin
      {{2000000000, 0}, 2.0, {5, 0}, {std::numeric_limits<int32_t>::max(), 0}},
      {{0, 0}, 1.0, {std::numeric_limits<int32_t>::max(), 0}, {std::numeric_limits<int32_t>::max(), 0}},
      {{-2000000000, 0}, 1.0, {-2000000000, 0}, {std::numeric_limits<int32_t>::min(), 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(context_menu_client_point(c.location, c.scale, c.origin), c.expected)
        << c.location.x << "," << c.location.y << " x" << c.scale;
}

TEST(ContextPoint, TakesTheRasterizationScaleOnlyWhenPositive) {
  struct Case {
    std::optional<double> rasterization;
    double expected;
  } cases[] = {
      {1.5, 1.5}, {std::nullopt, 2.0}, {0.0, 2.0}, {-1.0, 2.0}, {std::nan(""), 2.0},
  };
  for (const Case& c : cases) EXPECT_EQ(context_menu_scale(c.rasterization, 2.0), c.expected);
}

}  // namespace
}  // namespace mirelo
