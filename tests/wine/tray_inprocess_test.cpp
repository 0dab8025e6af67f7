// The tray icon applied in this process on a host window of its own, so the
// notify data and the icon's presence can be read back.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "launcher/host_routes.h"
#include "launcher/state_win.h"
#include "menus/tray_win.h"
#include "wire/command_handlers_win.h"
#include "wire/menu_model.h"

namespace mirelo {
namespace {

class TrayInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_host_ = state().host_window;
    saved_title_ = state().title;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MireloTrayTest";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"host", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    state().host_window = window_;
    state().title = "App title";
  }
  void TearDown() override {
    TrayRequest remove;
    remove.remove = true;
    run_command(nullptr, remove);
    state().host_window = saved_host_;
    state().title = saved_title_;
    host_routes() = HostRoutes{};
    DestroyWindow(window_);
  }
  static std::wstring tip() { return tray_state().notify.szTip; }

  HWND window_ = nullptr;
  HWND saved_host_ = nullptr;
  std::string saved_title_;
};

TEST_F(TrayInProcess, TheTooltipFallsBackToTitleThenAppTitleAndIsCutTo127Units) {
  TrayRequest bare;
  run_command(nullptr, bare);
  if (!tray_state().presence.shown()) GTEST_SKIP() << "the notification area took no icon (no system tray here)";
  EXPECT_EQ(tip(), L"App title");
  EXPECT_EQ(tray_state().notify.hIcon, LoadIconW(nullptr, IDI_APPLICATION));
  EXPECT_FALSE(host_routes().tray.show_menu);  // no items, no menu: a click reports TRAYCLICK

  TrayRequest titled;
  titled.title = "Title";
  titled.items.push_back(MenuItem{});
  titled.items.back().id = "a";
  run_command(nullptr, titled);
  EXPECT_EQ(tip(), L"Title");
  EXPECT_TRUE(host_routes().tray.show_menu);

  TrayRequest long_tip;
  long_tip.title = "Title";
  long_tip.tooltip = std::string(100, 'x') + std::string(40, 'y');
  run_command(nullptr, long_tip);
  EXPECT_EQ(tip(), std::wstring(100, L'x') + std::wstring(27, L'y'));
  EXPECT_TRUE(tray_state().presence.shown());

  // Removed and added again: a fresh add, not a modify of a deleted icon.
  TrayRequest remove;
  remove.remove = true;
  run_command(nullptr, remove);
  EXPECT_FALSE(tray_state().presence.shown());
  EXPECT_FALSE(host_routes().tray.icon_present);
  run_command(nullptr, bare);
  EXPECT_TRUE(tray_state().presence.shown());
  EXPECT_TRUE(host_routes().tray.icon_present);
}

}  // namespace
}  // namespace mirelo
