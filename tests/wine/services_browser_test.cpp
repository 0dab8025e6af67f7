// A real page reaching the notification and shell services: headless chromium
// behind the stand-in runtime, the launcher, and this test as the backend that
// turns the page's calls into NOTIFY and SHELL and their outcome back into the
// page's promise and listener. The balloon's click is posted as the shell
// would post it (the browser has no tray).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

using testsupport::AutoAnswers;
using testsupport::BackendPeer;
using testsupport::BrowserRelay;
using testsupport::LineResult;

// The id of a CALL line ("CALL <id> <args>").
std::string call_id(const std::string& line) { return line.substr(5, line.find(' ', 5) - 5); }

TEST(ServicesBrowserPage, APagesNotificationClickAndShellAnswerComeBackToThePage) {
  if (!BrowserRelay::browser_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  BrowserRelay relay;
  standin_test::ScratchFolder folder;
  standin_test::StandinControl control;
  BackendPeer peer;
  ASSERT_TRUE(relay.ready() && control.ready() && peer.ready()) << relay.error() << peer.error();
  const std::wstring program = standin_test::copy_program(folder.path(), L"launcher.exe");
  ASSERT_FALSE(program.empty());
  ASSERT_TRUE(standin_test::install_standin_loader(folder.path()));
  const std::wstring page = folder.path() + L"page.html";
  ASSERT_TRUE(standin::write_whole_file(
      page,
      "<!doctype html><meta charset=\"utf-8\"><title>t</title><script>\n"
      "const report = (what, value) => mirelo.api.call('report', {what, value});\n"
      "mirelo.api.on('notifyclick', id => report('clicked', id));\n"
      "mirelo.notify('Saved', '').then(() => mirelo.app.shell.trash('C:\\\\no\\\\such.txt'))\n"
      "  .then(r => report('trash', r));\n"
      "</script>"));
  AutoAnswers answers;
  answers.call_result.reset();  // every call is answered below
  peer.set_answers(answers);
  peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
  peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
  peer.remove_env("MIRELO_NO_MAIN_WINDOW");
  ASSERT_TRUE(peer.launch({narrow(page), "{pipe}", "Browser Services"}, program)) << peer.error();

  // The next CALL of `method`; calls of other methods are answered with null.
  auto next_call = [&](const std::string& method) {
    for (;;) {
      LineResult call = peer.expect_line("CALL ", testsupport::Duration(30000));
      if (!call || call.line.find("{\\\"method\\\":\\\"" + method + "\\\"") != std::string::npos) return call;
      peer.send("RET " + call_id(call.line) + " 0 null");
    }
  };

  // notify: the backend shows it; its answer settles the page's promise.
  LineResult notify = next_call("notify");
  ASSERT_TRUE(notify) << notify.error << control.describe();
  ASSERT_NE(notify.line.find(R"(\"method\":\"notify\")"), std::string::npos) << notify.line;
  ASSERT_TRUE(peer.send("NOTIFY page-n1\tSaved\t\t\t0\t"));
  ASSERT_TRUE(peer.send("RET " + call_id(notify.line) + " 0 null"));

  // shell.trash: the launcher's answer becomes the page's result.
  LineResult trash = next_call("shell.trash");
  ASSERT_TRUE(trash) << trash.error;
  ASSERT_NE(trash.line.find(R"(\"path\":\"C:\\\\no\\\\such.txt\")"), std::string::npos) << trash.line;
  ASSERT_TRUE(peer.send("SHELL t1 trash\tC:\\\\no\\\\such.txt"));
  LineResult got = peer.expect_line("GOT t1 ");
  ASSERT_TRUE(got) << got.error;
  ASSERT_TRUE(peer.send("RET " + call_id(trash.line) + " 0 " + got.line.substr(7)));
  LineResult reported = next_call("report");
  ASSERT_TRUE(reported) << reported.error;
  EXPECT_NE(reported.line.find(R"({\"what\":\"trash\",\"value\":{\"ok\":false,\"error\":\"no such file\"}})"),
            std::string::npos)
      << reported.line;
  ASSERT_TRUE(peer.send("RET " + call_id(reported.line) + " 0 null"));

  // The balloon's click reports the notification, and the backend tells the page.
  HWND main = testsupport::find_window_of(peer.process_id(), L"webview");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(PostMessageW(main, WM_APP + 2, 1, MAKELPARAM(0x0405, 1)));
  LineResult click = peer.expect_line("NOTIFYCLICK ");
  ASSERT_TRUE(click) << click.error;
  EXPECT_EQ(click.line, "NOTIFYCLICK page-n1");
  ASSERT_TRUE(peer.send("EVAL window.__emit({event: 'notifyclick', data: 'page-n1'})"));
  LineResult clicked = next_call("report");
  ASSERT_TRUE(clicked) << clicked.error;
  EXPECT_NE(clicked.line.find(R"({\"what\":\"clicked\",\"value\":\"page-n1\"})"), std::string::npos) << clicked.line;
  ASSERT_TRUE(peer.send("RET " + call_id(clicked.line) + " 0 null"));

  ASSERT_TRUE(peer.send("QUIT"));
  const auto exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u);
}

}  // namespace
}  // namespace mirelo
