// Menu bars built in this process on a window of its own, so that the native
// entries can be read back: texts with their shortcuts, check and grey
// states after updates, item bitmaps, and the client height kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "launcher/state_win.h"
#include "menus/menus_win.h"
#include "wire/command_handlers_win.h"
#include "wire/menu_model.h"

namespace mirelo {
namespace {

// Only the four text fields are set here. Separator, role, check and grey flags keep the defaults
// of `MenuItem`, and the tests set them afterwards where they need them.
MenuItem item(std::string id, std::string label, std::string accelerator = {}, std::string icon = {}) {
  MenuItem i;
  i.id = std::move(id);
  i.label = std::move(label);
  i.accelerator = std::move(accelerator);
  i.icon = std::move(icon);
  return i;
}

// The menu commands get no window argument: they find their target through `state().main_window`,
// so each test puts its own window there for as long as it runs.
class MenuBarInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_main_ = state().main_window;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MireloMenuBarTest";
    // The result is not checked because the class stays registered after the first test. A second
    // registration in the same process fails, yet the window can still be created from the
    // existing class.
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"main", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr, nullptr,
                              wc.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    state().main_window = window_;
  }
  void TearDown() override {
    // Has to run while the state still names the test window; after the next line the request
    // would go to the saved one.
    MenuBarRequest none;
    run_command(nullptr, none);
    state().main_window = saved_main_;
    DestroyWindow(window_);
  }
  int client_height() {
    RECT r{};
    GetClientRect(window_, &r);
    return r.bottom - r.top;
  }
  HMENU popup(int index) { return GetSubMenu(GetMenu(window_), index); }
  // Holds up to 127 characters plus the terminator; a longer text would be cut. A separator has no
  // text and reads as an empty string.
  static std::wstring text(HMENU menu, int position) {
    wchar_t buffer[128] = {};
    GetMenuStringW(menu, position, buffer, 128, MF_BYPOSITION);
    return buffer;
  }
  // Null when the entry has no bitmap, and also when the query fails, since `info` starts zeroed.
  // The handle is only borrowed, so callers must not delete it.
  static HBITMAP bitmap(HMENU menu, int position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    GetMenuItemInfoW(menu, position, TRUE, &info);
    return info.hbmpItem;
  }

  HWND window_ = nullptr;
  HWND saved_main_ = nullptr;
};

TEST_F(MenuBarInProcess, EntriesShowTheirShortcutsAndUpdatesKeepThem) {
  const int height = client_height();
  // Three shortcut cases: "cmd+o" shows as Ctrl+O, the capital in "cmd+S" adds Shift, and a bare
  // "F5" still gains Ctrl. The separator takes position 1, so X, Y and Z sit at 2, 3 and 4.
  Menu file{"File", {item("open", "Open", "cmd+o"), MenuItem{}, item("x", "X", "cmd+S"), item("y", "Y", "F5")}, ""};
  file.items[1].separator = true;
  MenuItem z = item("z", "Z");
  z.checked = z.disabled = true;
  file.items.push_back(z);
  // The "edit" role decides the title, so "ignored" must not show, and the single "standard" item
  // expands to the seven entries checked below.
  Menu edit{"ignored", {}, "edit"};
  edit.items.push_back(MenuItem{});
  edit.items.back().role = "standard";
  Menu app{"App", {item("about", "About")}, "app"};
  MenuBarRequest bar{"", {file, app, edit}};
  run_command(nullptr, bar);

  ASSERT_NE(GetMenu(window_), nullptr);
  // A menu bar takes its height from the client area, so this holds only if the window grows by
  // the same amount.
  EXPECT_EQ(client_height(), height);
  ASSERT_EQ(GetMenuItemCount(GetMenu(window_)), 2);  // the app-role menu is left out
  EXPECT_EQ(text(GetMenu(window_), 1), L"Edit");
  HMENU f = popup(0);
  EXPECT_EQ(text(f, 0), L"Open\tCtrl+O");
  EXPECT_EQ(text(f, 2), L"X\tCtrl+Shift+S");
  EXPECT_EQ(text(f, 3), L"Y\tCtrl+F5");
  EXPECT_EQ(GetMenuState(f, 4, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED), UINT(MF_CHECKED | MF_GRAYED));
  const wchar_t* edit_texts[] = {L"Undo\tCtrl+Z",  L"Redo\tCtrl+Y",      L"", L"Cut\tCtrl+X", L"Copy\tCtrl+C",
                                 L"Paste\tCtrl+V", L"Select All\tCtrl+A"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(text(popup(1), i), edit_texts[i]) << i;

  // A new label keeps the shortcut; check and grey states follow.
  MenuUpdateRecord relabel{"", "open", "Open file", "", ""};
  run_command(nullptr, relabel);
  // `f` was fetched before the update, so this also shows that the popup is changed in place and
  // not replaced.
  EXPECT_EQ(text(f, 0), L"Open file\tCtrl+O");
  MenuUpdateRecord states{"", "z", "", "0", "1"};
  run_command(nullptr, states);
  EXPECT_EQ(GetMenuState(f, 4, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED), 0u);

  // A rebuild from the model shows the same.
  MenuResetRecord reset{"main"};
  run_command(nullptr, reset);
  // The popup is fetched anew, because a rebuild may leave the old handle `f` invalid.
  EXPECT_EQ(text(popup(0), 0), L"Open file\tCtrl+O");
  EXPECT_EQ(GetMenuState(popup(0), 4, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED), 0u);
  EXPECT_EQ(client_height(), height);
}

TEST_F(MenuBarInProcess, IconsBecomeSmallIconBitmapsCachedPerCheckState) {
  MenuItem starred = item("star", "Star", "", "emoji:\xE2\xAD\x90");
  // Same icon, different check state: the two entries must get different bitmaps.
  MenuItem checked = starred;
  checked.id = "star2";
  checked.checked = true;
  MenuBarRequest bar{
      "",
      {{"Icons",
        {starred, checked, item("sf", "Sf", "", "sf:star"), item("missing", "Missing", "", "C:\\no\\such\\icon.png")},
        ""}}};
  run_command(nullptr, bar);
  HMENU icons = popup(0);
  const HBITMAP plain = bitmap(icons, 0), badged = bitmap(icons, 1);
  if (!plain) GTEST_SKIP() << "Direct2D and DirectWrite are missing here";
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(plain, sizeof info, &info));
  EXPECT_EQ(info.bmHeight, GetSystemMetrics(SM_CYSMICON));
  EXPECT_EQ(info.bmBitsPixel, 32);
  ASSERT_NE(badged, nullptr);
  EXPECT_NE(badged, plain);
  EXPECT_EQ(menu_item_icon("emoji:\xE2\xAD\x90", false), plain);  // cached: not drawn again
  // An "sf:" icon and an unreadable path both leave the entry without a bitmap, but the entry
  // itself stays.
  EXPECT_EQ(bitmap(icons, 2), nullptr);
  EXPECT_EQ(bitmap(icons, 3), nullptr);
}

}  // namespace
}  // namespace mirelo
