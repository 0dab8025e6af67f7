// Secondary windows through the real launcher on the scripted stand-in:
// WINOPEN and its web view (start-up scripts, address, client rectangle, one
// WINSTATE), page calls as CALL id:seq and their answers, scripts queued for
// the page that loads, controllers that arrive late or for a window that is
// gone, window operations on real windows and WINCLOSED once per window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace standin_test;
using testsupport::Duration;

constexpr char kPage[] = "C:\\app\\win.html";
constexpr char kPageUrl[] = "file:///C:/app/win.html";

// WINOPEN fields 0-16, tab-separated; missing ones empty.
std::string winopen(std::vector<std::string> fields) {
  fields.resize(17);
  std::string line = "WINOPEN ";
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  return line;
}

HWND handle_of(const standin::Line& controller_report) {
  return reinterpret_cast<HWND>(std::strtoull(controller_report.get("parent").c_str(), nullptr, 16));
}

// Auto answers for everything but CALL lines, which the test answers itself.
testsupport::AutoAnswers answers_without_calls() {
  testsupport::AutoAnswers answers{};
  answers.call_result = std::nullopt;
  return answers;
}

class SecondaryWindows : public ::testing::Test {
 protected:
  // The stand-in report of the window's controller request (its parent).
  std::optional<standin::Line> next_controller_request(size_t* seen) {
    size_t count = 0;
    auto found = launcher.control.wait_for_if(
        [&](const standin::Line& line) { return line.keyword == "controller" && ++count > *seen; });
    if (found) *seen = count;
    return found;
  }
  std::vector<standin::Line> view_reports(const std::string& keyword, const std::string& view) {
    std::vector<standin::Line> found;
    for (const standin::Line& line : launcher.control.reports())
      if (line.keyword == keyword && line.get("view") == view) found.push_back(line);
    return found;
  }
  void quit() { launcher.quit_and_check(); }

  MainWindowLauncher launcher;
  size_t controllers_seen = 1;  // the main window's
};

TEST_F(SecondaryWindows, AFramedWindowGetsItsScriptsAddressClientSizeAndOneState) {
  ASSERT_TRUE(launcher.launch({"MIRELO_INJECT", "window.__injected = 1;"})) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}})) << launcher.control.describe();
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage, "Side", "800x600"})));
  auto request = next_controller_request(&controllers_seen);
  ASSERT_TRUE(request) << launcher.control.describe();
  HWND window = handle_of(*request);
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "2"}, {"uri", kPageUrl}})) << launcher.control.describe();

  const auto scripts = view_reports("script-added", "2");
  ASSERT_EQ(scripts.size(), 4u) << launcher.control.describe();
  const std::string prelude = scripts[0].get("text");
  EXPECT_EQ(prelude.substr(prelude.size() - 17), "})\n(\"w1\", false);") << prelude;
  EXPECT_NE(scripts[1].get("text").find("mirelo"),
            std::string::npos);  // the client shim
  EXPECT_EQ(scripts[2].get("text"), "window.__injected = 1;");
  EXPECT_NE(scripts[3].get("text").find("'mirelo-drop'"), std::string::npos);  // the drop script

  // The web view fills the client area of 800 x 600 logical units.
  auto bounds = launcher.control.wait_for("bounds", {{"view", "2"}});
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->get("right"), "800");
  EXPECT_EQ(bounds->get("bottom"), "600");
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  wchar_t caption[32] = {};
  GetWindowTextW(window, caption, 32);
  EXPECT_STREQ(caption, L"Side");
  EXPECT_NE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION, 0);

  auto state = launcher.peer.expect_line("WINSTATE w1 ");
  ASSERT_TRUE(state) << state.error;
  EXPECT_NE(state.line.find(R"("maximized":false,"minimized":false,)"), std::string::npos) << state.line;
  EXPECT_NE(state.line.find(R"("screenId":0})"), std::string::npos) << state.line;
  // Opening it again only shows it; nothing repeats.
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", "https://other.test/", "Other", "100x100"})));
  ASSERT_TRUE(launcher.peer.send("RET q1 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 1 "));
  EXPECT_TRUE(launcher.peer.expect_no_line("WINSTATE w1 ", Duration(300))) << launcher.peer.describe_lines();
  EXPECT_EQ(view_reports("navigate", "3").size(), 0u);
  quit();
}

