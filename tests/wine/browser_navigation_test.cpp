// Navigation questions with a real page: headless chromium behind the
// stand-in runtime. The launcher cancels the page's load to ask the backend;
// only an allowed page loads in the browser, and its progress comes back as
// NAV lines from the browser's own events.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/wine/served_app_launcher.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using testsupport::AutoAnswers;
using testsupport::BrowserRelay;

constexpr const char* kPage = ServedAppLauncher::kPage;

class BrowserNavigation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    AutoAnswers answers;
    answers.navq.reset();  // the test answers
    ASSERT_NO_FATAL_FAILURE(app.launch(
        "<!doctype html><meta charset=\"utf-8\"><title>t</title><script>mirelo.api.call('up');</script>", answers));
  }
  void TearDown() override {
    if (!IsSkipped()) app.quit_and_expect_exit_0();
  }
  std::string question() {
    const auto navq = peer.expect_line("NAVQ ", 30000ms);
    EXPECT_TRUE(navq) << navq.error << control.describe();
    const size_t space = navq.line.find(' ', 5);
    EXPECT_EQ(navq.line.substr(space + 1), std::string("main\t") + kPage + "\tmain");
    return navq.line.substr(5, space - 5);
  }

  ServedAppLauncher app;
  standin_test::StandinControl& control = app.control;
  testsupport::BackendPeer& peer = app.peer;
};

TEST_F(BrowserNavigation, AnAllowedPageLoadsInTheBrowserAndReportsStartCommitAndFinish) {
  ASSERT_TRUE(peer.send("NAVR " + question() + " allow"));
  for (const char* kind : {"start", "commit", "finish"}) {
    const auto nav = peer.expect_line("NAV ", 30000ms);
    ASSERT_TRUE(nav) << nav.error << control.describe();
    EXPECT_EQ(nav.line, std::string(R"(NAV {"window":"main","kind":")") + kind + R"(","url":")" + kPage + "\"}");
  }
  // The page's own script ran: the load was real.
  const auto up = peer.expect_line_if(
      [](const std::string& line) {
        return line.rfind("CALL ", 0) == 0 && line.find(R"(\"method\":\"up\")") != std::string::npos;
      },
      "CALL of the page's own script", 30000ms);
  EXPECT_TRUE(up) << up.error;
}

TEST_F(BrowserNavigation, ADeniedPageNeverLoadsInTheBrowser) {
  ASSERT_TRUE(peer.send("NAVR " + question() + " deny"));
  EXPECT_TRUE(peer.expect_no_line("CALL ", 3000ms));
  EXPECT_TRUE(peer.expect_no_line("NAV ", 100ms));  // the cancelled load ends silently
  EXPECT_FALSE(control.wait_for("page-loaded", {{"uri", kPage}}, 100ms));
}

}  // namespace
}  // namespace mirelo
