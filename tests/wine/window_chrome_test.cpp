// Window chrome and dragging through the real launcher on the scripted
// stand-in: CHROME takes the caption away and gives it back on the main and
// on a secondary window with the client size kept and the menu bar following
// the caption; the page background follows the transparency; DRAGWIN and
// RESIZEWIN hand a held button to the system's move and size loops and do
// nothing once it is released.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/main_window_test.h"
#include "tests/wine/move_loop.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

SIZE client_size(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}
LONG style_of(HWND window) { return GetWindowLongW(window, GWL_STYLE); }
bool has_caption(HWND window) { return (style_of(window) & WS_CAPTION) == WS_CAPTION; }
// The non-client height: a caption that shows takes room above the page.
int frame_height(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  return (outer.bottom - outer.top) - client_size(window).cy;
}

class WindowChrome : public MainWindowTest {
 protected:
  void TearDown() override {
    send_mouse(MOUSEEVENTF_LEFTUP);  // never leave the button held for the next test
    MainWindowTest::TearDown();
  }
  std::vector<standin::Line> backgrounds(const std::string& view) {
    std::vector<standin::Line> found;
    for (const standin::Line& line : launcher.control.reports())
      if (line.keyword == "background" && line.get("view") == view) found.push_back(line);
    return found;
  }
};

