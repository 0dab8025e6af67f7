// Context menus through the real launcher on the stand-in runtime: a
// right-click in a page (the stand-in's ContextMenuRequested with a location)
// opens the backend's menu at the click, chosen as a keyboard would; the web
// view's own menu switched off with and without ICoreWebView2_11; and a
// secondary window's menu owned by that window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "tests/wine/menu_keys.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

class ContextMenus : public ::testing::Test {
 protected:
  void start(std::vector<std::string> env = {}) {
    ASSERT_TRUE(launcher.launch(std::move(env))) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
    main = testsupport::find_window_of(launcher.peer.process_id(), L"webview");
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override { launcher.quit_and_check(); }
  // Sends the lines; they have been carried out on the UI thread once the
  // answer to a query sent after them arrives.
  void send_all(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) ASSERT_TRUE(launcher.peer.send(line)) << line;
    const std::string id = "sync" + std::to_string(++syncs);
    ASSERT_TRUE(launcher.peer.send("GET " + id + " mouse"));
    ASSERT_TRUE(launcher.peer.expect_line("GOT " + id + " "));
  }
  // A right-click at page point (x, y) of a view; the stand-in raises it on
  // the launcher's UI thread.
  void right_click(int view, int x, int y) {
    ASSERT_TRUE(launcher.control.send(standin::Line{"context-menu", {}}
                                          .add("view", std::to_string(view))
                                          .add("x", std::to_string(x))
                                          .add("y", std::to_string(y))));
  }
  // The stand-in's account of the next right-click, once the handler returned:
  // whether the launcher took it from the web view.
  std::string handled_after_click() {
    size_t seen = 0;
    const size_t wanted = ++clicks;
    auto line = launcher.control.wait_for_if(
        [&](const standin::Line& l) { return l.keyword == "context-menu" && ++seen == wanted; });
    return line ? line->get("handled") : std::string("<no report>");
  }
  HWND open_menu() { return visible_window_of(launcher.peer.process_id(), L"#32768"); }
  void close_menu(HWND popup, int item) {
    if (item < 0) {
      post_key(popup, VK_ESCAPE);
    } else {
      for (int i = 0; i <= item; ++i) post_key(popup, VK_DOWN);
      post_key(popup, VK_RETURN);
    }
    for (int i = 0; i < 40 && IsWindowVisible(popup); ++i) Sleep(50);
  }
  // Chooses the entry and returns the line it sent.
  std::string chosen(HWND popup, int item) {
    close_menu(popup, item);
    auto line = launcher.peer.expect_line("CTX");
    EXPECT_TRUE(line) << line.error;
    return line.ok ? line.line : std::string("<none>");
  }
  // The menu's top-left corner in the client coordinates of a window.
  static POINT menu_origin_in(HWND popup, HWND window) {
    RECT at{};
    GetWindowRect(popup, &at);
    POINT origin{at.left, at.top};
    ScreenToClient(window, &origin);
    return origin;
  }
  bool has_context_handler(const std::string& view) {
    return launcher.control.wait_for("handler-added", {{"view", view}, {"event", "ContextMenuRequested"}}, 3000ms)
        .has_value();
  }
  size_t count(const char* keyword, const std::string& name) {
    size_t n = 0;
    for (const standin::Line& line : launcher.control.reports())
      n += line.keyword == keyword && line.get("name") == name;
    return n;
  }

  MainWindowLauncher launcher;
  HWND main = nullptr;
  int syncs = 0;
  size_t clicks = 0;
};

TEST_F(ContextMenus, OpensAtTheClickAndAChoiceThroughTheKeyboardSendsCtxWithTheItemId) {
  start();
  ASSERT_TRUE(has_context_handler("1")) << launcher.control.describe();
  send_all({"CTXBEGIN", "ITEM first\tFirst", "ITEM off\tOff\t\td", "ROLEITEM copy", "SUB more\tMore", "ITEM deep\tDeep",
            "SUBEND", "CTXEND"});
  ASSERT_TRUE(launcher.control.send(standin::Line{"rasterization-scale", {}}.add("view", "1").add("value", "1.5")));

  right_click(1, 100, 40);
  HWND popup = open_menu();
  ASSERT_NE(popup, nullptr) << "no menu opened";
  // Page point (100, 40) at 150 % is (150, 60) in the web view, whose bounds
  // begin at the client origin of the main window.
  const POINT origin = menu_origin_in(popup, main);
  EXPECT_EQ(origin.x, 150);
  EXPECT_EQ(origin.y, 60);
  EXPECT_EQ(GetForegroundWindow(), main);
  EXPECT_EQ(chosen(popup, 0), "CTX first");
  EXPECT_EQ(handled_after_click(), "1");

  // A disabled entry, a role entry (its keys go to the page) and a
  // dismissed menu send nothing.
  for (int item : {1, 2, -1}) {
    right_click(1, 5, 5);
    popup = open_menu();
    ASSERT_NE(popup, nullptr) << "no menu opened";
    close_menu(popup, item);
    EXPECT_EQ(handled_after_click(), "1");
  }
  EXPECT_TRUE(launcher.peer.expect_no_line("CTX", 300ms));
}

