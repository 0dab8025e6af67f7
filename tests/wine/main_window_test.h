#pragma once
// A test with the real launcher's main window up on the stand-in: open it
// (with extra environment), send lines, wait until what was sent has been
// carried out, and end it with QUIT, exit code 0 and no stand-in faults.
#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "tests/wine/menu_keys.h"

namespace mirelo {

class MainWindowTest : public ::testing::Test {
 protected:
  // Call with ASSERT_NO_FATAL_FAILURE; `main` stays null when it fails.
  void open_main(std::vector<std::string> env = {}) {
    ASSERT_TRUE(launcher.launch(std::move(env))) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
    main = visible_window_of(launcher.peer.process_id(), L"webview");
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override {
    if (main == nullptr) return;
    ASSERT_TRUE(launcher.peer.send("QUIT"));
    const auto exit = launcher.peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
    for (const std::string& fault : launcher.control.take_faults()) ADD_FAILURE() << fault;
  }
  void send_all(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) ASSERT_TRUE(launcher.peer.send(line)) << line;
  }
  // The answer line to a command that carries the request id `id`.
  std::string reply(const std::string& command, const std::string& id) {
    EXPECT_TRUE(launcher.peer.send(command)) << command;
    auto got = launcher.peer.expect_line("GOT " + id + " ");
    EXPECT_TRUE(got) << got.error;
    return got.line;
  }
  // Everything sent before has been carried out once a later query's answer
  // arrives.
  void settle() {
    const std::string id = "sync" + std::to_string(++syncs_);
    EXPECT_NE(reply("GET " + id + " mouse", id), "");
  }

  // Standard error comes through a pipe of its own and may lag behind the
  // replies sent after it: waits up to five seconds for `text` to show.
  bool stderr_shows(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (launcher.peer.stderr_text().find(text) != std::string::npos) return true;
      Sleep(50);
    }
    return false;
  }

  MainWindowLauncher launcher;
  HWND main = nullptr;

 private:
  int syncs_ = 0;
};

}  // namespace mirelo
