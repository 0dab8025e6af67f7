// A real page moving its frameless window: headless chromium behind the
// stand-in runtime, a mouse-down on the page's title-bar element, the client
// shim's call, this test as the backend that turns it into DRAGWIN, and the
// system's move loop that the launcher hands the held button to.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/wine/menu_keys.h"
#include "tests/wine/move_loop.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;
using testsupport::BrowserRelay;
using testsupport::LineResult;

TEST(BrowserChrome, AMouseDownOnThePagesTitleBarMovesTheWindowThroughTheSystemsLoop) {
  if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  BrowserRelay relay;
  standin_test::ScratchFolder folder;
  standin_test::StandinControl control;
  testsupport::BackendPeer peer;
  ASSERT_TRUE(relay.ready() && control.ready() && peer.ready()) << relay.error() << peer.error();
  const std::wstring program = standin_test::copy_program(folder.path(), L"launcher.exe");
  ASSERT_FALSE(program.empty());
  ASSERT_TRUE(standin_test::install_standin_loader(folder.path()));
  const std::wstring page = folder.path() + L"page.html";
  ASSERT_TRUE(standin::write_whole_file(page,
                                        "<!doctype html><meta charset=\"utf-8\"><title>t</title>"
                                        "<div id=\"bar\" data-mirelo-drag>title</div>"
                                        "<script>mirelo.api.call('up');</script>"));
  testsupport::AutoAnswers answers;
  answers.call_result.reset();  // the calls are answered below
  peer.set_answers(answers);
  peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
  peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
  peer.remove_env("MIRELO_NO_MAIN_WINDOW");
  ASSERT_TRUE(peer.launch({narrow(page), "{pipe}", "Browser Chrome"}, program)) << peer.error();

  // The next CALL of `method`; calls of other methods are answered with null.
  auto next_call = [&](const std::string& method) {
    for (;;) {
      LineResult call = peer.expect_line("CALL ", testsupport::Duration(30000));
      if (!call) return call;
      peer.send("RET " + call.line.substr(5, call.line.find(' ', 5) - 5) + " 0 null");
      if (call.line.find("{\\\"method\\\":\\\"" + method + "\\\"") != std::string::npos) return call;
    }
  };
  ASSERT_TRUE(next_call("up")) << peer.describe_lines() << control.describe();
  HWND main = visible_window_of(peer.process_id(), L"webview");
  ASSERT_NE(main, nullptr);
  RECT before{};
  GetWindowRect(main, &before);
  SetCursorPos((before.left + before.right) / 2, (before.top + before.bottom) / 2);

  // The user holds the button on the page's title bar.
  send_mouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(
      peer.send("EVAL document.getElementById('bar').dispatchEvent("
                "new MouseEvent('mousedown', {bubbles: true, button: 0, detail: 1}))"));
  LineResult drag = next_call("win.startDrag");
  ASSERT_TRUE(drag) << drag.error << control.describe();
  ASSERT_TRUE(peer.send("DRAGWIN"));
  if (!wait_move_size(main, true)) {
    send_mouse(MOUSEEVENTF_LEFTUP);
    FAIL() << "no move loop started";
  }
  POINT from{}, to{};
  GetCursorPos(&from);
  // Wine's loop takes the arrow keys as the pointer's moves (see the notes).
  post_key(main, VK_RIGHT);
  std::this_thread::sleep_for(200ms);
  GetCursorPos(&to);
  send_mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(wait_move_size(main, false));

  ASSERT_TRUE(peer.send("GET g1 mouse"));
  ASSERT_TRUE(peer.expect_line("GOT g1 "));
  RECT after{};
  GetWindowRect(main, &after);
  EXPECT_NE(to.x, from.x);
  EXPECT_EQ(after.left - before.left, to.x - from.x);
  EXPECT_EQ(after.top, before.top);

  ASSERT_TRUE(peer.send("QUIT"));
  auto exit = peer.wait_exit();
  ASSERT_TRUE(exit) << exit.error;
  EXPECT_EQ(exit.code, 0u);
  for (const std::string& fault : control.take_faults()) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace mirelo