TEST_F(ContextMenus, ABlockArrivingWhileTheMenuIsOpenLeavesTheOpenMenusChoiceAndShowsNextTime) {
  start();
  ASSERT_TRUE(has_context_handler("1")) << launcher.control.describe();
  send_all({"CTXBEGIN", "ITEM first\tFirst", "ITEM second\tSecond", "CTXEND"});
  right_click(1, 5, 5);
  HWND popup = open_menu();
  ASSERT_NE(popup, nullptr) << "no menu opened";
  // Carried out by the UI queue inside the open menu's loop.
  send_all({"CTXBEGIN", "ITEM other\tOther", "ITEM more\tMore", "CTXEND"});
  EXPECT_EQ(chosen(popup, 0), "CTX first");
  EXPECT_TRUE(launcher.peer.expect_no_line("CTX", 300ms));
  EXPECT_EQ(handled_after_click(), "1");

  right_click(1, 5, 5);
  popup = open_menu();
  ASSERT_NE(popup, nullptr) << "no menu opened";
  EXPECT_EQ(chosen(popup, 0), "CTX other");
  EXPECT_EQ(handled_after_click(), "1");
}

TEST_F(ContextMenus, ClearingGivesBackTheWebViewsOwnMenuUnlessSuppressed) {
  start();
  ASSERT_TRUE(has_context_handler("1")) << launcher.control.describe();
  right_click(1, 1, 1);
  EXPECT_EQ(handled_after_click(), "0");  // nothing set: the web view's own menu

  // Suppression does not hide a menu of the backend.
  send_all({"CTXSUPPRESS 1", "CTXBEGIN", "ITEM a\tA", "CTXEND"});
  right_click(1, 1, 1);
  HWND popup = open_menu();
  ASSERT_NE(popup, nullptr) << "no menu opened";
  EXPECT_EQ(chosen(popup, 0), "CTX a");
  EXPECT_EQ(handled_after_click(), "1");

  struct Step {
    std::initializer_list<std::string> lines;
    const char* handled;
  } steps[] = {
      {{"CTXCLEAR"}, "1"},                             // suppressed: no menu at all
      {{"CTXSUPPRESS 0"}, "0"},                        // the web view's own again
      {{"CTXSUPPRESS 1", "CTXBEGIN", "CTXEND"}, "1"},  // an empty block clears as well
      {{"CTXSUPPRESS 1 "}, "0"},                       // only exactly "1" suppresses
  };
  for (const Step& step : steps) {
    send_all(step.lines);
    right_click(1, 1, 1);
    EXPECT_EQ(handled_after_click(), step.handled) << *step.lines.begin();
  }
  EXPECT_EQ(open_menu(), nullptr);
  EXPECT_TRUE(launcher.peer.expect_no_line("CTX", 100ms));
  // With the handler the settings are left alone: it reads the flag itself.
  EXPECT_EQ(count("setting", "AreDefaultContextMenusEnabled"), 0u) << launcher.control.describe();
}

TEST_F(ContextMenus, WithoutICoreWebView2_11SuppressionSwitchesTheMainWebViewsOwnMenu) {
  start({"MIRELO_STANDIN_WEBVIEW_LEVEL", "10"});
  EXPECT_FALSE(has_context_handler("1"));
  send_all({"CTXSUPPRESS 1"});
  auto off = launcher.control.wait_for("setting", {{"name", "AreDefaultContextMenusEnabled"}, {"value", "0"}});
  ASSERT_TRUE(off) << launcher.control.describe();
  send_all({"CTXSUPPRESS 0"});
  auto on = launcher.control.wait_for("setting", {{"name", "AreDefaultContextMenusEnabled"}, {"value", "1"}});
  ASSERT_TRUE(on) << launcher.control.describe();
  EXPECT_EQ(off->get("view"), "1");

  // No handler: a menu of the backend cannot be shown there.
  send_all({"CTXBEGIN", "ITEM a\tA", "CTXEND"});
  right_click(1, 1, 1);
  EXPECT_EQ(handled_after_click(), "0");
  EXPECT_EQ(open_menu(), nullptr);
}

TEST_F(ContextMenus, ASecondaryWindowsMenuIsOwnedByItAndBringsItForward) {
  start();
  std::vector<std::string> fields(17);
  fields[0] = "w1";
  fields[1] = "C:\\app\\win.html";
  fields[3] = "400x300";
  std::string open = "WINOPEN ";
  for (size_t i = 0; i < fields.size(); ++i) open += (i ? "\t" : "") + fields[i];
  send_all({open, "CTXBEGIN", "ITEM here\tHere", "CTXEND"});
  HWND w1 = nullptr;
  for (int i = 0; i < 100 && !(w1 && IsWindowVisible(w1)); ++i, Sleep(50)) w1 = FindWindowW(L"MireloSecondary", L"w1");
  ASSERT_NE(w1, nullptr);
  ASSERT_TRUE(has_context_handler("2")) << launcher.control.describe();
  SetForegroundWindow(main);
  Sleep(100);

  right_click(2, 10, 10);
  HWND popup = open_menu();
  ASSERT_NE(popup, nullptr) << "no menu opened";
  EXPECT_EQ(GetForegroundWindow(), w1);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), w1);
  const POINT origin = menu_origin_in(popup, w1);  // at the scale the window has (1 here)
  EXPECT_EQ(origin.x, 10);
  EXPECT_EQ(origin.y, 10);
  EXPECT_EQ(chosen(popup, 0), "CTX here");
  EXPECT_EQ(handled_after_click(), "1");
}

}  // namespace
}  // namespace mirelo
