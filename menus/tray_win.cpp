/*
 * Puts the tray icon and its menu in place and runs popup menus for the tray and other callers. A
 * tray block rebuilds the menu, the icon and the notify data, tells the shell, then publishes what
 * the host's routes need. Choices from a popup are resolved after it closes, against the command
 * records of the menu that was shown. A block that arrives while the tray menu is open is queued
 * and applied after that.
 */
#include "menus/tray_win.h"

#include <objidl.h>

#include <gdiplus.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "launcher/host_messages_win.h"
#include "launcher/host_window_win.h"
#include "launcher/host_routes.h"
#include "launcher/state_win.h"
#include "menus/menus_win.h"
#include "services/gdiplus_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

HICON application_icon() { return LoadIconW(nullptr, IDI_APPLICATION); }

bool light_taskbar() { return read_personalize_value(L"SystemUsesLightTheme") == DWORD{1}; }

HICON emoji_icon(const std::string& text) {
  if (!ensure_gdiplus()) return application_icon();
  Gdiplus::FontFamily family(L"Segoe UI Emoji");
  if (family.GetLastStatus() != Gdiplus::Ok) return application_icon();
  Gdiplus::Font font(&family, 22, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  if (font.GetLastStatus() != Gdiplus::Ok) return application_icon();
  // A 22 pixel glyph centred in 32 x 32, on a transparent ground.
  Gdiplus::Bitmap bitmap(32, 32, PixelFormat32bppARGB);
  {
    Gdiplus::Graphics g(&bitmap);
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const bool light = light_taskbar();
    // GDI+ draws the glyph in the one brush colour, so it has to contrast with the taskbar: black
    // on light, white on dark.
    Gdiplus::SolidBrush brush(light ? Gdiplus::Color(255, 0, 0, 0) : Gdiplus::Color(255, 255, 255, 255));
    const std::wstring wide = widen(text);
    g.DrawString(wide.c_str(), static_cast<INT>(wide.size()), &font, Gdiplus::RectF(0, 0, 32, 32), &format, &brush);
  }
  HICON icon = nullptr;
  // GetHICON makes a new icon that the caller owns. Failures give the shared application icon
  // instead.
  if (bitmap.GetHICON(&icon) != Gdiplus::Ok || !icon) return application_icon();
  return icon;
}

// The menu TrackPopupMenu is showing, and the blocks that would replace it,
// run once the choice has been resolved against the menu that was shown: its
// command ids may be handed to the new menu's items.
HMENU g_tracked_menu = nullptr;
std::vector<std::function<void()>> g_after_popup;

// 0 means the menu was closed without a choice. A role is run here, an enabled item is sent as the
// word and its id, a disabled one is ignored.
void resolve_choice(UINT chosen, const std::string& word) {
  const MenuCommand* command = chosen ? find_menu_command(chosen) : nullptr;
  if (!command) return;
  if (!command->role.empty()) {
    // Copied first, because running the role may drop the command.
    const std::string role = command->role;
    if (host_routes().run_edit_role) host_routes().run_edit_role(role);
    return;
  }
  if (command->enabled) send_line(word + " " + command->item_id);
}

bool notify(DWORD message, NOTIFYICONDATAW& data) { return Shell_NotifyIconW(message, &data) != FALSE; }

void add_or_modify() {
  TrayState& tray = tray_state();
  const TrayCall call = tray.presence.apply();
  tray.presence.result(call, notify(call == TrayCall::add ? NIM_ADD : NIM_MODIFY, tray.notify));
  // The failed modify has set shown to false, so this adds the icon at once. If that fails too, it
  // stays wanted and is added when the taskbar returns.
  if (call == TrayCall::modify && !tray.presence.shown())
    tray.presence.result(TrayCall::add, notify(NIM_ADD, tray.notify));  // the icon was lost: add it again
}

void delete_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = state().host_window;
  data.uID = kTrayIconId;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

void publish_routes() {
  TrayState& tray = tray_state();
  TrayRoutes& routes = host_routes().tray;
  routes.icon_present = tray.presence.shown();
  routes.left_click_reports = tray.left_click_reports;
  // The lambda reads the menu when it runs, so it does not hold a handle that a later block
  // destroyed.
  if (tray.menu)
    routes.show_menu = [] { show_popup_menu(tray_state().menu, "TRAY", std::nullopt); };
  else
    routes.show_menu = nullptr;
}

void drop_menu() {
  TrayState& tray = tray_state();
  // Commands go first, so that no id leads to a destroyed menu.
  forget_menu_commands("tray", nullptr);
  if (tray.menu) DestroyMenu(tray.menu);
  tray.menu = nullptr;
}

}  // namespace

