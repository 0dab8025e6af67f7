// Menus and accelerators of secondary windows through the real launcher: a
// window's own bar, the app menu on windows that want a bar, its items chosen
// as a keyboard would and answered by GET, and nothing of them left once the
// window is gone.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/wine/main_window_launcher.h"
#include "tests/wine/menu_keys.h"
#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

// WINOPEN fields 0-16, tab-separated; field 12 is the menu-bar switch.
std::string winopen(const std::string& id, const std::string& menu) {
  std::vector<std::string> fields(17);
  fields[0] = id;
  fields[1] = "C:\\app\\win.html";
  fields[3] = "400x300";
  fields[12] = menu;
  std::string line = "WINOPEN ";
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
  return line;
}

class SecondaryWindowsMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
  }
  void TearDown() override { launcher.quit_and_check(); }
  void send_all(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) ASSERT_TRUE(launcher.peer.send(line)) << line;
  }
  std::string answer(const std::string& key) {
    const std::string id = "q" + std::to_string(++queries);
    EXPECT_TRUE(launcher.peer.send("GET " + id + " " + key));
    auto got = launcher.peer.expect_line("GOT " + id + " ");
    EXPECT_TRUE(got) << got.error;
    return got.ok ? got.line.substr(5 + id.size()) : std::string("<none>");
  }
  // The window of a new secondary window (its title is its id), once shown.
  HWND open(const std::string& id, const std::string& menu) {
    EXPECT_TRUE(launcher.peer.send(winopen(id, menu)));
    const std::wstring title(id.begin(), id.end());
    for (int i = 0; i < 100; ++i) {
      HWND window = FindWindowW(L"MireloSecondary", title.c_str());
      if (window != nullptr && IsWindowVisible(window)) return window;
      Sleep(50);
    }
    return nullptr;
  }
  // Everything sent before has been carried out on the UI thread once the
  // answer to a query sent after it arrives.
  void settle() { (void)answer("mouse"); }
  std::string chosen(HWND window, int menu, int item) {
    EXPECT_TRUE(choose_menu_entry(launcher.peer.process_id(), window, menu, item)) << "no menu opened";
    auto line = launcher.peer.expect_line("MENU ");
    EXPECT_TRUE(line) << line.error;
    // One choice, one line.
    EXPECT_TRUE(launcher.peer.expect_no_line("MENU ", 300ms));
    return line.ok ? line.line : std::string("<none>");
  }

  MainWindowLauncher launcher;
  int queries = 0;
};

TEST_F(SecondaryWindowsMenus, AWindowsOwnBarAndTheAppMenuAreChosenThereAndForgottenWithTheWindow) {
  HWND w1 = open("w1", "");
  ASSERT_NE(w1, nullptr);
  send_all({"MENUBEGIN@w1", "MENU Own", "ITEM mine\tMine", "ITEM other\tOther", "MENUEND"});
  settle();
  ASSERT_NE(GetMenu(w1), nullptr);
  EXPECT_EQ(chosen(w1, 0, 1), "MENU other");
  EXPECT_EQ(answer("item@w1:mine"), R"({"exists":true,"label":"Mine","checked":false,"enabled":true})");
  EXPECT_EQ(answer("item@main:mine"), R"({"exists":false})");

  // The app menu reaches the windows that want a bar and have none of their
  // own; menu "0" keeps a window bare.
  HWND w2 = open("w2", "");
  HWND bare = open("bare", "0");
  ASSERT_NE(w2, nullptr);
  ASSERT_NE(bare, nullptr);
  send_all({"MENUBEGIN", "MENU App", "ITEM app\tApp", "MENUEND"});
  settle();
  EXPECT_EQ(GetMenu(bare), nullptr);
  ASSERT_NE(GetMenu(w2), nullptr);
  EXPECT_EQ(chosen(w2, 0, 0), "MENU app");
  EXPECT_EQ(chosen(w1, 0, 0), "MENU mine");

  ASSERT_TRUE(launcher.peer.send("WINCLOSE w1"));
  ASSERT_TRUE(launcher.peer.expect_line("WINCLOSED w1"));
  EXPECT_EQ(answer("item:mine"), R"({"exists":false})");
  EXPECT_EQ(answer("item@w2:app"), R"({"exists":true,"label":"App","checked":false,"enabled":true})");
}

TEST_F(SecondaryWindowsMenus, ACtrlAcceleratorPressedInASecondaryPageChoosesThatWindowsItem) {
  HWND w1 = open("w1", "");
  ASSERT_NE(w1, nullptr);
  ASSERT_TRUE(launcher.control.wait_for("navigate", {{"view", "2"}})) << launcher.control.describe();
  send_all({"MENUBEGIN", "MENU App", "ITEM app\tApp\tcmd+k", "MENUEND", "MENUBEGIN@w1", "MENU Own",
            "ITEM mine\tMine\tcmd+k", "MENUEND"});
  settle();
  SetForegroundWindow(w1);
  Sleep(200);
  if (GetForegroundWindow() != w1) GTEST_SKIP() << "the window manager of this display gives no foreground window";
  type_keys({VK_CONTROL}, 'K');
  auto line = launcher.peer.expect_line("MENU ");
  ASSERT_TRUE(line) << line.error << launcher.control.describe();
  EXPECT_EQ(line.line, "MENU mine");
  EXPECT_TRUE(launcher.control.wait_for("key", {{"vk", "75"}, {"kind", "0"}, {"handled", "1"}}));
}

}  // namespace
}  // namespace mirelo