TEST_F(WindowChrome, FrameOffAndOnOnTheMainWindowKeepsTheClientSizeAndTheMenuBarFollowsTheCaption) {
  ASSERT_NO_FATAL_FAILURE(open_main({"MIRELO_LAUNCHER_DEBUG", "1"}));
  send_all({"MENUBEGIN", "MENU File", "ITEM quit\tQuit", "MENUEND"});
  settle();
  ASSERT_NE(GetMenu(main), nullptr);
  ASSERT_TRUE(has_caption(main));
  const SIZE size = client_size(main);

  send_all({"CHROME 0"});
  settle();
  EXPECT_FALSE(has_caption(main));
  EXPECT_EQ(GetMenu(main), nullptr);
  EXPECT_EQ(client_size(main).cx, size.cx);
  EXPECT_EQ(client_size(main).cy, size.cy);
  const std::string state = reply("GET s1 win", "s1");
  EXPECT_NE(state.find(R"("chrome":{"frame":false,)"), std::string::npos) << state;

  send_all({"CHROME 1"});
  settle();
  EXPECT_TRUE(has_caption(main));
  EXPECT_NE(GetMenu(main), nullptr);
  EXPECT_EQ(client_size(main).cx, size.cx);
  EXPECT_EQ(client_size(main).cy, size.cy);

  // Transparent, then opaque white (not the web view's default); the bar
  // goes with the transparency and comes back with it.
  send_all({"CHROME \t\t1"});
  settle();
  EXPECT_EQ(GetMenu(main), nullptr);
  send_all({"CHROME \t\t0"});
  settle();
  EXPECT_NE(GetMenu(main), nullptr);
  const auto colours = backgrounds("1");
  ASSERT_GE(colours.size(), 2u) << launcher.control.describe();
  const standin::Line& clear = colours[colours.size() - 2];
  const standin::Line& white = colours.back();
  EXPECT_EQ(clear.get("a") + clear.get("r") + clear.get("g") + clear.get("b"), "0000");
  EXPECT_EQ(white.get("a") + white.get("r") + white.get("g") + white.get("b"), "255255255255");
  EXPECT_TRUE(stderr_shows("dragdbg: chrome 'main' transparent=1 ctrl=1 setbg=0\n")) << launcher.peer.stderr_text();
  EXPECT_TRUE(stderr_shows("dragdbg: chrome 'main' transparent=0 ctrl=1 setbg=0\n")) << launcher.peer.stderr_text();

  // Caption buttons: only what the text names, the close button with any.
  const struct {
    const char* controls;
    LONG present, absent;
  } cases[] = {
      {"close", WS_SYSMENU, WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
      {"maximize,close", WS_SYSMENU | WS_MAXIMIZEBOX, WS_MINIMIZEBOX},
      {"none", 0, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
      {"all", WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
  };
  for (const auto& c : cases) {
    send_all({std::string("CHROME \t") + c.controls});
    settle();
    EXPECT_EQ(style_of(main) & c.present, c.present) << c.controls;
    EXPECT_EQ(style_of(main) & c.absent, 0) << c.controls;
  }
}

// Square corners make the main window frameless on their own: a caption
// given back while they stay square is still covered by the page, and the
// state report says frameless until the corners round again.
TEST_F(WindowChrome, SquareCornersKeepTheMainWindowFramelessUntilTheyRoundAgain) {
  ASSERT_NO_FATAL_FAILURE(open_main());
  const int framed = frame_height(main);
  send_all({"CHROME \t\t\t\t1"});
  settle();
  EXPECT_FALSE(has_caption(main));
  ASSERT_LT(frame_height(main), GetSystemMetrics(SM_CYCAPTION));
  ASSERT_GE(framed, GetSystemMetrics(SM_CYCAPTION));

  send_all({"CHROME 1"});
  settle();
  EXPECT_TRUE(has_caption(main));
  EXPECT_LT(frame_height(main), GetSystemMetrics(SM_CYCAPTION));
  std::string state = reply("GET s1 win", "s1");
  EXPECT_NE(state.find(R"("chrome":{"frame":false,)"), std::string::npos) << state;
  EXPECT_NE(state.find(R"("squareCorners":true)"), std::string::npos) << state;

  send_all({"CHROME \t\t\t\t0", "CHROME 1"});
  settle();
  EXPECT_EQ(frame_height(main), framed);
  state = reply("GET s2 win", "s2");
  EXPECT_NE(state.find(R"("chrome":{"frame":true,)"), std::string::npos) << state;
}

// WINOPEN fields 0-16, tab-separated; missing ones empty.
std::string winopen(std::vector<std::string> fields) {
  fields.resize(17);
  std::string line = "WINOPEN ";
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  return line;
}

TEST_F(WindowChrome, ACaptionGivenBackToAWindowOpenedFramelessShowsAboveTheSamePageWithItsMenuBar) {
  ASSERT_NO_FATAL_FAILURE(open_main({"MIRELO_LAUNCHER_DEBUG", "1"}));
  send_all({winopen({"w1", "https://x.test/a", "Side", "300x200", "0"})});
  auto request = launcher.control.wait_for_if(
      [seen = 0](const standin::Line& l) mutable { return l.keyword == "controller" && ++seen == 2; });
  ASSERT_TRUE(request) << launcher.control.describe();
  HWND window = reinterpret_cast<HWND>(std::strtoull(request->get("parent").c_str(), nullptr, 16));
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "2"}})) << launcher.control.describe();
  send_all({"MENUBEGIN@w1", "MENU File", "ITEM a\tA", "MENUEND"});
  settle();
  ASSERT_FALSE(has_caption(window));
  EXPECT_EQ(frame_height(window), 0);
  EXPECT_EQ(GetMenu(window), nullptr);  // no caption, no bar
  const SIZE size = client_size(window);

  send_all({"CHROME@w1 1"});
  settle();
  EXPECT_TRUE(has_caption(window));
  EXPECT_GE(frame_height(window), GetSystemMetrics(SM_CYCAPTION));
  EXPECT_NE(GetMenu(window), nullptr);
  EXPECT_EQ(client_size(window).cx, size.cx);
  EXPECT_EQ(client_size(window).cy, size.cy);

  send_all({"CHROME@w1 \t\t\t\t\t\t0"});  // the menu field alone
  settle();
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_TRUE(has_caption(window));
  send_all({"CHROME@w1 \t\t\t\t\t\t1"});
  settle();
  EXPECT_NE(GetMenu(window), nullptr);

  send_all({"CHROME@w1 0"});
  settle();
  EXPECT_FALSE(has_caption(window));
  EXPECT_EQ(frame_height(window), 0);
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_EQ(client_size(window).cx, size.cx);
  EXPECT_EQ(client_size(window).cy, size.cy);

  // A window that does not exist leaves no trace before the next one's.
  send_all({"CHROME@nobody 1\t\t1", "CHROME@w1 \t\t1"});
  EXPECT_TRUE(stderr_shows("dragdbg: chrome 'w1' transparent=1 ctrl=1 setbg=0\n")) << launcher.peer.stderr_text();
  EXPECT_EQ(launcher.peer.stderr_text().find("chrome 'nobody'"), std::string::npos) << launcher.peer.stderr_text();
}

