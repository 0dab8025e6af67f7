#pragma once
// Where a right-click in a page lies in the client area of the web view's
// parent window. The runtime reports the click in the page's own
// (device-independent) coordinates; the menu needs pixels.
#include <cstdint>
#include <optional>

#include "windows/screen_layout.h"

namespace mirelo {

// The scale that turns page coordinates into pixels: the controller's
// rasterization scale when it gave one that is positive, otherwise the scale
// of the parent window.
double context_menu_scale(std::optional<double> rasterization_scale, double window_scale);

// The click at `location` (page coordinates) of a web view at `scale` whose
// rectangle in its parent's client area begins at `bounds_origin`: each
// coordinate scaled and rounded half away from zero, then offset. Saturates
// at the 32-bit range instead of wrapping.
PixelPoint context_menu_client_point(PixelPoint location, double scale, PixelPoint bounds_origin);

}  // namespace mirelo
