#pragma once
// The launcher on the browser-backed stand-in, started on a page that the
// stand-in serves at https://app.test:8443/ from a folder of the test's, as
// an application's own remote page is served.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

namespace mirelo {

struct ServedAppLauncher {
  static constexpr char kPage[] = "https://app.test:8443/index.html";

  // Serves html as index.html and starts the launcher on it with these answers.
  void launch(const std::string& html, const testsupport::AutoAnswers& answers = {}) {
    ASSERT_TRUE(relay.ready() && control.ready() && peer.ready()) << relay.error() << peer.error();
    program = standin_test::copy_program(folder.path(), L"launcher.exe");
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(standin_test::install_standin_loader(folder.path()));
    const std::wstring pages = folder.make_subfolder(L"pages");
    ASSERT_TRUE(standin::write_whole_file(pages + L"\\index.html", html));
    peer.set_answers(answers);
    peer.set_env("MIRELO_STANDIN_CONTROL", narrow(control.environment_value()));
    peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
    peer.set_env("MIRELO_STANDIN_SERVE", "https://app.test:8443=" + narrow(pages) + "\\");
    ASSERT_TRUE(peer.launch({kPage, "{pipe}"}, program)) << peer.error();
  }
  void quit_and_expect_exit_0() {
    ASSERT_TRUE(peer.send("QUIT"));
    const auto exit = peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
  }

  testsupport::BrowserRelay relay;
  standin_test::ScratchFolder folder;
  standin_test::StandinControl control;
  testsupport::BackendPeer peer;
  std::wstring program;
};

}  // namespace mirelo
