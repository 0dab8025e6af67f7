// Menu bars through the real launcher: blocks from the backend become the
// main window's bar, items chosen with the keyboard (keys posted to the
// launcher's menu loop, as a user's would arrive) give MENU lines, and
// updates and rebuilds keep every entry naming its own item.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "tests/wine/menu_keys.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
    main = visible_window_of(launcher.peer.process_id(), L"webview");
    ASSERT_NE(main, nullptr);
  }
  void TearDown() override { launcher.quit_and_check(); }

  void send_all(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) ASSERT_TRUE(launcher.peer.send(line)) << line;
  }
  // Everything sent before has been carried out on the UI thread once the
  // answer to a query posted after it arrives.
  void settle(std::chrono::milliseconds deadline = 20000ms) {
    ASSERT_TRUE(launcher.peer.send("GET sync" + std::to_string(++syncs) + " mouse"));
    ASSERT_TRUE(launcher.peer.expect_line("GOT sync" + std::to_string(syncs) + " ", deadline));
  }
  int client_height() {
    RECT r{};
    GetClientRect(main, &r);
    return r.bottom - r.top;
  }
  // Opens the bar's menu at `menu` (0 = first) and chooses the entry `item`
  // steps below the first, as the keyboard does.
  void choose(int menu, int item) {
    ASSERT_TRUE(choose_menu_entry(launcher.peer.process_id(), main, menu, item)) << "no menu opened";
  }

  MainWindowLauncher launcher;
  HWND main = nullptr;
  int syncs = 0;
};

TEST_F(Menus, AnAppMenuIsAttachedWithTheClientHeightKeptAndChosenItemsSendMenuLines) {
  const int height = client_height();
  EXPECT_EQ(GetMenu(main), nullptr);
  send_all({"MENUBEGIN", "MENU File", "ITEM open\tOpen\tcmd+o", "SEP", "ITEM gone\tGone\t\td", "ITEM quit\tQuit",
            "MENU Second", "ITEM two\tTwo", "MENUEND"});
  settle();
  ASSERT_NE(GetMenu(main), nullptr);
  EXPECT_EQ(client_height(), height);

  choose(0, 0);
  auto line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU open");
  choose(1, 0);
  line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU two");
  // Open, (separator), Gone (disabled), Quit: the disabled one gives nothing.
  choose(0, 1);
  EXPECT_TRUE(launcher.peer.expect_no_line("MENU ", 500ms));
  choose(0, 2);
  line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU quit");

  // A window's own menus replace the app menu until MENURESET; an empty app
  // menu takes the bar away again, and the client height stays throughout.
  send_all({"MENUBEGIN@main", "MENU Own", "ITEM mine\tMine", "MENUEND", "MENUBEGIN", "MENU File", "ITEM other\tOther",
            "MENUEND"});
  settle();
  choose(0, 0);
  line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU mine");
  send_all({"MENURESET@main"});
  settle();
  choose(0, 0);
  line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU other");
  EXPECT_EQ(client_height(), height);
  send_all({"MENUBEGIN", "MENUEND"});
  settle();
  EXPECT_EQ(GetMenu(main), nullptr);
  EXPECT_EQ(client_height(), height);
}

// In fullscreen the window keeps covering its screen when the bar comes or
// goes; outside it the page keeps its height.
TEST_F(Menus, AFullscreenMainWindowKeepsCoveringItsScreenWhenTheBarGoes) {
  send_all({"MENUBEGIN", "MENU File", "ITEM open\tOpen", "MENUEND"});
  settle();
  ASSERT_NE(GetMenu(main), nullptr);
  send_all({"WINOP fullscreen 1"});
  settle();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor));
  RECT frame{};
  ASSERT_TRUE(GetWindowRect(main, &frame));
  ASSERT_TRUE(EqualRect(&frame, &monitor.rcMonitor));
  const int height_with_bar = client_height();

  // Fullscreen took the caption away, so a rebuild takes the bar away too.
  send_all({"MENUBEGIN", "MENU File", "ITEM other\tOther", "MENUEND"});
  settle();
  EXPECT_EQ(GetMenu(main), nullptr);
  ASSERT_TRUE(GetWindowRect(main, &frame));
  EXPECT_TRUE(EqualRect(&frame, &monitor.rcMonitor))
      << frame.left << "," << frame.top << " " << frame.right << "x" << frame.bottom;
  EXPECT_GT(client_height(), height_with_bar);

  // Back from fullscreen the window, not the page, makes room for the bar again.
  send_all({"WINOP fullscreen 0"});
  settle();
  const int height = client_height();
  send_all({"MENUBEGIN", "MENU File", "ITEM open\tOpen", "MENUEND"});
  settle();
  EXPECT_NE(GetMenu(main), nullptr);
  EXPECT_EQ(client_height(), height);
}

