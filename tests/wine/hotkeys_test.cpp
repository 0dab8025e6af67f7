// Global hotkeys and typed keystrokes through the real launcher: a
// registered combination pressed with SendInput gives one HOTKEY line, a new
// registration of the name silences the old combination, a combination held
// by another program is refused; KEYSTROKE types its combination into the
// focused page as one batch, and an edit-role entry types its shortcut.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/wine/main_window_test.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

class KeyboardTest : public MainWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(open_main()); }
};

class Hotkeys : public KeyboardTest {};

TEST_F(Hotkeys, APressGivesOneLineAndANewCombinationForTheNameSilencesTheOld) {
  EXPECT_EQ(reply("HKREG r1 launch\tCtrl+Alt+K", "r1"), R"(GOT r1 {"ok":true})");
  type_keys({VK_CONTROL, VK_MENU}, 'K');
  auto line = launcher.peer.expect_line("HOTKEY ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "HOTKEY launch");
  EXPECT_TRUE(launcher.peer.expect_no_line("HOTKEY ", 300ms)) << launcher.peer.describe_lines();

  EXPECT_EQ(reply("HKREG r2 launch\tCtrl+Alt+J", "r2"), R"(GOT r2 {"ok":true})");
  type_keys({VK_CONTROL, VK_MENU}, 'K');
  EXPECT_TRUE(launcher.peer.expect_no_line("HOTKEY ", 500ms)) << launcher.peer.describe_lines();
  type_keys({VK_CONTROL, VK_MENU}, 'J');
  line = launcher.peer.expect_line("HOTKEY ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "HOTKEY launch");

  // HKUNREG has no reply: the next answer is the query's.
  ASSERT_TRUE(launcher.peer.send("HKUNREG launch"));
  ASSERT_TRUE(launcher.peer.send("HKUNREG never-registered"));
  settle();
  type_keys({VK_CONTROL, VK_MENU}, 'J');
  EXPECT_TRUE(launcher.peer.expect_no_line("HOTKEY ", 500ms)) << launcher.peer.describe_lines();
  EXPECT_TRUE(launcher.peer.expect_no_line("GOT ", 100ms)) << launcher.peer.describe_lines();

  EXPECT_EQ(reply("HKREG r3 broken\tCtrl+Alt", "r3"),
            R"(GOT r3 {"ok":false,"error":"needs exactly one known key plus modifiers"})");
  EXPECT_TRUE(stderr_shows("mirelo: hotkey \"Ctrl+Alt\" not registered: needs exactly one known key plus modifiers"))
      << launcher.peer.stderr_text();
}

TEST_F(Hotkeys, ACombinationHeldByAnotherProgramIsRefused) {
  // This test program is the other program.
  if (!RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'L'))
    GTEST_SKIP() << "this display's hotkey service refused the first registration (" << GetLastError() << ")";
  const std::string got = reply("HKREG r1 taken\tCtrl+Alt+L", "r1");
  UnregisterHotKey(nullptr, 7);
  EXPECT_EQ(got, R"x(GOT r1 {"ok":false,"error":"the system refused it (another app may hold it)"})x");
  EXPECT_TRUE(
      stderr_shows("mirelo: hotkey \"Ctrl+Alt+L\" not registered: the system refused it (another app may "
                   "hold it)"))
      << launcher.peer.stderr_text();
  // The refusal left nothing behind: once free, the name registers.
  EXPECT_EQ(reply("HKREG r2 taken\tCtrl+Alt+L", "r2"), R"(GOT r2 {"ok":true})");
  // A key named by a character that has no name of its own is found through
  // the keyboard layout.
  EXPECT_EQ(reply("HKREG r3 hash\tCtrl+Alt+#", "r3"), R"(GOT r3 {"ok":true})");
}

class Keystrokes : public KeyboardTest {
 protected:
  // The keys the page got after the first `skip` key reports: vk and kind
  // (0 down, 1 up), waiting until `count` have arrived.
  std::vector<std::pair<int, int>> page_keys(size_t skip, size_t count) {
    std::vector<std::pair<int, int>> keys;
    for (int i = 0; i < 60; ++i) {
      keys.clear();
      size_t seen = 0;
      for (const standin::Line& line : launcher.control.reports())
        if (line.keyword == "key" && seen++ >= skip)
          keys.emplace_back(std::stoi(line.get("vk")), std::stoi(line.get("kind")));
      if (keys.size() >= count) break;
      std::this_thread::sleep_for(50ms);
    }
    return keys;
  }
  size_t key_reports() {
    size_t n = 0;
    for (const standin::Line& line : launcher.control.reports()) n += line.keyword == "key";
    return n;
  }
  bool focus_page() {
    SetForegroundWindow(main);
    std::this_thread::sleep_for(200ms);
    return GetForegroundWindow() == main;
  }
};

TEST_F(Keystrokes, CmdVTypesCtrlVAsOneBatchAndABadCombinationTypesNothing) {
  if (!focus_page()) GTEST_SKIP() << "the window manager of this display gives no foreground window";
  const size_t before = key_reports();
  EXPECT_EQ(reply("KEYSTROKE k1 cmd+v", "k1"), R"(GOT k1 {"ok":true,"trusted":true})");
  const std::vector<std::pair<int, int>> expected = {{VK_CONTROL, 0}, {'V', 0}, {'V', 1}, {VK_CONTROL, 1}};
  EXPECT_EQ(page_keys(before, 4), expected) << launcher.control.describe();

  for (const char* bad : {"", "Ctrl+Nope", "Ctrl+K+L"}) {
    const std::string command = std::string("KEYSTROKE k2 ") + bad;
    EXPECT_EQ(reply(command, "k2"), R"(GOT k2 {"ok":false,"trusted":true})") << command;
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(key_reports(), before + 4) << launcher.control.describe();
}

TEST_F(Keystrokes, AnEditRoleEntryTypesItsShortcutIntoThePage) {
  ASSERT_TRUE(launcher.peer.send("MENUBEGIN"));
  ASSERT_TRUE(launcher.peer.send("MENU Edit"));
  ASSERT_TRUE(launcher.peer.send("ROLEITEM selectAll"));
  ASSERT_TRUE(launcher.peer.send("MENUEND"));
  settle();
  if (!focus_page()) GTEST_SKIP() << "the window manager of this display gives no foreground window";
  const size_t before = key_reports();
  ASSERT_TRUE(choose_menu_entry(launcher.peer.process_id(), main, 0, 0)) << "no menu opened";
  const std::vector<std::pair<int, int>> expected = {{VK_CONTROL, 0}, {'A', 0}, {'A', 1}, {VK_CONTROL, 1}};
  EXPECT_EQ(page_keys(before, 4), expected) << launcher.control.describe();
  EXPECT_TRUE(launcher.peer.expect_no_line("MENU ", 200ms)) << launcher.peer.describe_lines();
}

}  // namespace
}  // namespace mirelo
