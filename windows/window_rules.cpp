/*
 * Turns the text and numbers of window commands into decisions: a matched operation, parsed
 * arguments, a corner or rectangle, the report text. The free functions depend on their arguments
 * alone, while the two classes near the end keep state between calls: the last report per id and
 * the window being moved. Corner sums are widened or clamped before the arithmetic and narrowed
 * last, so extreme coordinates saturate instead of wrapping.
 */
#include "windows/window_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "page_scripts.h"
#include "windows/screen_layout.h"
#include "wire/json_quote.h"
#include "wire/numbers.h"

namespace mirelo {
namespace {

// substr stops at the end of the text, so a text shorter than the prefix compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Beyond this no screen reaches; below it every product with a scale stays
// far inside the double and int32 ranges.
constexpr double kCoordinateLimit = 1e6;

}  // namespace

bool is_valid_window_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::string secondary_prelude_script(std::string_view id, bool frameless) {
  return std::string(page_scripts::secondary_prelude) + "(" + json_quote(id) + (frameless ? ", true);" : ", false);");
}

WinOpMatch match_window_op(std::string_view op, bool main_window) {
  struct Rule {
    std::string_view text;
    bool prefix;
    bool main_only;
    WinOpKind kind;
  };
  // The first rule that fits wins, so order matters among the three "fullscreen" rows: "fullscreen
  // 1" gives fullscreen_set with rest "1", while "fullscreenx" reaches fullscreen_other with rest
  // "x". With the catch-all row first, the other two would never match.
  static constexpr Rule kRules[] = {
      {"hide", false, false, WinOpKind::hide},
      {"hidewin", false, false, WinOpKind::hide},
      {"show", true, false, WinOpKind::show},
      {"center", false, false, WinOpKind::center},
      {"minimize", false, false, WinOpKind::minimize},
      {"restore", false, false, WinOpKind::restore},
      {"zoom", false, false, WinOpKind::zoom},
      {"minsize ", true, false, WinOpKind::minsize},
      {"zoomfactor ", true, false, WinOpKind::zoomfactor},
      {"fullscreen", false, false, WinOpKind::fullscreen_toggle},
      {"fullscreen ", true, false, WinOpKind::fullscreen_set},
      {"fullscreen", true, false, WinOpKind::fullscreen_other},
      {"ontop ", true, false, WinOpKind::ontop},
      {"resizable ", true, false, WinOpKind::resizable},
      {"clickthrough ", true, true, WinOpKind::clickthrough},
      {"level ", true, false, WinOpKind::level},
      {"pos ", true, false, WinOpKind::pos},
      {"spos ", true, false, WinOpKind::spos},
      {"pxsize ", true, false, WinOpKind::pxsize},
      {"fsscreen ", true, false, WinOpKind::fsscreen},
      {"onscreen", false, false, WinOpKind::onscreen},
      {"rescue ", true, false, WinOpKind::rescue},
      {"hideonclose ", true, true, WinOpKind::hideonclose},
      {"presence ", true, true, WinOpKind::presence},
  };
  for (const Rule& rule : kRules) {
    const bool matches = rule.prefix ? starts_with(op, rule.text) : op == rule.text;
    // A main-only rule is passed over rather than ending the search, so "presence 1" for a
    // secondary window runs off the table and yields none.
    if (!matches || (rule.main_only && !main_window)) continue;
    WinOpMatch match;
    match.kind = rule.kind;
    // An exact rule leaves the rest empty, so its `on` is false.
    match.rest = std::string(op.substr(rule.prefix ? rule.text.size() : op.size()));
    match.on = match.rest == "1";
    return match;
  }
  return {};
}

std::optional<std::pair<int, int>> parse_two_ints(std::string_view text) {
  std::size_t pos = 0;
  int first = 0, second = 0;
  // Both scans share pos, so the second goes on where the first stopped. Text after the second
  // number is not looked at.
  if (!scan_int(text, pos, first) || !scan_int(text, pos, second)) return std::nullopt;
  return std::make_pair(first, second);
}

std::optional<std::pair<int, int>> parse_int_by_int(std::string_view text) {
  std::size_t pos = 0;
  int first = 0, second = 0;
  // The 'x' must stand exactly where the first scan stopped; "800x600" gives 800 and 600.
  if (!scan_int(text, pos, first) || pos >= text.size() || text[pos] != 'x') return std::nullopt;
  ++pos;
  if (!scan_int(text, pos, second)) return std::nullopt;
  return std::make_pair(first, second);
}

std::optional<ScreenPosition> parse_screen_position(std::string_view text) {
  // "%d %lf %lf %3s": a copy ends the text for sscanf.
  const std::string copy(text);
  ScreenPosition position;
  // Room for the three characters %3s may store and the terminator; a longer word is cut, so
  // "pixels" arrives as "pix".
  char units[4] = {0};
  const int fields = std::sscanf(copy.c_str(), "%d %lf %lf %3s", &position.screen, &position.x, &position.y, units);
  // Empty text makes sscanf return EOF, which is negative and so refused here too. Exactly three
  // fields is valid and keeps the default unit.
  if (fields < 3) return std::nullopt;
  // %lf also accepts "inf" and "nan", which must not reach the coordinate maths.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) return std::nullopt;
  if (fields == 4) position.units = units;
  return position;
}

PixelPoint screen_position_point(const Screen& screen, double x, double y, bool pixels) {
  const double f = pixels ? 1.0 : screen.scale;
  const auto along = [f](int32_t origin, double offset) {
    // The offset is clamped before it is scaled, and the origin is already in pixels and is not
    // scaled: left -1920, x 100 at scale 1.5 gives -1770.
    return round_half_away(origin + std::clamp(offset, -kCoordinateLimit, kCoordinateLimit) * f);
  };
  return {along(screen.bounds.left, x), along(screen.bounds.top, y)};
}

std::optional<double> finite_coordinate(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

int32_t scaled_pixels(double logical, double scale) {
  // The finite test comes first because std::clamp passes NaN through. An infinite size becomes 0,
  // not the limit.
  const double clamped = std::clamp(std::isfinite(logical) ? logical : 0.0, -kCoordinateLimit, kCoordinateLimit);
  return round_half_away(clamped * (std::isfinite(scale) ? scale : 1.0));
}

Corner keep_reachable(Corner corner, int32_t outer_width, const Area& screen) {
  // In 64 bits: positions near the int range must not wrap.
  int64_t x = corner.x, y = corner.y;
  const int64_t g = screen.left, h = screen.top, m = screen.width, l = screen.height, w = outer_width;
  // At least 60 columns stay inside the left edge: with left 0 and width 800, x -790 would show 10
  // pixels and becomes -740.
  if (x + w <= g + 59) x = g + 60 - w;
  // The same margin on the right: on a screen 1920 wide, x 1900 becomes 1860.
  if (x >= g + m - 59) x = g + m - 60;
  // Vertically the top edge itself must stay on the screen, so y is never left above it by this
  // step.
  y = std::max(y, h);
  if (y >= h + l - 59) y = h + l - 60;
  return {saturate_to_int(x), saturate_to_int(y)};
}

Corner centred_corner(const Area& work, int32_t width, int32_t height) {
  // Widened before the subtraction, which may go negative: 1000 in a width of 801 gives -199 / 2 =
  // -99, so the window sticks out on both sides.
  const int64_t x = work.left + (static_cast<int64_t>(work.width) - width) / 2;
  const int64_t y = work.top + (static_cast<int64_t>(work.height) - height) / 2;
  return {saturate_to_int(x), saturate_to_int(y)};
}

Placement centred_fit(const Area& work, int32_t width, int32_t height) {
  // Shrinking comes before centring, so the corner is worked out from the size really used.
  const int32_t w = std::min(work.width, width), h = std::min(work.height, height);
  const Corner corner = centred_corner(work, w, h);
  return {corner.x, corner.y, w, h};
}

Corner clamp_into(const Area& area, Corner corner, int32_t width, int32_t height) {
  const int64_t right = static_cast<int64_t>(area.left) + area.width,
                bottom = static_cast<int64_t>(area.top) + area.height;
  // min runs before max, which is what lets the left edge win: width 1200 in an area from 0 to
  // 1000 gives -200, then 0.
  const int64_t x = std::max<int64_t>(area.left, std::min<int64_t>(corner.x, right - width));
  const int64_t y = std::max<int64_t>(area.top, std::min<int64_t>(corner.y, bottom - height));
  return {saturate_to_int(x), saturate_to_int(y)};
}

// The fixed key order gives equal states equal text, which WindowStateMemory::changed relies on
// when it compares strings.
std::string window_state_json(const WindowState& state) {
  const auto b = [](bool value) { return value ? "true" : "false"; };
  return std::string("{\"fullscreen\":") + b(state.fullscreen) + ",\"maximized\":" + b(state.maximized) +
         ",\"minimized\":" + b(state.minimized) + ",\"focused\":" + b(state.focused) +
         ",\"screenId\":" + std::to_string(state.screen_id) + "}";
}

bool WindowStateMemory::changed(const std::string& id, const std::string& text) {
  // The first text for an id is stored and counts as a change; one lookup serves both the test and
  // the insertion.
  auto [it, inserted] = last_.try_emplace(id, text);
  if (inserted) return true;
  if (it->second == text) return false;
  it->second = text;
  return true;
}

// After this, a window reusing the id has its first state reported even if the text is the same.
void WindowStateMemory::forget(const std::string& id) { last_.erase(id); }

SizeMoveReaction SizeMoveTracker::on_message(const void* window, SizeMoveMessage message) {
  switch (message) {
    case SizeMoveMessage::enter:
      moving_ = window;
      return {};
    // Leaving the loop clears the moving window whichever handle is given, and asks for the
    // geometry held back meanwhile.
    case SizeMoveMessage::exit:
      moving_ = nullptr;
      return {false, true};
    case SizeMoveMessage::move:
      return {true, true};
  }
  return {};
}

void SizeMoveTracker::forget(const void* window) {
  // The handle is compared, so losing another window does not end the loop in progress.
  if (window == moving_) moving_ = nullptr;
}

uint32_t style_after_fullscreen(uint32_t saved, uint32_t current, uint32_t removed, uint32_t added) {
  // The first term drops added bits that were not there before, the second restores removed ones.
  // In binary, saved 0110, removed 0010, added 1000 and current 1100 give 0100 | 0010 = 0110.
  return (current & ~(added & ~saved)) | (saved & removed);
}

}  // namespace mirelo