TEST_F(SecondaryWindows, AFramelessHiddenWindowAtAFarPositionStaysReachableAndReportsWhenShown) {
  ASSERT_TRUE(launcher.launch({"MIRELO_LAUNCHER_DEBUG", "1"})) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}})) << launcher.control.describe();
  std::vector<std::string> fields = {"w2", "https://x.test/a", "", "300x200", "0", "", "1"};
  fields.resize(17);
  fields[10] = "-5000";
  fields[11] = "0";
  fields[16] = "0";
  ASSERT_TRUE(launcher.peer.send(winopen(fields)));
  auto request = next_controller_request(&controllers_seen);
  ASSERT_TRUE(request) << launcher.control.describe();
  HWND window = handle_of(*request);
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "2"}, {"uri", "https://x.test/a"}}));
  // Transparent: the background goes fully transparent.
  auto background = launcher.control.wait_for("background", {{"view", "2"}});
  ASSERT_TRUE(background);
  EXPECT_EQ(background->get("a"), "0");
  // The background's trace goes with the drag-and-drop traces.
  const std::string trace = "dragdbg: secwin 'w2' transparent=1 qi=0 setbg=0\n";
  for (int i = 0; i < 100 && launcher.peer.stderr_text().find(trace) == std::string::npos; ++i) Sleep(50);
  EXPECT_NE(launcher.peer.stderr_text().find(trace), std::string::npos) << launcher.peer.stderr_text();

  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION, 0);
  RECT rect{}, client{};
  ASSERT_TRUE(GetWindowRect(window, &rect));
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 300);  // no frame: the whole window is the page
  EXPECT_EQ(client.bottom, 200);
  EXPECT_EQ(rect.right,
            GetSystemMetrics(SM_XVIRTUALSCREEN) + 60);  // 60 pixels reachable
  wchar_t caption[8] = {};
  GetWindowTextW(window, caption, 8);
  EXPECT_STREQ(caption, L"w2");  // the id when the title is empty
  EXPECT_TRUE(launcher.peer.expect_no_line("WINSTATE w2 ", Duration(300))) << launcher.peer.describe_lines();

  ASSERT_TRUE(launcher.peer.send("WINOP@w2 show"));
  auto state = launcher.peer.expect_line("WINSTATE w2 ");
  ASSERT_TRUE(state) << state.error;
  EXPECT_TRUE(IsWindowVisible(window));
  quit();
}

TEST_F(SecondaryWindows, PageCallsBecomeCallLinesAndTheirAnswersResolveInThatPage) {
  launcher.peer.set_answers(answers_without_calls());
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage})));
  ASSERT_TRUE(launcher.control.wait_for("navigation-committed", {{"view", "2"}})) << launcher.control.describe();
  auto raise = [&](const std::string& text) {
    return launcher.control.send(
        standin::Line{"message", {{"view", "2"}, {"source", "https://x:443/p"}, {"string", text}}});
  };
  // Malformed messages give nothing: no number, letters, 16 digits, no colon,
  // and a message that is not a string.
  for (const char* bad : {":x", "abc:x", "1234567890123456:x", "12x", "1a:x"}) ASSERT_TRUE(raise(bad));
  ASSERT_TRUE(launcher.control.send(standin::Line{"message", {{"view", "2"}, {"json", "{\"a\":1}"}}}));
  ASSERT_TRUE(raise(R"(7:{"method":"app.ping"})"));
  auto call = launcher.peer.expect_line("CALL ");
  ASSERT_TRUE(call) << call.error;
  EXPECT_EQ(call.line, R"(CALL w1:7 ["{\"method\":\"app.ping\"}","https://x"])");

  ASSERT_TRUE(launcher.peer.send(R"(RET w1:7 0 {"v":"a\"b"})"));
  auto resolve = launcher.control.wait_for_if(
      [](const standin::Line& line) { return line.keyword == "execute-script" && line.get("view") == "2"; });
  ASSERT_TRUE(resolve) << launcher.control.describe();
  EXPECT_EQ(resolve->get("text"), R"(window.__mireloResolve(7,true,"{\"v\":\"a\\\"b\"}"))");
  EXPECT_EQ(resolve->get("document"), kPageUrl);
  quit();
}

