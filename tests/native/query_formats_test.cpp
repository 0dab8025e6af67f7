/*
 * Checks the parsing of query texts and the JSON answers built for them. Queries are split into a
 * key and an argument, and each formatter turns a plain struct or a few values into text, so no
 * real window, mouse or battery is needed. Most expected numbers come from one conversion: the
 * pixel offset from a screen's corner, divided by its scale and added to its logical origin.
 */
#include "services/query_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelo {
namespace {

// The logical origin is passed in rather than computed, so these tests do not depend on the layout
// code. The top is 0, the work area is the whole screen, and logical sizes are cut to whole
// numbers: 2880 at 1.5 gives 1920.
Screen screen(int32_t left, int32_t width, int32_t height, double scale, int32_t logical_x) {
  Screen s;
  s.bounds = {left, 0, left + width, height};
  s.work_area = s.bounds;
  s.scale = scale;
  s.logical_x = logical_x;
  s.logical_width = static_cast<int32_t>(width / scale);
  s.logical_height = static_cast<int32_t>(height / scale);
  return s;
}

// A bare word and its prefix form have different keys, and "win:" is still the prefix form with an
// empty argument. "item@prefs:save" keeps "prefs:save" in one piece; parse_item_query splits it
// later. Case and trailing spaces count, so "Windows" and "idle " are unknown.
TEST(QueryKeys, ExactWordsBeforeTheirPrefixesAndAnythingElseIsUnknown) {
  const struct {
    const char *query;
    QueryKey key;
    const char *argument;
  } cases[] = {
      {"windows", QueryKey::windows, ""},
      {"win", QueryKey::win, ""},
      {"win:prefs", QueryKey::win_of, "prefs"},
      {"win:", QueryKey::win_of, ""},
      {"clipboard", QueryKey::clipboard, ""},
      {"clipboard:count", QueryKey::clipboard_count, ""},
      {"mouse", QueryKey::mouse, ""},
      {"mouse:a b", QueryKey::mouse_of, "a b"},
      {"screens", QueryKey::screens, ""},
      {"fgscreen", QueryKey::fgscreen, ""},
      {"idle", QueryKey::idle, ""},
      {"battery", QueryKey::battery, ""},
      {"frontmost", QueryKey::frontmost, ""},
      {"traypos", QueryKey::traypos, ""},
      {"item:save", QueryKey::item, "save"},
      {"item@prefs:save", QueryKey::item_in, "prefs:save"},
      {"winx", QueryKey::unknown, ""},
      {"Windows", QueryKey::unknown, ""},
      {"clipboard:other", QueryKey::unknown, ""},
      {"idle ", QueryKey::unknown, ""},
      {"", QueryKey::unknown, ""},
  };
  for (const auto &c : cases) {
    const ParsedQuery q = parse_query(c.query);
    EXPECT_EQ(q.key, c.key) << c.query;
    EXPECT_EQ(q.argument, c.argument) << c.query;
  }
}

// The flag says whether the main window exists. It leads the list when it does, and the other ids
// follow unsorted, with quotes escaped.
TEST(QueryWindows, MainFirstThenTheRegistryInItsOrder) {
  EXPECT_EQ(format_windows(true, {}), R"(["main"])");
  EXPECT_EQ(format_windows(false, {}), "[]");
  EXPECT_EQ(format_windows(true, {"prefs", "viewer"}), R"(["main","prefs","viewer"])");
  EXPECT_EQ(format_windows(false, {"a\"b", "c"}), R"(["a\"b","c"])");
}

