/*
 * Turns the text of a GET query into a key with its argument, and plain facts about the desktop
 * into the JSON of the answer. parse_query comes first; for the two item keys, parse_item_query
 * then splits the argument into what format_menu_item searches the index for. The window, mouse
 * and tray records share one scheme: a given Screen maps physical pixels to logical coordinates,
 * and without one the pixel position stands in. Nothing is kept between calls, and missing data
 * shows up as null, a default or "exists":false instead of an error.
 */
#include "services/query_formats.h"

#include <cstdio>

#include "wire/json_quote.h"

namespace mirelo {
namespace {

const char *boolean(bool v) { return v ? "true" : "false"; }

long rnd(double v) { return static_cast<long>(round_half_away(v)); }

// substr clamps its count to the text's length, so a text shorter than the prefix compares unequal
// instead of throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// The first match wins. "win:abc" is not equal to "win", so it falls through to "win:" and gives
// win_of with the argument "abc"; "win:" alone gives win_of with an empty argument.
ParsedQuery parse_query(std::string_view q) {
  struct Exact {
    std::string_view word;
    QueryKey key;
  };
  // The order is the wire's: "win" before "win:", "clipboard" before
  // "clipboard:count"...
  static const Exact kOrder[] = {
      {"windows", QueryKey::windows},
      {"win", QueryKey::win},
      {"win:", QueryKey::win_of},
      {"clipboard", QueryKey::clipboard},
      {"clipboard:count", QueryKey::clipboard_count},
      {"mouse", QueryKey::mouse},
      {"mouse:", QueryKey::mouse_of},
      {"screens", QueryKey::screens},
      {"fgscreen", QueryKey::fgscreen},
      {"idle", QueryKey::idle},
      {"battery", QueryKey::battery},
      {"frontmost", QueryKey::frontmost},
      {"traypos", QueryKey::traypos},
      {"item:", QueryKey::item},
      {"item@", QueryKey::item_in},
  };
  for (const Exact &e : kOrder) {
    // The last character decides how a word is matched, so "clipboard:count" is an exact word
    // although it contains a colon. back() needs every word in the table to be non-empty.
    const bool prefix = e.word.back() == ':' || e.word.back() == '@';
    if (prefix ? starts_with(q, e.word) : q == e.word)
      return {e.key, prefix ? std::string(q.substr(e.word.size())) : std::string()};
  }
  // Without a match the key keeps its default, unknown, and the argument is empty.
  return {};
}

std::string format_windows(bool main_exists, const std::vector<std::string> &ids) {
  std::string out = main_exists ? "[\"main\"" : "[";
  // "main" is already an element when present, so the first id then needs a comma: {"a"} gives
  // ["main","a"] with it and ["a"] without.
  bool first = !main_exists;
  for (const std::string &id : ids) {
    if (!first) out += ',';
    out += json_quote(id);
    first = false;
  }
  return out + "]";
}

std::string format_window_record(const WindowFacts &f) {
  // A scale of zero or less counts as 1, which keeps the divisions below valid.
  const double k = f.scale > 0 ? f.scale : 1.0;
  long x = rnd(f.window.left / k), y = rnd(f.window.top / k);
  long local_x = 0, local_y = 0, pixel_x = 0, pixel_y = 0;
  if (f.screen != nullptr) {
    const LogicalPoint p = physical_to_logical(*f.screen, {f.window.left, f.window.top});
    x = rnd(p.x);
    y = rnd(p.y);
    // The offset from the screen's own corner, first in pixels and then divided by that screen's
    // scale, not by k. A window at 2220 on a screen starting at 1920 with scale 1.5 has pixel_x
    // 300 and local_x 200.
    pixel_x = static_cast<long>(f.window.left) - f.screen->bounds.left;
    pixel_y = static_cast<long>(f.window.top) - f.screen->bounds.top;
    local_x = rnd(pixel_x / f.screen->scale);
    local_y = rnd(pixel_y / f.screen->scale);
  }
  // The main window's frame follows its two flags and ignores the caption style; other windows go
  // by the caption alone.
  const bool frame = f.is_main ? !(f.main_frame_off || f.main_square_corners) : f.caption;
  std::string controls = "[";
  // Without a system menu the list stays empty, whatever the box flags say. "close" goes in first,
  // so the other two can carry a leading comma.
  if (f.sysmenu) {
    controls += "\"close\"";
    if (f.minimize_box) controls += ",\"minimize\"";
    if (f.maximize_box) controls += ",\"maximize\"";
  }
  controls += "]";
  char buffer[1280];
  // The arguments must keep the order and types of the format. A client 1200 pixels wide at scale
  // 1.5 reports width 800 and pixels.width 1200. Fullscreen, click-through, level and square
  // corners are taken only from the main window; others report false or "normal". snprintf cuts
  // the text at the buffer's size, so a new field needs room there.
  std::snprintf(buffer, sizeof buffer,
                "{\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld,\"outer\":{"
                "\"width\":%ld,\"height\":%ld},\"fullscreen\":%s,"
                "\"minimized\":%s,\"visible\":%s,\"focused\":%s,"
                "\"alwaysOnTop\":%s,\"resizable\":%s,\"clickThrough\":%s,"
                "\"level\":\"%s\",\"allSpaces\":false,\"chrome\":{\"frame\":%s,"
                "\"windowControls\":%s,\"transparent\":false,"
                "\"vibrancy\":null,\"squareCorners\":%s,\"acceptsFirstMouse\":"
                "true},\"screen\":{\"width\":%ld,\"height\":%ld,"
                "\"scale\":%.2f},\"screenId\":%d,\"local\":{\"x\":%ld,\"y\":%"
                "ld},\"pixels\":{\"x\":%ld,\"y\":%ld,\"width\":%ld,"
                "\"height\":%ld}}",
                x, y, rnd(f.client_width / k), rnd(f.client_height / k), rnd(f.window.width() / k),
                rnd(f.window.height() / k), boolean(f.is_main && f.fullscreen), boolean(f.minimized),
                boolean(f.visible), boolean(f.focused), boolean(f.topmost), boolean(f.thick_frame),
                boolean(f.is_main && f.click_through), f.is_main ? f.level.c_str() : "normal", boolean(frame),
                controls.c_str(), boolean(f.is_main && f.main_square_corners), rnd(f.monitor.width() / k),
                rnd(f.monitor.height() / k), f.monitor_scale, f.screen ? f.screen_id : 0, local_x, local_y, pixel_x,
                pixel_y, static_cast<long>(f.client_width), static_cast<long>(f.client_height));
  return buffer;
}

std::string format_mouse_record(const MouseFacts &f) {
  const double k = f.scale > 0 ? f.scale : 1.0;
  long x = f.cursor.x, y = f.cursor.y;
  if (f.screen != nullptr) {
    const LogicalPoint p = physical_to_logical(*f.screen, f.cursor);
    x = rnd(p.x);
    y = rnd(p.y);
  }
  // The right and bottom edges are outside: with a client width of 800, x 799 is inside and 800 is
  // not. An empty client area contains no point.
  const bool inside = f.client.x >= 0 && f.client.x < f.client_width && f.client.y >= 0 && f.client.y < f.client_height;
  // Stands in for a missing screen so that the fields below can be read; id and scale are then set
  // to 0 and 1.0 separately.
  const Screen none;
  const Screen &s = f.screen ? *f.screen : none;
  char buffer[384];
  std::snprintf(buffer, sizeof buffer,
                "{\"x\":%ld,\"y\":%ld,\"window\":{\"x\":%ld,\"y\":%ld,"
                "\"inside\":%s},\"screen\":{\"id\":%d,\"x\":%ld,"
                "\"y\":%ld,\"width\":%ld,\"height\":%ld,\"scale\":%.2f}}",
                x, y, rnd(f.client.x / k), rnd(f.client.y / k), boolean(inside), f.screen ? f.screen_id : 0,
                static_cast<long>(s.logical_x), static_cast<long>(s.logical_y), static_cast<long>(s.logical_width),
                static_cast<long>(s.logical_height), f.screen ? s.scale : 1.0);
  return buffer;
}

std::string format_idle(uint32_t now_ticks, uint32_t last_input_ticks) {
  // With the last input at 0xFFFFFF00 and now at 0x100, the difference is 0x200, or 512 ms,
  // printed as 0.512.
  const uint32_t elapsed = now_ticks - last_input_ticks;  // modulo 2^32 on purpose
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "{\"seconds\":%.3f}", elapsed / 1000.0);
  return buffer;
}

std::string format_battery(uint8_t ac_line, uint8_t battery_flag, uint8_t life_percent, uint32_t life_seconds) {
  // A flag of 255 has this bit set too, so it also answers null.
  if (battery_flag & 0x80) return "null";
  const std::string percent = life_percent == 255 ? "null" : std::to_string(life_percent);
  // Whole minutes, rounded down: 5399 seconds give 89. The all-ones value means the time is
  // unknown, as 255 does for the percentage.
  const std::string minutes = life_seconds == 0xFFFFFFFFu ? "null" : std::to_string(life_seconds / 60);
  return "{\"percent\":" + percent + ",\"charging\":" + boolean(battery_flag & 8) +
         ",\"plugged\":" + boolean(ac_line == 1) + ",\"minutesRemaining\":" + minutes + "}";
}

std::string program_name_of(std::string_view image_path) {
  const size_t slash = image_path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? image_path : image_path.substr(slash + 1);
  // Searched after the folders are gone, so ".exe" in a folder name does not count. "a.exe.exe"
  // becomes "a.exe", and "Tool.EXE" stays whole.
  const size_t exe = name.rfind(".exe");
  if (exe != std::string_view::npos) name = name.substr(0, exe);
  return std::string(name);
}

std::string format_frontmost(const std::optional<std::string> &image_path, uint32_t pid) {
  // Without a path the name is null, but the pid is still reported.
  const std::string name = image_path ? json_quote(program_name_of(*image_path)) : "null";
  return "{\"name\":" + name + ",\"bundleId\":null,\"pid\":" + std::to_string(pid) + "}";
}

std::string format_traypos(const PixelRect &r, const Screen *screen) {
  const double s = screen ? screen->scale : 1.0;
  long x = r.left, y = r.top;
  if (screen != nullptr) {
    const LogicalPoint p = physical_to_logical(*screen, {r.left, r.top});
    x = rnd(p.x);
    y = rnd(p.y);
  }
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "{\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld}", x, y, rnd(r.width() / s),
                rnd(r.height() / s));
  return buffer;
}