// The controller takes its time (1.5 s): scripts sent meanwhile run in the
// page that loads, in order, never in the about:blank document before it.
TEST_F(SecondaryWindows, ScriptsSentBeforeTheWebViewExistsRunInTheLoadedPageInOrder) {
  ASSERT_TRUE(launcher.launch({"MIRELO_STANDIN_CONTROLLER_DELAY_MS", "1500"})) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}}, Duration(10000))) << launcher.control.describe();
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage})));
  for (const char* script : {"EVAL@w1 one()", "EVAL@w1 two()", "EVAL@w1 three()"})
    ASSERT_TRUE(launcher.peer.send(script));
  ASSERT_TRUE(launcher.control.wait_for("navigation-committed", {{"view", "2"}}, Duration(10000)))
      << launcher.control.describe();
  size_t ran = 0;
  ASSERT_TRUE(launcher.control.wait_for_if(
      [&](const standin::Line& line) {
        return line.keyword == "execute-script" && line.get("view") == "2" && ++ran == 3;
      },
      Duration(5000)))
      << launcher.control.describe();
  const std::vector<standin::Line> runs = view_reports("execute-script", "2");
  ASSERT_EQ(runs.size(), 3u);
  const char* expected[] = {"one()", "two()", "three()"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].get("text"), expected[i]);
    EXPECT_EQ(runs[i].get("document"), kPageUrl);
  }
  quit();
}

// Closing before the controller arrives, and closing and reopening the id
// while it is on its way: each window gets at most one controller, the late
// one for the closed window is closed, and WINCLOSED comes once per window.
TEST_F(SecondaryWindows, ALateControllerNeverAttachesToAClosedOrReopenedWindow) {
  ASSERT_TRUE(launcher.launch({"MIRELO_STANDIN_CONTROLLER_DELAY_MS", "1200"})) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}}, Duration(10000))) << launcher.control.describe();

  ASSERT_TRUE(launcher.peer.send(winopen({"gone", kPage})));
  ASSERT_TRUE(launcher.peer.send("WINCLOSE gone"));
  ASSERT_TRUE(launcher.peer.expect_line("WINCLOSED gone"));

  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage})));
  ASSERT_TRUE(next_controller_request(&controllers_seen));  // gone's
  auto first = next_controller_request(&controllers_seen);
  ASSERT_TRUE(first) << launcher.control.describe();
  ASSERT_TRUE(launcher.peer.send("WINCLOSE w1"));
  ASSERT_TRUE(launcher.peer.expect_line("WINCLOSED w1"));
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage})));
  auto second = next_controller_request(&controllers_seen);
  ASSERT_TRUE(second) << launcher.control.describe();
  EXPECT_NE(handle_of(*first), handle_of(*second));

  // Views 2 and 3 were asked for windows that are gone: both are closed at
  // once and get no scripts; view 4 is the reopened window's.
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "4"}}, Duration(10000))) << launcher.control.describe();
  for (const char* view : {"2", "3"}) {
    SCOPED_TRACE(view);
    EXPECT_TRUE(launcher.control.wait_for("close", {{"view", view}}, Duration(3000))) << launcher.control.describe();
    EXPECT_TRUE(view_reports("script-added", view).empty());
    EXPECT_TRUE(view_reports("navigate", view).empty());
  }
  EXPECT_EQ(view_reports("script-added", "4").size(), 3u);  // prelude, shim, drop script

  // The user closes it: WINCLOSED once, and the entry's controller is closed.
  PostMessageW(handle_of(*second), WM_CLOSE, 0, 0);
  ASSERT_TRUE(launcher.peer.expect_line("WINCLOSED w1"));
  EXPECT_TRUE(launcher.control.wait_for("close", {{"view", "4"}}));
  EXPECT_TRUE(launcher.peer.expect_no_line("WINCLOSED", Duration(300)));
  size_t closed = 0;
  for (const std::string& line : launcher.peer.lines()) closed += line.rfind("WINCLOSED ", 0) == 0;
  EXPECT_EQ(closed, 3u);
  quit();
}

