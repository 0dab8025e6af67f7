#pragma once
// What the window placement tests in the special Wine set-ups (144 DPI, two
// screens) share: a WINOPEN line with a size and a logical position, the
// rectangles Windows reports, and a fixture that runs only in its set-up.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "testsupport/peer/backend_peer.h"

namespace mirelo {

inline std::string open_line(const std::string& id, const std::string& size, const std::string& x, const std::string& y,
                             bool frameless = false, bool shown = true) {
  std::vector<std::string> fields(17);
  fields[0] = id;
  fields[1] = std::string("https://x.test/").append(id);
  fields[2] = id;
  fields[3] = size;
  fields[4] = frameless ? "0" : "";
  fields[10] = x;
  fields[11] = y;
  fields[16] = shown ? "" : "0";
  std::string line = "WINOPEN ";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += fields[i];
  }
  return line;
}

inline RECT rect_of(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

inline SIZE client_size_of(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

class WindowPlacementTest : public ::testing::Test {
 protected:
  // Launches when the prefix is the set-up the tests need; otherwise skips,
  // or fails when the environment variable `expected` says it must be it.
  void launch_in_setup(bool in_setup, const std::string& what, const char* expected) {
    if (!in_setup) {
      if (std::getenv(expected) != nullptr) FAIL() << what;
      GTEST_SKIP() << what;
    }
    ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
    launched = true;
    ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "1"}})) << launcher.control.describe();
  }
  void TearDown() override {
    if (!launched) return;  // skipped, or failed before the launcher ran
    ASSERT_TRUE(launcher.peer.send("QUIT"));
    auto exit = launcher.peer.wait_exit();
    ASSERT_TRUE(exit) << exit.error;
    EXPECT_EQ(exit.code, 0u);
    for (const std::string& fault : launcher.control.take_faults()) ADD_FAILURE() << fault;
  }
  // Everything sent before has been carried out once a later query is answered.
  void settle() {
    const std::string id = std::string("s").append(std::to_string(++syncs));
    ASSERT_TRUE(launcher.peer.send("GET " + id + " mouse"));
    ASSERT_TRUE(launcher.peer.expect_line("GOT " + id + " "));
  }
  HWND open(const std::string& line) {
    EXPECT_TRUE(launcher.peer.send(line));
    settle();
    return testsupport::find_window_of(launcher.peer.process_id(), L"MireloSecondary");
  }
  void close(const std::string& id) {
    ASSERT_TRUE(launcher.peer.send("WINCLOSE " + id));
    ASSERT_TRUE(launcher.peer.expect_line("WINCLOSED " + id));
  }
  // Opens a hidden frameless window of 300 x 200 units at (x, y), checks
  // where its frame lands and its size in pixels, and closes it.
  void expect_far_window(const std::string& x, const std::string& y, LONG left, LONG top, LONG width, LONG height) {
    SCOPED_TRACE(x + "," + y);
    HWND window = open(open_line("far", "300x200", x, y, true, false));
    ASSERT_NE(window, nullptr);
    const RECT frame = rect_of(window);
    EXPECT_EQ(frame.left, left);
    EXPECT_EQ(frame.top, top);
    EXPECT_EQ(frame.right - frame.left, width);
    EXPECT_EQ(frame.bottom - frame.top, height);
    close("far");
  }

  MainWindowLauncher launcher;
  bool launched = false;
  int syncs = 0;
};

}  // namespace mirelo
