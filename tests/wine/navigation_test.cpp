// Navigation questions and reports through the real launcher: the stand-in
// runtime raises navigation sequences on the main web view, the test's
// backend answers (or does not), and the launcher re-issues, drops or reports.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using standin::Line;

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::AutoAnswers answers;
    answers.navq.reset();  // the test answers, or leaves a question unanswered
    launcher.peer.set_answers(answers);
    // The test raises every navigation event itself.
    ASSERT_TRUE(launcher.launch({"MIRELO_STANDIN_NAVIGATION", "manual"})) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
  }
  void TearDown() override { launcher.quit_and_check(); }

  bool raise(Line line) { return launcher.control.send(line); }
  // The question id of the next NAVQ line, after checking the rest of the line.
  std::string expect_question(const std::string& rest) {
    const auto line = launcher.peer.expect_line("NAVQ ");
    EXPECT_TRUE(line) << line.error;
    const size_t space = line.line.find(' ', 5);
    EXPECT_EQ(line.line.substr(space + 1), rest);
    return line.line.substr(5, space - 5);
  }
  std::optional<Line> navigated_to(const std::string& uri, std::chrono::milliseconds deadline = 5000ms) {
    return launcher.control.wait_for("navigate", {{"uri", uri}}, deadline);
  }

  MainWindowLauncher launcher;
};