TEST_F(SecondaryWindows, IdsThatCouldBreakALineOrAScriptAreRefusedWithADiagnostic) {
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}})) << launcher.control.describe();
  for (const char* id : {"a b", "w:1", "w'1", "w\\1", "w\"1"}) ASSERT_TRUE(launcher.peer.send(winopen({id, kPage})));
  ASSERT_TRUE(launcher.peer.send(winopen({"ok.id_1-x", kPage})));
  auto request = next_controller_request(&controllers_seen);
  ASSERT_TRUE(request);
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "2"}}));
  quit();
  size_t requests = 0;
  for (const standin::Line& line : launcher.control.reports()) requests += line.keyword == "controller";
  EXPECT_EQ(requests, 2u) << "the main window's and ok.id_1-x's only";
  const std::string err = launcher.peer.stderr_text();
  size_t diagnostics = 0;
  for (size_t at = err.find("launcher: WINOPEN ignored"); at != std::string::npos;
       at = err.find("launcher: WINOPEN ignored", at + 1))
    ++diagnostics;
  EXPECT_EQ(diagnostics, 5u) << err;
}

TEST_F(SecondaryWindows, MinimumSizeHoldsForTheUserButNotForPixelSizes) {
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage, "", "600x400"})));
  auto request = next_controller_request(&controllers_seen);
  ASSERT_TRUE(request);
  HWND window = handle_of(*request);
  ASSERT_TRUE(launcher.peer.send("WINOP@w1 minsize 400x300"));
  ASSERT_TRUE(launcher.peer.send("RET q1 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 1 "));
  // A resize from outside asks for the minimum track size as a user's would.
  SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(window, &rect));
  EXPECT_EQ(rect.right - rect.left, 400);
  EXPECT_EQ(rect.bottom - rect.top, 300);

  // Below the minimum, above the system's own smallest framed window.
  ASSERT_TRUE(launcher.peer.send("WINOP@w1 pxsize 250 150"));
  ASSERT_TRUE(launcher.peer.send("RET q2 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 2 "));
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 250);
  EXPECT_EQ(client.bottom, 150);

  // SIZE in both forms; a zero, negative or unknown window changes nothing.
  for (const char* line : {"SIZE@w1 300 200", "SIZE@w1 0 200", "SIZE@w1 -5 -5", "SIZE@nope 10 10"})
    ASSERT_TRUE(launcher.peer.send(line));
  ASSERT_TRUE(launcher.peer.send("RET q3 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 3 "));
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  ASSERT_TRUE(launcher.peer.send("TITLE@w1 New caption"));
  ASSERT_TRUE(launcher.peer.send("RET q4 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 4 "));
  wchar_t caption[32] = {};
  GetWindowTextW(window, caption, 32);
  EXPECT_STREQ(caption, L"New caption");
  quit();
}