// The web view arrives late (1.5 s): the flag waits in the window's entry
// and the web view is created transparent.
TEST_F(WindowChrome, TransparencyForAWindowWhoseWebViewIsNotThereYetWaitsForIt) {
  ASSERT_NO_FATAL_FAILURE(open_main({"MIRELO_LAUNCHER_DEBUG", "1", "MIRELO_STANDIN_CONTROLLER_DELAY_MS", "1500"}));
  send_all({winopen({"w2", "https://x.test/b", "Late", "300x200"}), "CHROME@w2 \t\t1"});
  EXPECT_TRUE(stderr_shows("dragdbg: chrome 'w2' transparent=1 ctrl=0 setbg=-2147467259\n"))
      << launcher.peer.stderr_text();
  auto background = launcher.control.wait_for("background", {{"view", "2"}});
  ASSERT_TRUE(background) << launcher.control.describe();
  EXPECT_EQ(background->get("a"), "0");
}

TEST_F(WindowChrome, AHeldButtonGoesToTheSystemsMoveAndSizeLoopsAndAReleasedOneDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(open_main());
  const struct {
    const char* command;
    bool moves;  // else the bottom-right corner follows the pointer
  } cases[] = {{"DRAGWIN", true}, {"RESIZEWIN se", false}, {"RESIZEWIN diagonal", false}};
  for (const auto& c : cases) {
    RECT before{};
    GetWindowRect(main, &before);
    const POINT start_at{(before.left + before.right) / 2, (before.top + before.bottom) / 2};
    SetCursorPos(start_at.x, start_at.y);

    // Released: nothing starts, the launcher stays at its commands.
    send_all({c.command});
    settle();
    EXPECT_EQ(move_size_window(main), nullptr) << c.command;

    send_mouse(MOUSEEVENTF_LEFTDOWN);
    std::this_thread::sleep_for(100ms);
    send_all({c.command});
    ASSERT_TRUE(wait_move_size(main, true)) << c.command << ": no move or size loop started";
    // The loop still runs the posted commands; a second drag among them must
    // not start a loop of its own inside this one.
    send_all({"DRAGWIN"});
    settle();
    POINT from{};
    GetCursorPos(&from);
    // Wine's loop does not follow a pointer moved by another process, but it
    // takes the arrow keys as a keyboard user's moves of the pointer.
    post_key(main, VK_RIGHT);
    std::this_thread::sleep_for(100ms);
    post_key(main, VK_DOWN);
    std::this_thread::sleep_for(200ms);
    POINT to{};
    GetCursorPos(&to);
    send_mouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(wait_move_size(main, false)) << c.command << ": the loop did not end with the button";
    settle();

    RECT after{};
    GetWindowRect(main, &after);
    const LONG dx = to.x - from.x, dy = to.y - from.y;
    ASSERT_NE(dx, 0) << "the pointer did not move";
    if (c.moves) {
      EXPECT_EQ(after.left - before.left, dx) << c.command;
      EXPECT_EQ(after.top - before.top, dy) << c.command;
      EXPECT_EQ(after.right - after.left, before.right - before.left) << c.command;
    } else {
      EXPECT_EQ(after.left, before.left) << c.command;
      EXPECT_EQ(after.top, before.top) << c.command;
      EXPECT_EQ(after.right - before.right, dx) << c.command;
      EXPECT_EQ(after.bottom - before.bottom, dy) << c.command;
    }
  }

  // A window the user cannot resize cannot be resized this way either; it
  // can still be moved.
  send_all({"WINOP resizable 0"});
  settle();
  ASSERT_EQ(style_of(main) & WS_THICKFRAME, 0);
  send_mouse(MOUSEEVENTF_LEFTDOWN);
  std::this_thread::sleep_for(100ms);
  send_all({"RESIZEWIN se"});
  settle();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(move_size_window(main), nullptr);
  send_all({"DRAGWIN"});
  EXPECT_TRUE(wait_move_size(main, true));
  send_mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(wait_move_size(main, false));
}

}  // namespace
}  // namespace mirelo
