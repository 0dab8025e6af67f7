/*
 * Turns the pixel bounds and scales of the screens into one shared logical coordinate plane, then
 * answers questions about that plane. lay_out_screens has to run first: it fills in the logical
 * origin and size that the point lookups, the conversions and the JSON read. A logical point is
 * matched to a screen and then converted with that screen's scale, so neighbours of different
 * scale still join up. The remaining functions name the screens and write them out as JSON.
 */
#include "windows/screen_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

#include "wire/json_quote.h"

namespace mirelo {

int32_t round_half_away(double value) {
  // Infinity and NaN become 0, since converting them to an integer is undefined.
  if (!std::isfinite(value)) return 0;
  // std::round rounds halves away from zero, unlike the current rounding mode.
  const double r = std::round(value);
  // Clamped before the cast for the same reason: a double outside the int32_t range has no defined
  // conversion.
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

namespace {

// Strict comparisons, so rectangles that merely touch at a corner do not overlap.
bool rows_overlap(const PixelRect& j, const PixelRect& u) { return j.top < u.bottom && u.top < j.bottom; }
bool columns_overlap(const PixelRect& j, const PixelRect& u) { return j.left < u.right && u.left < j.right; }

void place_at_own_origin(Screen& s) {
  s.logical_x = round_half_away(s.bounds.left / s.scale);
  s.logical_y = round_half_away(s.bounds.top / s.scale);
}

// Places j next to the already placed u when they share an edge; false when
// they do not (a shared corner is not an edge).
bool place_next_to(const Screen& u, Screen& j) {
  // The edges must match to the pixel. The offset along the shared edge is divided by u's scale,
  // as it is measured against u. With u 2880 pixels wide at scale 1.5 (1920 logical) and j
  // starting at (2880, 300) from u's corner, j lands 1920 right of u and 200 down.
  const PixelRect& jb = j.bounds;
  const PixelRect& ub = u.bounds;
  if (jb.left == ub.right && rows_overlap(jb, ub)) {
    j.logical_x = u.logical_x + u.logical_width;
    j.logical_y = u.logical_y + round_half_away((jb.top - ub.top) / u.scale);
  } else if (jb.right == ub.left && rows_overlap(jb, ub)) {
    // Subtracts j's own logical size, which must therefore be known before j is placed.
    j.logical_x = u.logical_x - j.logical_width;
    j.logical_y = u.logical_y + round_half_away((jb.top - ub.top) / u.scale);
  } else if (jb.top == ub.bottom && columns_overlap(jb, ub)) {
    j.logical_x = u.logical_x + round_half_away((jb.left - ub.left) / u.scale);
    j.logical_y = u.logical_y + u.logical_height;
  } else if (jb.bottom == ub.top && columns_overlap(jb, ub)) {
    j.logical_x = u.logical_x + round_half_away((jb.left - ub.left) / u.scale);
    j.logical_y = u.logical_y - j.logical_height;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void lay_out_screens(std::vector<Screen>& screens) {
  // Sizes come first for the whole list, because place_next_to reads those of both screens.
  for (Screen& s : screens) {
    s.logical_width = round_half_away(s.bounds.width() / s.scale);
    s.logical_height = round_half_away(s.bounds.height() / s.scale);
  }
  if (screens.empty()) return;

  // Without a primary screen the first one anchors the layout.
  size_t start = 0;
  for (size_t i = 0; i < screens.size(); ++i)
    if (screens[i].primary) start = i;  // the last primary wins

  std::vector<bool> placed(screens.size(), false);
  std::deque<size_t> queue;
  place_at_own_origin(screens[start]);
  placed[start] = true;
  queue.push_back(start);
  // Breadth first from the start screen: a screen takes its position from the first placed
  // neighbour that reaches it and is not moved again, so list order can decide between two
  // neighbours.
  while (!queue.empty()) {
    const size_t u = queue.front();
    queue.pop_front();
    for (size_t j = 0; j < screens.size(); ++j) {
      if (placed[j] || !place_next_to(screens[u], screens[j])) continue;
      placed[j] = true;
      queue.push_back(j);
    }
  }
  // Screens behind a gap, or touching at a corner alone, were not reached and fall back to their
  // own scaled origin.
  for (size_t j = 0; j < screens.size(); ++j)
    if (!placed[j]) place_at_own_origin(screens[j]);
}

// Null only when the list is empty; a point outside the screens gets the nearest one, the earlier
// on a tie.
const Screen* screen_at_logical_point(const std::vector<Screen>& screens, double x, double y) {
  const Screen* nearest = nullptr;
  double nearest_d = 0;
  for (const Screen& s : screens) {
    const double right = static_cast<double>(s.logical_x) + s.logical_width;
    const double bottom = static_cast<double>(s.logical_y) + s.logical_height;
    const double dx = x - std::clamp(x, static_cast<double>(s.logical_x), right);
    const double dy = y - std::clamp(y, static_cast<double>(s.logical_y), bottom);
    const double d = dx * dx + dy * dy;
    // Right and bottom edges are exclusive here. With two 1920-wide screens side by side, x = 1920
    // is at distance 0 from both, but the second one is returned.
    if (d == 0 && x < right && y < bottom) return &s;
    if (!nearest || d < nearest_d) {
      nearest = &s;
      nearest_d = d;
    }
  }
  return nearest;
}

PixelPoint logical_to_physical(const Screen& screen, double x, double y) {
  return {round_half_away(screen.bounds.left + (x - screen.logical_x) * screen.scale),
          round_half_away(screen.bounds.top + (y - screen.logical_y) * screen.scale)};
}

// Left unrounded, so fractions of a logical unit survive.
LogicalPoint physical_to_logical(const Screen& screen, PixelPoint point) {
  return {static_cast<double>(point.x - screen.bounds.left) / screen.scale + screen.logical_x,
          static_cast<double>(point.y - screen.bounds.top) / screen.scale + screen.logical_y};
}

PlacedPoint place_logical_point_on(const std::vector<Screen>& screens, double x, double y) {
  const Screen* s = screen_at_logical_point(screens, x, y);
  // With no screens the point passes through rounded, at scale 1.
  if (!s) return {{round_half_away(x), round_half_away(y)}, 1.0};
  return {logical_to_physical(*s, x, y), s->scale};
}

bool is_built_in_output(uint32_t output_technology) {
  constexpr uint32_t kDisplayPortEmbedded = 11, kUdiEmbedded = 13, kInternal = 0x80000000u;
  return output_technology == kDisplayPortEmbedded || output_technology == kUdiEmbedded ||
         output_technology == kInternal;
}

// Accepts a null `found`; the device name then serves as both uid and name.
ScreenIdentity identify_screen(const std::string& device_name_utf8, const DisplayName* found) {
  ScreenIdentity id;
  id.uid = found && !found->device_path.empty() ? found->device_path : device_name_utf8;
  if (found && !found->friendly_name.empty())
    id.name = found->friendly_name;
  else if (found && found->built_in)
    id.name = "Built-in display";
  else
    id.name = device_name_utf8;
  id.internal = found && found->built_in;
  return id;
}

std::string format_screens_json(const std::vector<Screen>& screens, const std::vector<ScreenIdentity>& identities) {
  std::string out = "[";
  for (size_t i = 0; i < screens.size(); ++i) {
    const Screen& s = screens[i];
    const ScreenIdentity none;
    // A screen without a matching identity gets empty strings and internal false.
    const ScreenIdentity& id = i < identities.size() ? identities[i] : none;
    const PixelRect& b = s.bounds;
    const PixelRect& w = s.work_area;
    // The logical visible area is in plane coordinates: a work area starting 60 pixels down at
    // scale 1.5 gives logical_y + 40. The one under "pixels" is relative to the screen's own
    // corner.
    const long visible_x = static_cast<long>(s.logical_x) + round_half_away((w.left - b.left) / s.scale);
    const long visible_y = static_cast<long>(s.logical_y) + round_half_away((w.top - b.top) / s.scale);
    char numbers[512];
    std::snprintf(numbers, sizeof numbers,
                  "\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld,"
                  "\"visible\":{\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld},\"scale\":%.2f,",
                  static_cast<long>(s.logical_x), static_cast<long>(s.logical_y), static_cast<long>(s.logical_width),
                  static_cast<long>(s.logical_height), visible_x, visible_y,
                  static_cast<long>(round_half_away(w.width() / s.scale)),
                  static_cast<long>(round_half_away(w.height() / s.scale)), s.scale);
    char pixels[256];
    // The last of the three closing braces ends the screen's object, so this piece must be
    // appended last.
    std::snprintf(pixels, sizeof pixels,
                  "\"pixels\":{\"width\":%ld,\"height\":%ld,\"visible\":{\"x\":%ld,\"y\":%ld,\"width\":%ld,"
                  "\"height\":%ld}}}",
                  static_cast<long>(b.width()), static_cast<long>(b.height()), static_cast<long>(w.left - b.left),
                  static_cast<long>(w.top - b.top), static_cast<long>(w.width()), static_cast<long>(w.height()));
    if (i) out += ',';
    // The id is the screen's index in the list, so it changes with the order; names have no length
    // limit and stay out of the fixed buffers.
    out += "{\"id\":" + std::to_string(i) + ",\"uid\":" + json_quote(id.uid) + ",\"name\":" + json_quote(id.name) +
           "," + numbers + "\"primary\":" + (s.primary ? "true" : "false") +
           ",\"internal\":" + (id.internal ? "true" : "false") + "," + pixels;
  }
  return out + "]";
}

}  // namespace mirelo