TEST_F(Menus, UpdatesChangeTheModelSoTheySurviveARebuild) {
  send_all({"MENUBEGIN", "MENU File", "ITEM a\tA", "ITEM b\tB", "MENUEND", "MENUUPD a\t\t\t0"});
  settle();
  choose(0, 0);
  EXPECT_TRUE(launcher.peer.expect_no_line("MENU ", 500ms));
  // A window's own block built from the app menu's model: the update stays.
  send_all({"MENUBEGIN@main", "MENU File", "ITEM c\tC", "MENUEND", "MENURESET@main"});
  settle();
  choose(0, 0);
  EXPECT_TRUE(launcher.peer.expect_no_line("MENU ", 500ms));
  send_all({"MENUUPD a\tRenamed\t1\t1"});
  settle();
  choose(0, 0);
  const auto line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU a");
}

TEST_F(Menus, SevenHundredRebuildsOfAHundredItemsStillMapEveryClickToItsItem) {
  std::string block = "MENUBEGIN\nMENU Many\n";
  for (int i = 0; i < 100; ++i) block += "ITEM item" + std::to_string(i) + "\tItem " + std::to_string(i) + "\n";
  block += "MENUEND\n";
  for (int rebuild = 0; rebuild < 700; ++rebuild) ASSERT_TRUE(launcher.peer.send_raw(block));
  settle(120000ms);  // a deadline for a loaded machine, not a measure of speed
  choose(0, 0);
  auto line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU item0");
  choose(0, 3);
  line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU item3");
}

TEST_F(Menus, ACtrlAcceleratorPressedInThePageChoosesItsItemExactly) {
  send_all({"MENUBEGIN", "MENU File", "ITEM save\tSave\tcmd+s", "ITEM saveas\tSave as\tcmd+S",
            "ITEM again\tAgain\tcmd+s", "ITEM off\tOff\tctrl+d\td", "ITEM reload\tReload\tF5", "MENUEND"});
  settle();
  SetForegroundWindow(main);
  std::this_thread::sleep_for(200ms);
  if (GetForegroundWindow() != main) GTEST_SKIP() << "the window manager of this display gives no foreground window";

  type_keys({VK_CONTROL}, 'S');
  auto line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error << launcher.control.describe();
  EXPECT_EQ(line.line, "MENU save");  // the first of two items with the same accelerator
  type_keys({VK_CONTROL, VK_SHIFT}, 'S');
  line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "MENU saveas");
  // A disabled match is swallowed; Ctrl+F5 and a plain S are the page's.
  type_keys({VK_CONTROL}, 'D');
  type_keys({VK_CONTROL}, VK_F5);
  type_keys({}, 'S');
  EXPECT_TRUE(launcher.control.wait_for("key", {{"vk", "68"}, {"kind", "0"}, {"handled", "1"}}));
  EXPECT_TRUE(launcher.control.wait_for("key", {{"vk", "116"}, {"kind", "0"}, {"handled", "0"}}));
  EXPECT_TRUE(launcher.control.wait_for("key", {{"vk", "83"}, {"kind", "0"}, {"handled", "0"}}));
  EXPECT_TRUE(launcher.peer.expect_no_line("MENU ", 300ms));
}

}  // namespace
}  // namespace mirelo
