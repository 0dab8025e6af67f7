#pragma once
// A copy of launcher.exe with the stand-in loader beside it, talking to a
// control pipe of the test's, in the main-window mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {

struct MainWindowLauncher {
  standin_test::ScratchFolder folder;
  standin_test::StandinControl control;
  testsupport::BackendPeer peer;
  std::wstring program;

  // extra_env: name, value, name, value...
  bool launch(std::vector<std::string> extra_env = {}) {
    program = standin_test::copy_program(folder.path(), L"launcher.exe");
    if (program.empty() || !standin_test::install_standin_loader(folder.path()) || !control.ready() || !peer.ready())
      return false;
    peer.set_env("MIRELO_STANDIN_CONTROL", narrow_ascii(control.environment_value()));
    for (size_t i = 0; i + 1 < extra_env.size(); i += 2) peer.set_env(extra_env[i], extra_env[i + 1]);
    return peer.launch({"https://app.example:8443/index.html", "{pipe}"}, program);
  }

  // Keeps the launcher's UI thread busy inside the stand-in until
  // release_ui_thread(); false when the hold did not begin.
  bool hold_ui_thread() {
    size_t earlier = 0;
    for (const standin::Line& line : control.reports()) earlier += line.keyword == "holding";
    if (!control.send(standin::Line{"hold", {}})) return false;
    size_t seen = 0;
    return control.wait_for_if([&](const standin::Line& line) { return line.keyword == "holding" && ++seen > earlier; })
        .has_value();
  }
  bool release_ui_thread() { return control.send(standin::Line{"release", {}}); }

  // QUIT, a clean exit with code 0, and no fault of the stand-in's left.
  void quit_and_check() {
    ASSERT_TRUE(peer.send("QUIT"));
    auto exit = peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
    for (const std::string& fault : control.take_faults()) ADD_FAILURE() << fault;
  }

  static std::string narrow_ascii(const std::wstring& text) { return std::string(text.begin(), text.end()); }
};

}  // namespace mirelo
