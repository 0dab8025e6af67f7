// A context menu from a real right-click: headless chromium behind the
// stand-in runtime. The browser's right button fires the page's contextmenu
// event, the stand-in raises ContextMenuRequested at the page's point, and the
// launcher's menu opens there; the choice reaches the backend as a CTX line.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "tests/wine/menu_keys.h"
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

class BrowserContextMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(relay.ready() && control.ready() && peer.ready()) << relay.error() << peer.error();
    program = copy_program(folder.path(), L"launcher.exe");
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(install_standin_loader(folder.path()));
    const std::wstring page = folder.path() + L"page.html";
    ASSERT_TRUE(standin::write_whole_file(
        page, "<!doctype html><meta charset=\"utf-8\"><title>t</title><body style=\"height:100vh\">page</body>"));
    peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
    peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
    ASSERT_TRUE(peer.launch({narrow(page), "{pipe}"}, program)) << peer.error();
    ASSERT_TRUE(control.wait_for("page-loaded", {}, 30000ms)) << control.describe();
    main = testsupport::find_window_of(peer.process_id(), L"webview");
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    ASSERT_TRUE(peer.send("QUIT"));
    const auto exit = peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
  }

  BrowserRelay relay;
  ScratchFolder folder;
  StandinControl control;
  testsupport::BackendPeer peer;
  std::wstring program;
  HWND main = nullptr;
};

TEST_F(BrowserContextMenus, ARightClickInThePageOpensTheMenuThereAndTheChoiceSendsCtx) {
  for (const char* line : {"CTXBEGIN", "ITEM inspect\tInspect", "CTXEND", "GET sync mouse"})
    ASSERT_TRUE(peer.send(line)) << line;
  ASSERT_TRUE(peer.expect_line("GOT sync "));
  ASSERT_TRUE(control.send(standin::Line{"right-click", {}}.add("view", "1").add("x", "30").add("y", "20")));

  HWND popup = visible_window_of(peer.process_id(), L"#32768");
  ASSERT_NE(popup, nullptr) << "no menu opened" << control.describe();
  RECT at{};
  GetWindowRect(popup, &at);
  POINT origin{at.left, at.top};
  ScreenToClient(main, &origin);
  EXPECT_EQ(origin.x, 30);  // the page's point, at scale 1, in a web view filling the client area
  EXPECT_EQ(origin.y, 20);
  post_key(popup, VK_DOWN);
  post_key(popup, VK_RETURN);
  const auto chosen = peer.expect_line("CTX");
  ASSERT_TRUE(chosen) << chosen.error;
  EXPECT_EQ(chosen.line, "CTX inspect");
  const auto raised = control.wait_for("context-menu", {{"view", "1"}, {"x", "30"}, {"y", "20"}});
  ASSERT_TRUE(raised) << control.describe();
  EXPECT_EQ(raised->get("handled"), "1");
}

}  // namespace
}  // namespace mirelo