TEST_F(Navigation, AnHttpsNavigationIsCancelledAskedAndReissuedOnAllow) {
  ASSERT_TRUE(raise(Line{"nav-start", {{"uri", "https://a.test/one"}, {"id", "11"}}}));
  ASSERT_TRUE(launcher.control.wait_for("nav-started", {{"id", "11"}, {"cancel", "1"}})) << launcher.control.describe();
  const std::string id = expect_question("main\thttps://a.test/one\tmain");
  EXPECT_EQ(id, "n1");  // the first question of the process
  // The cancelled navigation ends (silently) before the answer comes.
  ASSERT_TRUE(raise(Line{"nav-complete", {{"id", "11"}, {"success", "0"}, {"status", "14"}}}));
  ASSERT_TRUE(launcher.peer.send("NAVR " + id + " allow"));
  ASSERT_TRUE(navigated_to("https://a.test/one")) << launcher.control.describe();

  // The re-issued navigation is let through and reported, with its progress.
  ASSERT_TRUE(raise(Line{"nav-start", {{"uri", "https://a.test/one"}, {"id", "12"}}}));
  ASSERT_TRUE(launcher.control.wait_for("nav-started", {{"id", "12"}, {"cancel", "0"}})) << launcher.control.describe();
  auto nav = launcher.peer.expect_line("NAV ");
  ASSERT_TRUE(nav) << nav.error;
  EXPECT_EQ(nav.line, R"(NAV {"window":"main","kind":"start","url":"https://a.test/one"})");
  ASSERT_TRUE(raise(Line{"nav-content", {}}));
  nav = launcher.peer.expect_line("NAV ");
  ASSERT_TRUE(nav) << nav.error;
  EXPECT_EQ(nav.line, R"(NAV {"window":"main","kind":"commit","url":"https://a.test/one"})");
  ASSERT_TRUE(raise(Line{"nav-complete", {}}));
  nav = launcher.peer.expect_line("NAV ");
  ASSERT_TRUE(nav) << nav.error;
  EXPECT_EQ(nav.line, R"(NAV {"window":"main","kind":"finish","url":"https://a.test/one"})");
  EXPECT_TRUE(launcher.peer.expect_no_line("NAVQ ", 200ms));
}

TEST_F(Navigation, AnAnswerGivenBeforeTheCancelledNavigationEndsWaitsForItsEnd) {
  ASSERT_TRUE(raise(Line{"nav-start", {{"uri", "https://a.test/wait"}, {"id", "21"}}}));
  const std::string id = expect_question("main\thttps://a.test/wait\tmain");
  ASSERT_TRUE(launcher.peer.send("NAVR " + id + " allow"));
  EXPECT_FALSE(navigated_to("https://a.test/wait", 300ms));
  ASSERT_TRUE(raise(Line{"nav-complete", {{"id", "21"}, {"success", "0"}, {"status", "14"}}}));
  EXPECT_TRUE(navigated_to("https://a.test/wait")) << launcher.control.describe();
  EXPECT_TRUE(launcher.peer.expect_no_line("NAV ", 200ms));  // status 14 is silent
}

TEST_F(Navigation, DenyLeavesThePageAndAnUnansweredQuestionIsAllowedAfter400Ms) {
  ASSERT_TRUE(raise(Line{"nav-start", {{"uri", "https://a.test/denied"}, {"id", "31"}}}));
  const std::string denied = expect_question("main\thttps://a.test/denied\tmain");
  ASSERT_TRUE(raise(Line{"nav-complete", {{"id", "31"}, {"success", "0"}, {"status", "14"}}}));
  ASSERT_TRUE(launcher.peer.send("NAVR " + denied + " deny"));
  EXPECT_FALSE(navigated_to("https://a.test/denied", 800ms));

  ASSERT_TRUE(raise(Line{"nav-start", {{"uri", "https://a.test/silent"}, {"id", "32"}}}));
  const auto asked = std::chrono::steady_clock::now();
  const std::string silent = expect_question("main\thttps://a.test/silent\tmain");
  EXPECT_NE(silent, denied);
  ASSERT_TRUE(raise(Line{"nav-complete", {{"id", "32"}, {"success", "0"}, {"status", "14"}}}));
  ASSERT_TRUE(navigated_to("https://a.test/silent")) << launcher.control.describe();
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 350ms);
  // A late answer, and a repeated one, change nothing.
  ASSERT_TRUE(launcher.peer.send("NAVR " + silent + " deny"));
  ASSERT_TRUE(launcher.peer.send("NAVR " + denied + " allow"));
  EXPECT_FALSE(navigated_to("https://a.test/denied", 800ms));
}

TEST_F(Navigation, PagesThatAreNotAskedAreReportedOnlyWhenTheirSchemeIsKnown) {
  struct Case {
    const char* uri;
    const char* kind;
    const char* line;  // empty: no NAV line
  };
  const Case cases[] = {
      {"file:///C:/app/index.html", "2", R"(NAV {"window":"main","kind":"start","url":"file:///C:/app/index.html"})"},
      {"about:blank", "2", R"(NAV {"window":"main","kind":"start","url":"about:blank"})"},
      {"https://a.test/back", "1", R"(NAV {"window":"main","kind":"start","url":"https://a.test/back"})"},
      {"data:text/html,hi", "2", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(raise(Line{"nav-start", {{"uri", c.uri}, {"kind", c.kind}}}));
    if (*c.line) {
      const auto nav = launcher.peer.expect_line("NAV ");
      ASSERT_TRUE(nav) << nav.error;
      EXPECT_EQ(nav.line, c.line);
    }
  }
  EXPECT_TRUE(launcher.peer.expect_no_line("NAV", 300ms));

  // A failed load reports the last let-through address with its error text;
  // a crash reports the page's.
  ASSERT_TRUE(raise(Line{"nav-start", {{"uri", "https://a.test/back2"}, {"kind", "1"}}}));
  ASSERT_TRUE(launcher.peer.expect_line("NAV "));
  ASSERT_TRUE(raise(Line{"nav-complete", {{"success", "0"}, {"status", "6"}}}));
  auto nav = launcher.peer.expect_line("NAV ");
  ASSERT_TRUE(nav) << nav.error;
  EXPECT_EQ(nav.line, R"(NAV {"window":"main","kind":"fail","url":"https://a.test/back2","error":"web error 6"})");
  ASSERT_TRUE(raise(Line{"process-fail", {}}));
  nav = launcher.peer.expect_line("NAV ");
  ASSERT_TRUE(nav) << nav.error;
  EXPECT_EQ(nav.line, R"(NAV {"window":"main","kind":"crash","url":"https://app.example:8443/index.html"})");
}

TEST_F(Navigation, AnExternalSchemeIsCancelledAndAskedWithAnEmptyTarget) {
  ASSERT_TRUE(raise(Line{"external-uri", {{"uri", "mailto:someone@example.test"}}}));
  ASSERT_TRUE(launcher.control.wait_for("external-uri", {{"cancel", "1"}})) << launcher.control.describe();
  const std::string id = expect_question("main\tmailto:someone@example.test\t");
  // Allow does nothing for an external scheme: no navigation follows.
  ASSERT_TRUE(launcher.peer.send("NAVR " + id + " allow"));
  EXPECT_FALSE(navigated_to("mailto:someone@example.test", 600ms));
  // Reload asks the main web view.
  ASSERT_TRUE(launcher.peer.send("RELOAD"));
  EXPECT_TRUE(launcher.control.wait_for("reload", {{"view", "1"}})) << launcher.control.describe();
}

}  // namespace
}  // namespace mirelo