// Placement ops on the one 96-DPI screen, where logical units are pixels:
// each row's op moves the window's outer top-left corner to the point, or
// leaves it where the row before put it.
TEST_F(SecondaryWindows, PlacementOpsMoveTheWindowOrLeaveItAlone) {
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage, "", "400x300"})));
  auto request = next_controller_request(&controllers_seen);
  ASSERT_TRUE(request);
  HWND window = handle_of(*request);
  RECT outer{};
  ASSERT_TRUE(GetWindowRect(window, &outer));
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  const struct {
    std::string op;
    int x, y;
  } rows[] = {
      {"pos 100 120", 100, 120},
      {"spos 0 10 20 px", 10, 20},
      {"spos 0 30.4 40.6", 30, 41},  // pt at scale 1, rounded
      {"spos 5 1 1", 30, 41},        // no screen 5
      {"spos 0 nan 10", 30, 41},
      {"spos 0 1e300 10", 30, 41},  // see below
      {"pos 10", 30, 41},
      {"center", work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.op);
    ASSERT_TRUE(launcher.peer.send("WINOP@w1 " + row.op));
    const std::string id = std::to_string(++n);
    ASSERT_TRUE(launcher.peer.send("RET q" + id + " 0 {}"));
    ASSERT_TRUE(launcher.peer.expect_line("GOT " + id + " "));
    if (row.op.rfind("spos 0 1e300", 0) == 0) {
      // A huge position is held to the coordinate range, not wrapped: the
      // window lands far to the right, and "onscreen" brings it back.
      ASSERT_TRUE(GetWindowRect(window, &outer));
      EXPECT_GT(outer.left, 10000);
      ASSERT_TRUE(launcher.peer.send("WINOP@w1 onscreen"));
      ASSERT_TRUE(launcher.peer.send("RET q9" + id + " 0 {}"));
      ASSERT_TRUE(launcher.peer.expect_line("GOT 9" + id + " "));
      ASSERT_TRUE(GetWindowRect(window, &outer));
      EXPECT_EQ(outer.left, work.right - width);
      EXPECT_EQ(outer.top, 10);
      ASSERT_TRUE(launcher.peer.send("WINOP@w1 spos 0 30 41 px"));
      continue;
    }
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, row.x);
    EXPECT_EQ(outer.top, row.y);
  }
  quit();
}

// WINGEOM only while asked for (whatever window id the switch names), and
// inside a move loop only once, when it ends.
TEST_F(SecondaryWindows, GeometryNoticesComeWhenAskedAndOncePerMoveLoop) {
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage})));
  auto request = next_controller_request(&controllers_seen);
  ASSERT_TRUE(request);
  HWND window = handle_of(*request);
  ASSERT_TRUE(launcher.peer.expect_line("WINSTATE w1 "));
  auto move = [&](int x) { SetWindowPos(window, nullptr, x, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); };

  move(40);
  EXPECT_TRUE(launcher.peer.expect_no_line("WINGEOM", Duration(300))) << "off until asked for";
  ASSERT_TRUE(launcher.peer.send("WINOP@nowindow geom 1"));
  ASSERT_TRUE(launcher.peer.send("RET q1 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 1 "));
  move(60);
  auto geometry = launcher.peer.expect_line("WINGEOM ");
  ASSERT_TRUE(geometry) << geometry.error;
  EXPECT_EQ(geometry.line, "WINGEOM w1");

  SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
  move(80);
  move(100);
  EXPECT_TRUE(launcher.peer.expect_no_line("WINGEOM", Duration(300))) << "none inside the loop";
  SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
  geometry = launcher.peer.expect_line("WINGEOM ");
  ASSERT_TRUE(geometry) << geometry.error;
  EXPECT_EQ(geometry.line, "WINGEOM w1");
  EXPECT_TRUE(launcher.peer.expect_no_line("WINGEOM", Duration(300)));

  ASSERT_TRUE(launcher.peer.send("WINOP geom 0"));
  ASSERT_TRUE(launcher.peer.send("RET q2 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 2 "));
  move(120);
  EXPECT_TRUE(launcher.peer.expect_no_line("WINGEOM", Duration(300)));
  quit();
}

