/*
 * Converts a click from page coordinates to client pixels, doing the sum in 64 bits so that it can
 * be clamped before it is narrowed.
 */
#include "menus/context_point.h"

#include <algorithm>
#include <limits>

namespace mirelo {
namespace {

int32_t offset(int32_t scaled, int32_t origin) {
  const int64_t sum = int64_t{scaled} + origin;
  return static_cast<int32_t>(
      std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

double context_menu_scale(std::optional<double> rasterization_scale, double window_scale) {
  // Not positive also catches NaN: a comparison with NaN is false.
  if (rasterization_scale && *rasterization_scale > 0) return *rasterization_scale;
  return window_scale;
}

PixelPoint context_menu_client_point(PixelPoint location, double scale, PixelPoint bounds_origin) {
  // For x = 101, scale 1.5 and origin 10, 151.5 rounds to 152 and the result is 162.
  return {offset(round_half_away(location.x * scale), bounds_origin.x),
          offset(round_half_away(location.y * scale), bounds_origin.y)};
}

}  // namespace mirelo
