// Popups through the real launcher on the scripted stand-in: the page's
// new-window requests (raised by the stand-in with their window features) are
// refused and asked about, or given hidden popupN windows whose web views go
// to the page's request once their controllers arrive; the backend's answers
// and the 400 ms time-out settle each question with one POPUP line.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using standin::Line;
using testsupport::Duration;

// Addresses that no browser can reach: an "external" outcome hands them to
// Wine's shell, which passes them on to the Linux desktop's opener; what that
// does cannot be watched from here, so the tests read the POPUP lines.
constexpr char kWebAddress[] = "https://popup.invalid/a";

class Popups : public ::testing::Test {
 protected:
  void start(std::vector<std::string> env = {}) {
    ASSERT_TRUE(launcher.launch(std::move(env))) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
  }
  void TearDown() override {
    ASSERT_TRUE(launcher.peer.send("QUIT"));
    const auto exit = launcher.peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
    for (const std::string& fault : launcher.control.take_faults()) ADD_FAILURE() << fault;
  }

  bool open(Line line) {
    line.keyword = "new-window";
    return launcher.control.send(line);
  }
  // The question id of the next POPUPQ line, after checking the rest of it.
  std::string expect_question(const std::string& rest) {
    const auto line = launcher.peer.expect_line("POPUPQ ");
    EXPECT_TRUE(line) << line.error;
    const size_t space = line.line.find(' ', 7);
    EXPECT_EQ(line.line.substr(space + 1), rest);
    return line.line.substr(7, space - 7);
  }
  void expect_report(const std::string& report, Duration deadline = testsupport::kLineDeadline) {
    const auto line = launcher.peer.expect_line("POPUP ", deadline);
    ASSERT_TRUE(line) << line.error;
    EXPECT_EQ(line.line, report);
  }
  // The window of the n-th controller request (the main window's is the first).
  HWND controller_window(size_t n) {
    size_t seen = 0;
    const auto request =
        launcher.control.wait_for_if([&](const Line& line) { return line.keyword == "controller" && ++seen == n; });
    if (!request) return nullptr;
    return reinterpret_cast<HWND>(std::strtoull(request->get("parent").c_str(), nullptr, 16));
  }
  std::wstring caption(HWND window) {
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
  }

  MainWindowLauncher launcher;
};

TEST_F(Popups, WithoutAPolicyARequestIsRefusedAskedAndOpenedExternallyAfter400Ms) {
  start();
  ASSERT_TRUE(open(Line{"", {{"uri", kWebAddress}}}));
  const auto asked = std::chrono::steady_clock::now();
  // Refused at once in the web view: window.open gets no window.
  const auto done = launcher.control.wait_for("new-window-done", {{"view", "1"}});
  ASSERT_TRUE(done) << launcher.control.describe();
  EXPECT_EQ(done->get("handled"), "1");
  EXPECT_EQ(done->get("deferred"), "0");
  EXPECT_EQ(done->get("new_view"), "0");
  const std::string id = expect_question(std::string("-\tmain\t") + kWebAddress + "\texternal");
  EXPECT_EQ(id, "p1");  // the first question of the run
  expect_report(std::string(R"(POPUP {"window":null,"url":")") + kWebAddress + R"(","action":"external"})");
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 350ms);

  // An answer before the time-out settles it; a second answer does nothing.
  ASSERT_TRUE(open(Line{"", {{"uri", "mailto:someone@example.test"}}}));
  const std::string second = expect_question("-\tmain\tmailto:someone@example.test\texternal");
  EXPECT_EQ(second, "p2");
  ASSERT_TRUE(launcher.peer.send("POPUPR " + second + " deny"));
  expect_report(R"(POPUP {"window":null,"url":"mailto:someone@example.test","action":"deny"})", 350ms);
  ASSERT_TRUE(launcher.peer.send("POPUPR " + second + " external"));
  ASSERT_TRUE(launcher.peer.send("POPUPR p77 external"));  // never asked
  EXPECT_TRUE(launcher.peer.expect_no_line("POPUP", 600ms)) << launcher.peer.describe_lines();
}