// The client area gives width and height, 1200 / 1.5 = 800 and 900 / 1.5 = 600, while the window
// rectangle gives the outer size, 1212 / 1.5 = 808 and 939 / 1.5 = 626. The window starts at the
// screen's left edge, so x is the logical origin 1280 and the local position is 0. Under "pixels"
// the position is relative to the monitor and the size is the unscaled client size.
TEST(QueryWindowRecord, AWindowOnA150PercentScreenRightOfThePrimary) {
  const std::vector<Screen> screens = {screen(0, 1920, 1080, 1.0, 0), screen(1920, 2880, 1620, 1.5, 1280)};
  WindowFacts f;
  f.window = {1920, 0, 1920 + 1212, 939};
  f.client_width = 1200;
  f.client_height = 900;
  f.scale = 1.5;
  f.monitor = screens[1].bounds;
  f.monitor_scale = 1.5;
  f.screen = &screens[1];
  f.screen_id = 1;
  f.visible = f.focused = f.thick_frame = f.caption = f.sysmenu = f.minimize_box = f.maximize_box = true;
  f.is_main = true;
  EXPECT_EQ(format_window_record(f),
            R"({"x":1280,"y":0,"width":800,"height":600,"outer":{"width":808,"height":626},"fullscreen":false,)"
            R"("minimized":false,"visible":true,"focused":true,"alwaysOnTop":false,"resizable":true,)"
            R"("clickThrough":false,"level":"normal","allSpaces":false,"chrome":{"frame":true,)"
            R"("windowControls":["close","minimize","maximize"],"transparent":false,"vibrancy":null,)"
            R"("squareCorners":false,"acceptsFirstMouse":true},"screen":{"width":1920,"height":1080,"scale":1.50},)"
            R"("screenId":1,"local":{"x":0,"y":0},"pixels":{"x":0,"y":0,"width":1200,"height":900}})");
}

TEST(QueryWindowRecord, MainOnlyStateAndFramesFollowTheirOwners) {
  const std::vector<Screen> screens = {screen(0, 1920, 1080, 1.0, 0)};
  WindowFacts f;
  // The odd origin at scale 1 shows up unchanged in both the local and the pixel position.
  f.window = {101, 51, 501, 351};
  f.client_width = 400;
  f.client_height = 300;
  f.monitor = screens[0].bounds;
  f.screen = &screens[0];
  // The control list follows the style flags one by one: with no minimize box set, it reads close,
  // maximize.
  f.sysmenu = f.maximize_box = true;
  // These are set while is_main is still false, to prove that the record ignores them for another
  // window.
  f.fullscreen = f.click_through = f.main_square_corners = true;
  f.level = "floating";
  // Not the main window: the main window's switches do not apply, and the
  // frame follows WS_CAPTION.
  std::string other = format_window_record(f);
  EXPECT_NE(other.find(R"("fullscreen":false)"), std::string::npos) << other;
  EXPECT_NE(other.find(R"("clickThrough":false,"level":"normal")"), std::string::npos) << other;
  EXPECT_NE(other.find(R"("chrome":{"frame":false,"windowControls":["close","maximize"])"), std::string::npos) << other;
  EXPECT_NE(other.find(R"("squareCorners":false)"), std::string::npos) << other;
  EXPECT_NE(other.find(R"("local":{"x":101,"y":51},"pixels":{"x":101,"y":51,)"), std::string::npos) << other;

  // The same facts are formatted again with only the owner and the caption changed, so a
  // difference in the output comes from those two.
  f.is_main = true;
  f.caption = true;  // square corners count as frameless for the main window
                     // whatever its style
  const std::string main = format_window_record(f);
  EXPECT_NE(main.find(R"("fullscreen":true)"), std::string::npos) << main;
  EXPECT_NE(main.find(R"("clickThrough":true,"level":"floating")"), std::string::npos) << main;
  EXPECT_NE(main.find(R"("chrome":{"frame":false,)"), std::string::npos) << main;
  EXPECT_NE(main.find(R"("squareCorners":true)"), std::string::npos) << main;

  // No screens at all: position by the window's own scale, zeros elsewhere.
  WindowFacts bare;
  // 300 / 1.5 = 200 and 150 / 1.5 = 100: with no screen there is no origin to add.
  bare.window = {300, 150, 600, 450};
  bare.scale = 1.5;
  const std::string none = format_window_record(bare);
  // The first 16 characters are exactly the x and y members.
  EXPECT_EQ(none.substr(0, 16), R"({"x":200,"y":100)") << none;
  EXPECT_NE(none.find(R"("windowControls":[])"), std::string::npos) << none;
  EXPECT_NE(none.find(R"("screenId":0,"local":{"x":0,"y":0},"pixels":{"x":0,"y":0,)"), std::string::npos) << none;
}

