// The tray icon through the real launcher: a tray block with a menu, clicks
// as the notification area reports them (the callback message on the host
// window), the menu chosen through the keyboard, and the left-click flag.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/wine/main_window_launcher.h"
#include "tests/wine/menu_keys.h"
#include "testsupport/peer/backend_peer.h"

namespace mirelo {
namespace {

using namespace std::chrono_literals;

constexpr UINT kTrayCallback = WM_APP + 2;

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(launcher.launch()) << launcher.peer.error();
    ASSERT_TRUE(launcher.peer.expect_line("SYS theme ")) << launcher.peer.describe_lines();
    host = testsupport::find_window_of(launcher.peer.process_id(), L"webview");
    ASSERT_NE(host, nullptr);
  }
  void TearDown() override { launcher.quit_and_check(); }
  void send_all(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) ASSERT_TRUE(launcher.peer.send(line)) << line;
    ASSERT_TRUE(launcher.peer.send("GET sync" + std::to_string(++syncs) + " mouse"));
    ASSERT_TRUE(launcher.peer.expect_line("GOT sync" + std::to_string(syncs) + " "));
  }
  void click(UINT mouse_message) { PostMessageW(host, kTrayCallback, 1, mouse_message); }
  // Chooses the entry `item` steps below the first of the menu that opens.
  void choose(int item) {
    HWND popup = visible_window_of(launcher.peer.process_id(), L"#32768");
    ASSERT_NE(popup, nullptr) << "no menu opened";
    for (int i = 0; i <= item; ++i) post_key(popup, VK_DOWN);
    post_key(popup, VK_RETURN);
    for (int i = 0; i < 40 && IsWindowVisible(popup); ++i) std::this_thread::sleep_for(50ms);
  }

  MainWindowLauncher launcher;
  HWND host = nullptr;
  int syncs = 0;
};

TEST_F(Tray, ALeftClickOpensTheMenuAndAChoiceSendsTrayWithTheItemId) {
  send_all({"TRAYBEGIN App\t\t1\tTip", "ITEM show\tShow", "ITEM off\tOff\t\td", "ROLEITEM copy", "ITEM quit\tQuit",
            "TRAYEND"});
  click(WM_LBUTTONUP);
  choose(0);
  auto line = launcher.peer.expect_line("TRAY");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "TRAY show");
  // The role item adds nothing in a tray; the disabled item sends nothing.
  click(WM_RBUTTONUP);
  choose(1);
  EXPECT_TRUE(launcher.peer.expect_no_line("TRAY", 500ms));
  click(WM_LBUTTONUP);
  choose(2);
  line = launcher.peer.expect_line("TRAY");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "TRAY quit");
}

TEST_F(Tray, TheLeftClickFlagAndATrayWithoutMenuReportTrayClick) {
  send_all({"TRAYBEGIN App\t\t1\t\t1", "ITEM show\tShow", "TRAYEND"});
  click(WM_LBUTTONUP);
  auto line = launcher.peer.expect_line("TRAY");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "TRAYCLICK");
  click(WM_RBUTTONUP);  // the right button still opens the menu
  choose(0);
  line = launcher.peer.expect_line("TRAY");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "TRAY show");

  send_all({"TRAYREMOVE", "TRAYBEGIN"});  // the bare block: no menu
  send_all({"TRAYEND"});
  click(WM_LBUTTONUP);
  line = launcher.peer.expect_line("TRAY");
  ASSERT_TRUE(line) << line.error;
  EXPECT_EQ(line.line, "TRAYCLICK");
}

}  // namespace
}  // namespace mirelo