TrayState& tray_state() {
  static TrayState tray;
  return tray;
}

UINT taskbar_created_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

void show_popup_menu(HMENU menu, const std::string& word, std::optional<POINT> point, HWND owner) {
  if (!menu) return;
  POINT at{};
  if (point)
    at = *point;
  else
    GetCursorPos(&at);
  HWND host = owner ? owner : state().host_window;
  // Without a foreground owner the popup would not close on a click elsewhere; the WM_NULL posted
  // afterwards completes this known remedy.
  SetForegroundWindow(host);
  // A popup can open inside another one's message loop, so the outer handle is kept and put back
  // afterwards.
  HMENU outer = std::exchange(g_tracked_menu, menu);
  // Returns the chosen id directly, without a WM_COMMAND. It blocks but keeps dispatching
  // messages, so menu blocks can arrive meanwhile.
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, host, nullptr));
  PostMessageW(host, WM_NULL, 0, 0);
  resolve_choice(chosen, word);
  g_tracked_menu = outer;
  if (outer) return;  // the outer menu is still shown: its own return runs them
  // Taken out before running: a step that queues another adds to the emptied list, not to the one
  // being walked.
  std::vector<std::function<void()>> after = std::move(g_after_popup);
  g_after_popup.clear();
  for (std::function<void()>& step : after) step();
}

bool popup_menu_tracked(HMENU menu) { return menu && menu == g_tracked_menu; }

// Queue only while a popup is tracked; otherwise the step waits until some later popup closes.
void after_popup_menu(std::function<void()> step) { g_after_popup.push_back(std::move(step)); }

HICON tray_icon_from_text(const std::string& text) {
  if (text.rfind("emoji:", 0) == 0) return emoji_icon(text.substr(6));
  if (text.empty() || text.rfind("sf:", 0) == 0) return application_icon();
  HICON icon = load_icon_from_image_file(widen(text));
  return icon ? icon : application_icon();
}

// Uses the notify data of the last block again, so the icon in it must still be alive.
void on_taskbar_created() {
  TrayState& tray = tray_state();
  if (tray.presence.taskbar_created()) tray.presence.result(TrayCall::add, notify(NIM_ADD, tray.notify));
  publish_routes();
}

void remove_tray_icon() {
  if (tray_state().presence.remove()) delete_icon();
}

void run_command(Engine* engine, TrayRequest& rec) {
  TrayState& tray = tray_state();
  if (popup_menu_tracked(tray.menu)) {
    // std::function needs a copyable target, so the request moves into a shared_ptr. Applying it
    // now would destroy the open menu and free its ids.
    auto kept = std::make_shared<TrayRequest>(std::move(rec));
    after_popup_menu([engine, kept] { run_command(engine, *kept); });
    return;
  }
  if (rec.remove) {
    if (tray.presence.remove()) delete_icon();
    drop_menu();
    publish_routes();
    return;
  }
  drop_menu();
  if (!rec.items.empty()) {
    tray.menu = CreatePopupMenu();
    build_menu_items(tray.menu, rec.items, "tray", nullptr);
  }
  tray.left_click_reports = rec.left_click_reports;
  HICON icon = tray_icon_from_text(rec.icon);
  // The system's shared icon is never destroyed.
  if (tray.icon && tray.icon != icon && tray.icon != application_icon()) DestroyIcon(tray.icon);
  tray.icon = icon;

  // The first non-empty of tooltip, title and the application's title.
  std::wstring tip = widen(!rec.tooltip.empty() ? rec.tooltip : !rec.title.empty() ? rec.title : state().title);
  // szTip holds 128 characters with the terminator, so 200 are cut to 127.
  if (tip.size() > 127) tip.resize(127);
  NOTIFYICONDATAW& data = tray.notify;
  // Starts from zeros, so nothing of the last block remains.
  data = NOTIFYICONDATAW{};
  data.cbSize = sizeof data;
  data.hWnd = state().host_window;
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon;
  std::copy(tip.begin(), tip.end(), data.szTip);
  data.szTip[tip.size()] = L'\0';
  // Needs the finished notify data; the routes follow because they report whether the icon is
  // shown.
  add_or_modify();
  publish_routes();
}

}  // namespace mirelo