TEST(QueryMouse, LogicalOnItsScreenOrRawWithoutScreens) {
  const std::vector<Screen> screens = {screen(0, 1920, 1080, 1.0, 0), screen(1920, 2880, 1620, 1.5, 1280)};
  MouseFacts f;
  // The cursor is 300 pixels into the second screen: 1280 + 300 / 1.5 = 1480, and 150 / 1.5 = 100.
  // The client point is scaled the same way but has no origin added.
  f.cursor = {1920 + 300, 150};
  f.client = {300, 150};
  f.client_width = 600;
  f.client_height = 400;
  f.scale = 1.5;
  f.screen = &screens[1];
  f.screen_id = 1;
  EXPECT_EQ(format_mouse_record(f), R"({"x":1480,"y":100,"window":{"x":200,"y":100,"inside":true},)"
                                    R"("screen":{"id":1,"x":1280,"y":0,"width":1920,"height":1080,"scale":1.50}})");

  // The client area is half-open and measured in pixels: with a size of 600x400, 599,399 is the
  // last point inside, and 600 or 400 is already outside.
  const struct {
    PixelPoint client;
    bool inside;
  } edges[] = {{{0, 0}, true}, {{599, 399}, true}, {{600, 10}, false}, {{10, 400}, false}, {{-1, 10}, false}};
  for (const auto &e : edges) {
    f.client = e.client;
    EXPECT_NE(format_mouse_record(f).find(e.inside ? R"("inside":true)" : R"("inside":false)"), std::string::npos)
        << e.client.x << "," << e.client.y;
  }

  // Only the two points are set. The default scale of 1 leaves them raw, and the missing screen is
  // written as zeros with scale 1.00 instead of null.
  MouseFacts outside;
  outside.cursor = {-5000, 7};
  outside.client = {-5000, 7};
  EXPECT_EQ(format_mouse_record(outside), R"({"x":-5000,"y":7,"window":{"x":-5000,"y":7,"inside":false},)"
                                          R"("screen":{"id":0,"x":0,"y":0,"width":0,"height":0,"scale":1.00}})");
}

// Both arguments are 32-bit millisecond ticks, now first and last input second. The difference
// must be taken unsigned: 500 - 0xFFFFFC18 wraps to 500 + 1000 = 1500 ms.
TEST(QueryIdle, SecondsSinceInputSurviveTheTickWrap) {
  EXPECT_EQ(format_idle(12345, 0), R"({"seconds":12.345})");
  EXPECT_EQ(format_idle(1000, 1000), R"({"seconds":0.000})");
  EXPECT_EQ(format_idle(500, 0xFFFFFC18u),
            R"({"seconds":1.500})");  // input 1000 ms before the wrap
}

// Flags 128 and 255 make the whole answer null, whatever the other fields hold. Otherwise only the
// unknown field becomes null: percent 255, or seconds 0xFFFFFFFF. Bit 8 in the flag means
// charging, and minutes are cut, not rounded: 3659 s is 60. A mains value of 255 is reported as
// not plugged in.
TEST(QueryBattery, NoBatteryIsNullAndUnknownFieldsAreNull) {
  const struct {
    uint8_t ac, flag, percent;
    uint32_t seconds;
    const char *json;
  } cases[] = {
      {1, 128, 255, 0xFFFFFFFF, "null"},  // no system battery (what Wine reports)
      {1, 255, 255, 0xFFFFFFFF, "null"},  // unknown status
      {1, 8 | 1, 80, 3659, R"({"percent":80,"charging":true,"plugged":true,"minutesRemaining":60})"},
      {0, 2, 9, 600, R"({"percent":9,"charging":false,"plugged":false,"minutesRemaining":10})"},
      {255, 0, 255, 0xFFFFFFFF, R"({"percent":null,"charging":false,"plugged":false,"minutesRemaining":null})"},
  };
  for (const auto &c : cases) EXPECT_EQ(format_battery(c.ac, c.flag, c.percent, c.seconds), c.json) << int(c.flag);
}

