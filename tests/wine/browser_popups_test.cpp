// Popups from a real page: headless chromium behind the stand-in runtime. The
// page's window.open reaches the launcher as the runtime's new-window request;
// the launcher asks the backend, and with the "window" policy the popup's own
// web view loads the address and its page calls the backend from its window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using testsupport::BrowserRelay;
using namespace standin_test;

constexpr char kOrigin[] = "https://app.test:8443";
constexpr char kPopupPage[] = "https://app.test:8443/popup.html";

class BrowserPopups : public ::testing::Test {
 protected:
  void start(const char* policy) {
    if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(relay.ready() && control.ready() && peer.ready()) << relay.error() << peer.error();
    program = copy_program(folder.path(), L"launcher.exe");
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(install_standin_loader(folder.path()));
    const std::wstring pages = folder.make_subfolder(L"pages");
    ASSERT_TRUE(standin::write_whole_file(pages + L"\\index.html",
                                          "<!doctype html><meta charset=\"utf-8\"><title>main</title>"
                                          "<script>mirelo.api.call('up');</script>"));
    ASSERT_TRUE(standin::write_whole_file(pages + L"\\popup.html",
                                          "<!doctype html><meta charset=\"utf-8\"><title>popup</title>"
                                          "<script>mirelo.api.call('popup-up');</script>"));
    peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
    peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
    peer.set_env("MIRELO_STANDIN_SERVE", std::string(kOrigin) + "=" + narrow(pages) + "\\");
    if (*policy) peer.set_env("MIRELO_POPUPS", policy);
    ASSERT_TRUE(peer.launch({std::string(kOrigin) + "/index.html", "{pipe}"}, program)) << peer.error();
    // The main page runs its own script: it is loaded.
    const auto up = peer.expect_line_if(
        [](const std::string& line) {
          return line.rfind("CALL ", 0) == 0 && line.find(R"(\"method\":\"up\")") != std::string::npos;
        },
        "CALL of the main page's script", 30000ms);
    ASSERT_TRUE(up) << up.error << control.describe();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    ASSERT_TRUE(peer.send("QUIT"));
    const auto exit = peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
  }
  // window.open in the main page, as a click would call it.
  bool window_open(const std::string& features) {
    return control.send(
        standin::Line{"evaluate",
                      {{"view", "1"},
                       {"gesture", "1"},
                       {"tag", "open"},
                       {"text", "void window.open('" + std::string(kPopupPage) + "', '_blank', '" + features + "')"}}});
  }

  BrowserRelay relay;
  ScratchFolder folder;
  StandinControl control;
  testsupport::BackendPeer peer;
  std::wstring program;
};

TEST_F(BrowserPopups, WindowOpenInARealPageIsAskedAndRefusedByDefault) {
  start("");
  ASSERT_TRUE(window_open("width=640,height=480"));
  const auto question = peer.expect_line("POPUPQ ", 30000ms);
  ASSERT_TRUE(question) << question.error << control.describe();
  EXPECT_EQ(question.line, std::string("POPUPQ p1 -\tmain\t") + kPopupPage + "\texternal");
  ASSERT_TRUE(peer.send("POPUPR p1 deny"));
  const auto report = peer.expect_line("POPUP ");
  ASSERT_TRUE(report) << report.error;
  EXPECT_EQ(report.line, std::string(R"(POPUP {"window":null,"url":")") + kPopupPage + R"(","action":"deny"})");
  const auto done = control.wait_for("new-window-done", {{"view", "1"}});
  ASSERT_TRUE(done) << control.describe();
  EXPECT_EQ(done->get("handled"), "1");
  EXPECT_EQ(done->get("new_view"), "0");
}

TEST_F(BrowserPopups, WithTheWindowPolicyThePopupsOwnPageLoadsAndCallsFromItsWindow) {
  start("window");
  ASSERT_TRUE(window_open("width=640,height=480"));
  const auto question = peer.expect_line("POPUPQ ", 30000ms);
  ASSERT_TRUE(question) << question.error << control.describe();
  EXPECT_EQ(question.line, std::string("POPUPQ p1 popup1\tmain\t") + kPopupPage + "\twindow");
  // The popup's page loads in its own web view (its navigation allowed by the
  // backend's automatic answer) and calls through the popup's bridge.
  const auto call = peer.expect_line_if(
      [](const std::string& line) {
        return line.rfind("CALL popup1:", 0) == 0 && line.find(R"(\"method\":\"popup-up\")") != std::string::npos;
      },
      "CALL from the popup's page", 30000ms);
  ASSERT_TRUE(call) << call.error << control.describe();
  const auto report = peer.expect_line("POPUP ");
  ASSERT_TRUE(report) << report.error;
  EXPECT_EQ(report.line, std::string(R"(POPUP {"window":"popup1","url":")") + kPopupPage + R"(","action":"window"})");
}

}  // namespace
}  // namespace mirelo