// Borderless fullscreen of the main window, entered from a normal and from a
// maximized window, reports itself and comes back to the placement before;
// a change of resizable made meanwhile stays.
TEST_F(SecondaryWindows, MainFullscreenReportsAndRestoresOnlyWhatItTook) {
  ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
  auto main_request = launcher.control.wait_for("controller");
  ASSERT_TRUE(main_request);
  HWND main = GetAncestor(handle_of(*main_request), GA_ROOT);  // the engine hosts it in a child
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}}));
  // Runs the ops, waits until the launcher has carried them out and gives the
  // main window's last reported state.
  int round = 0;
  auto run = [&](std::vector<std::string> ops) {
    for (const std::string& op : ops) EXPECT_TRUE(launcher.peer.send("WINOP " + op));
    const std::string n = std::to_string(++round);
    EXPECT_TRUE(launcher.peer.send("RET q" + n + " 0 {}"));
    EXPECT_TRUE(launcher.peer.expect_line("GOT " + n + " "));
    std::string last;
    for (const std::string& line : launcher.peer.lines())
      if (line.rfind("WINSTATE main ", 0) == 0) last = line.substr(14);
    return last;
  };
  ASSERT_NE(GetWindowLongW(main, GWL_STYLE) & WS_THICKFRAME, 0);

  std::string state = run({"fullscreen"});
  EXPECT_EQ(state.substr(0, 37), R"({"fullscreen":true,"maximized":false,)") << state;
  EXPECT_EQ(GetWindowLongW(main, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  state = run({"resizable 0", "fullscreen 0"});
  EXPECT_EQ(state.substr(0, 20), R"({"fullscreen":false,)") << state;
  const LONG after = GetWindowLongW(main, GWL_STYLE);
  EXPECT_EQ(after & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(after & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << std::hex << after;
  EXPECT_EQ(after & WS_POPUP, 0);

  run({"resizable 1", "zoom"});
  ASSERT_TRUE(IsZoomed(main));
  state = run({"fullscreen 1"});
  EXPECT_EQ(state.substr(0, 37), R"({"fullscreen":true,"maximized":false,)") << state;
  state = run({"fullscreen"});
  EXPECT_EQ(state.substr(0, 37), R"({"fullscreen":false,"maximized":true,)") << state;
  EXPECT_TRUE(IsZoomed(main)) << "the maximized placement comes back";
  EXPECT_EQ(GetWindowLongW(main, GWL_STYLE) & WS_THICKFRAME, WS_THICKFRAME);
  quit();
}

// Without a main window, the shared environment is created on demand: a
// window closed while its request waits for it gets no controller at all.
TEST_F(SecondaryWindows, WithoutAMainWindowAClosedWindowsQueuedRequestIsDropped) {
  ASSERT_TRUE(launcher.launch({"MIRELO_NO_MAIN_WINDOW", "1", "MIRELO_STANDIN_FAIL_ENVIRONMENT", "1"}))
      << launcher.peer.error();
  controllers_seen = 0;
  ASSERT_TRUE(launcher.peer.send(winopen({"gone", kPage})));
  ASSERT_TRUE(launcher.peer.send("WINCLOSE gone"));
  ASSERT_TRUE(launcher.peer.expect_line("WINCLOSED gone"));
  ASSERT_TRUE(launcher.peer.send(winopen({"w1", kPage})));
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}}, Duration(10000))) << launcher.control.describe();
  size_t requests = 0;
  for (const standin::Line& line : launcher.control.reports()) requests += line.keyword == "controller";
  EXPECT_EQ(requests, 1u) << launcher.control.describe();

  // App-level hide and show act on the secondary windows.
  ASSERT_TRUE(launcher.peer.send("WINOP hide"));
  ASSERT_TRUE(launcher.peer.send("RET q1 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 1 "));
  auto request = launcher.control.wait_for("controller");
  ASSERT_TRUE(request);
  HWND window = handle_of(*request);
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_TRUE(launcher.peer.send("WINOP show"));
  ASSERT_TRUE(launcher.peer.send("RET q2 0 {}"));
  ASSERT_TRUE(launcher.peer.expect_line("GOT 2 "));
  EXPECT_TRUE(IsWindowVisible(window));
  quit();
}

}  // namespace
}  // namespace mirelo