// The folder is removed first, at either kind of slash, so ".exe" in a folder name does no harm.
// Then everything from the last ".exe" on is dropped, even text after it: "my.exe-tool" becomes
// "my". Upper-case ".EXE" stays.
TEST(QueryFrontmost, TheNameIsTheFileNameCutAtItsLastLowerCaseExe) {
  const struct {
    const char *path;
    const char *name;
  } cases[] = {
      {"C:\\Windows\\EDIT.EXE", "EDIT.EXE"},
      {"C:\\Windows\\edit.exe", "edit"},
      {"C:/tools/a.exe.exe", "a.exe"},
      {"C:\\x\\my.exe-tool", "my"},
      {"notepad", "notepad"},
      {"C:\\dir.exe\\run", "run"},
  };
  for (const auto &c : cases) EXPECT_EQ(program_name_of(c.path), c.name) << c.path;
  // The largest 32-bit process id must print unsigned, not as -1. A missing path gives a null name
  // but keeps the id.
  EXPECT_EQ(format_frontmost(std::string("C:\\a\\edit.exe"), 4294967295u),
            R"({"name":"edit","bundleId":null,"pid":4294967295})");
  EXPECT_EQ(format_frontmost(std::nullopt, 12), R"({"name":null,"bundleId":null,"pid":12})");
}

// 30 pixels into the second screen is 1280 + 30 / 1.5 = 1300, and 1500 / 1.5 = 1000. The 24 pixel
// sides become 16. Without a screen the rectangle is passed on in pixels.
TEST(QueryTray, RectangleInLogicalUnitsOfItsScreen) {
  const std::vector<Screen> screens = {screen(0, 1920, 1080, 1.0, 0), screen(1920, 2880, 1620, 1.5, 1280)};
  EXPECT_EQ(format_traypos({1920 + 30, 1500, 1920 + 54, 1524}, &screens[1]),
            R"({"x":1300,"y":1000,"width":16,"height":16})");
  EXPECT_EQ(format_traypos({5, 6, 29, 30}, nullptr), R"({"x":5,"y":6,"width":24,"height":24})");
}

TEST(QueryMenuItem, FirstMatchOrTheFirstInTheNamedWindow) {
  // "save" is in the index twice with different states, so each answer shows which entry was
  // picked. The order matters: a query without a window gets the "prefs" entry because it comes
  // first.
  const std::vector<MenuItemView> index = {
      {"save", "prefs", "Save \"prefs\"", true, false},
      {"save", "main", "Save", false, true},
      {"only", "prefs", "Only here", false, true},
  };
  const struct {
    bool in_window;
    const char *text;
    // Only looked at when the query names a window: the first row finds its item although this is
    // false.
    bool window_exists;
    const char *json;
  } cases[] = {
      {false, "save", false, R"({"exists":true,"label":"Save \"prefs\"","checked":true,"enabled":false})"},
      {true, "main:save", true, R"({"exists":true,"label":"Save","checked":false,"enabled":true})"},
      {true, ":save", true, R"({"exists":true,"label":"Save","checked":false,"enabled":true})"},  // empty id = main
      {true, "main:only", true, R"({"exists":false})"},  // only in a secondary window
      {true, "prefs:only", true, R"({"exists":true,"label":"Only here","checked":false,"enabled":true})"},
      // A window that does not exist owns nothing, even where another window
      // has the id.
      {true, "ghost:save", false, R"({"exists":false})"},
      {true, "prefs", true, R"({"exists":false})"},  // no ":" : the item id is empty
      {false, "missing", false, R"({"exists":false})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(format_menu_item(index, parse_item_query(c.in_window, c.text), c.window_exists), c.json) << c.text;
}

}  // namespace
}  // namespace mirelo