ItemQuery parse_item_query(bool in_window, std::string_view text) {
  ItemQuery q;
  q.in_window = in_window;
  if (!in_window) {
    q.item_id = text;
    return q;
  }
  // Only the first colon splits, so item ids may contain more: "prefs:file:open" is item
  // "file:open" in window "prefs". Without a colon the whole text is the window and the item id
  // stays empty.
  const size_t colon = text.find(':');
  q.window = text.substr(0, colon);
  if (colon != std::string_view::npos) q.item_id = text.substr(colon + 1);
  // ":save" therefore asks for "save" in the main window.
  if (q.window.empty()) q.window = "main";
  return q;
}

// The first match in index order wins when ids repeat. Without in_window the owner is not
// compared, so an item of any window can answer.
std::string format_menu_item(const std::vector<MenuItemView> &index, const ItemQuery &query, bool window_exists) {
  const MenuItemView *found = nullptr;
  // A window that does not exist owns no items: answering another window's
  // item with the same id would be a wrong answer, not a missing one.
  if (!query.in_window || window_exists) {
    for (const MenuItemView &item : index) {
      if (item.item_id != query.item_id) continue;
      if (query.in_window && item.window != query.window) continue;
      found = &item;
      break;
    }
  }
  if (found == nullptr) return "{\"exists\":false}";
  return "{\"exists\":true,\"label\":" + json_quote(found->label) + ",\"checked\":" + boolean(found->checked) +
         ",\"enabled\":" + boolean(found->enabled) + "}";
}

}  // namespace mirelo