TEST_F(Popups, PoliciesOtherThanWindowSettleUnknownDecisionsOnTheirDefault) {
  start({"MIRELO_POPUPS", "deny"});
  struct Case {
    const char* decision;  // null: no answer, the time-out settles it
    const char* action;
  };
  const Case cases[] = {{"window", "deny"}, {"external", "external"}, {nullptr, "deny"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(open(Line{"", {{"uri", "custom-app:open"}}}));
    const std::string id = expect_question("-\tmain\tcustom-app:open\tdeny");
    if (c.decision) {
      ASSERT_TRUE(launcher.peer.send("POPUPR " + id + " " + c.decision));
    }
    expect_report(std::string(R"(POPUP {"window":null,"url":"custom-app:open","action":")") + c.action + "\"}");
  }
  // Nothing asked of the runtime for a popup window under this policy.
  size_t controllers = 0;
  for (const Line& line : launcher.control.reports()) controllers += line.keyword == "controller";
  EXPECT_EQ(controllers, 1u);
}

TEST_F(Popups, TheWindowPolicyHoldsTheRequestUntilTheControllerArrivesAndShowsThePopupOnTimeOut) {
  start({"MIRELO_POPUPS", "window", "MIRELO_STANDIN_CONTROLLER_DELAY_MS", "300"});
  ASSERT_TRUE(open(Line{"", {{"uri", kWebAddress}, {"width", "640"}, {"height", "480"}}}));
  const std::string id = expect_question(std::string("popup1\tmain\t") + kWebAddress + "\twindow");
  HWND window = controller_window(2);
  ASSERT_NE(window, nullptr) << launcher.control.describe();
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(caption(window), L"popup1");
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);

  // The request ends only once the popup's web view exists, and goes to it.
  const auto done = launcher.control.wait_for("new-window-done", {{"view", "1"}});
  ASSERT_TRUE(done) << launcher.control.describe();
  EXPECT_EQ(done->get("handled"), "1");
  EXPECT_EQ(done->get("deferred"), "1");
  EXPECT_EQ(done->get("new_view"), "2");
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "2"}, {"uri", kWebAddress}}));
  bool created_before_done = false;
  for (const Line& line : launcher.control.reports()) {
    if (line.keyword == "controller-created" && line.get("view") == "2") created_before_done = true;
    if (line.keyword == "new-window-done") break;
  }
  EXPECT_TRUE(created_before_done) << launcher.control.describe();
  // The launcher navigates nowhere itself: the one navigation is the page's.
  size_t navigations = 0;
  for (const Line& line : launcher.control.reports())
    navigations += line.keyword == "navigate" && line.get("view") == "2";
  EXPECT_EQ(navigations, 1u);

  // Unanswered, the question settles on "window": the popup shows.
  expect_report(std::string(R"(POPUP {"window":"popup1","url":")") + kWebAddress + R"(","action":"window"})");
  EXPECT_TRUE(IsWindowVisible(window));
  ASSERT_TRUE(launcher.peer.send("POPUPR " + id + " deny"));  // late: ignored
  EXPECT_TRUE(launcher.peer.expect_no_line("WINCLOSED popup1", 500ms));

  // Its caption follows the page's title; an empty title keeps it.
  ASSERT_TRUE(launcher.control.send(Line{"title", {{"view", "2"}, {"value", "Report"}}}));
  for (int i = 0; i < 40 && caption(window) != L"Report"; ++i) Sleep(50);
  EXPECT_EQ(caption(window), L"Report");
  ASSERT_TRUE(launcher.control.send(Line{"title", {{"view", "2"}, {"value", ""}}}));
  ASSERT_TRUE(launcher.control.send(Line{"title", {{"view", "1"}, {"value", "Main page"}}}));
  Sleep(300);
  EXPECT_EQ(caption(window), L"Report");

  // The popup's own page may open further popups, with itself as the opener.
  ASSERT_TRUE(open(Line{"", {{"view", "2"}, {"uri", "https://popup.invalid/next"}}}));
  const std::string next = expect_question("popup2\tpopup1\thttps://popup.invalid/next\twindow");
  ASSERT_TRUE(launcher.peer.send("POPUPR " + next + " deny"));
  expect_report(R"(POPUP {"window":"popup2","url":"https://popup.invalid/next","action":"deny"})");
  const auto closed = launcher.peer.expect_line("WINCLOSED ");
  ASSERT_TRUE(closed) << closed.error;
  EXPECT_EQ(closed.line, "WINCLOSED popup2");
}

TEST_F(Popups, DenyClosesThePopupAndARequestWhoseControllerNeverCameIsStillEnded) {
  // Controllers come late: the answer closes the popup before its web view exists.
  start({"MIRELO_POPUPS", "window", "MIRELO_STANDIN_CONTROLLER_DELAY_MS", "1500"});
  // A window of the backend's already holds the first popup id.
  ASSERT_TRUE(launcher.peer.send("WINOPEN popup1\thttps://own.test/"));
  ASSERT_NE(controller_window(2), nullptr) << launcher.control.describe();
  // Features beyond any screen, and 0xFFFFFFFF read as -1.
  ASSERT_TRUE(open(Line{"",
                        {{"uri", "https://popup.invalid/b"},
                         {"width", "2147483647"},
                         {"height", "4294967295"},
                         {"left", "2147483647"},
                         {"top", "4294967295"}}}));
  const std::string id = expect_question("popup2\tmain\thttps://popup.invalid/b\twindow");
  HWND window = controller_window(3);
  ASSERT_NE(window, nullptr) << launcher.control.describe();
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_GT(client.right, 0);
  EXPECT_GT(client.bottom, 0);

  ASSERT_TRUE(launcher.peer.send("POPUPR " + id + " deny"));
  expect_report(R"(POPUP {"window":"popup2","url":"https://popup.invalid/b","action":"deny"})");
  const auto closed = launcher.peer.expect_line("WINCLOSED ");
  ASSERT_TRUE(closed) << closed.error;
  EXPECT_EQ(closed.line, "WINCLOSED popup2");
  // WINCLOSED goes out from WM_DESTROY, a moment before the window is gone.
  for (int i = 0; i < 40 && IsWindow(window); ++i) Sleep(50);
  EXPECT_FALSE(IsWindow(window));
  // The late controller finds no window: the page's request ends without one.
  const auto done = launcher.control.wait_for("new-window-done", {{"view", "1"}}, 5000ms);
  ASSERT_TRUE(done) << launcher.control.describe();
  EXPECT_EQ(done->get("handled"), "1");
  EXPECT_EQ(done->get("deferred"), "1");
  EXPECT_EQ(done->get("new_view"), "0");

  // The next popup takes the next number, and features that fail give the default size.
  ASSERT_TRUE(open(Line{"", {{"uri", "https://popup.invalid/c"}, {"features", "fail"}}}));
  const std::string next = expect_question("popup3\tmain\thttps://popup.invalid/c\twindow");
  HWND third = controller_window(4);
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(GetClientRect(third, &client));
  EXPECT_EQ(client.right, 900);
  EXPECT_EQ(client.bottom, 600);
  ASSERT_TRUE(launcher.peer.send("POPUPR " + next + " window"));
  expect_report(R"(POPUP {"window":"popup3","url":"https://popup.invalid/c","action":"window"})");
  EXPECT_TRUE(IsWindowVisible(third));

  // "external" for a popup window opens its address outside and closes it.
  ASSERT_TRUE(open(Line{"", {{"uri", "https://popup.invalid/d"}}}));
  const std::string last = expect_question("popup4\tmain\thttps://popup.invalid/d\twindow");
  ASSERT_TRUE(launcher.peer.send("POPUPR " + last + " external"));
  expect_report(R"(POPUP {"window":"popup4","url":"https://popup.invalid/d","action":"external"})");
  const auto gone = launcher.peer.expect_line("WINCLOSED ");
  ASSERT_TRUE(gone) << gone.error;
  EXPECT_EQ(gone.line, "WINCLOSED popup4");
}

}  // namespace
}  // namespace mirelo
