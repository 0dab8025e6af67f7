/*
 * Fills the callback tables through which the secondary windows and the queries reach menus, file
 * serving, navigation and window state. The window hooks are assigned outright, while a query link
 * is set only if it is still empty. Nothing is read at that time: the callbacks look up the
 * current state when they are called.
 */
#include "launcher/feature_links_win.h"

#include <windows.h>

#include "events/file_serving_win.h"
#include "events/file_drops_win.h"
#include "events/navigation_win.h"
#include "menus/accelerators_win.h"
#include "menus/context_menu_win.h"
#include "menus/hotkeys_win.h"
#include "menus/menus_win.h"
#include "services/queries_win.h"
#include "windows/secondary_windows_win.h"
#include "windows/window_chrome_win.h"
#include "windows/window_ops_win.h"
#include "windows/window_registry_win.h"

namespace mirelo {
namespace {

void link_secondary_windows() {
  SecondaryWindowHooks& hooks = secondary_window_hooks();
  hooks.attach_handlers = [](const std::string& id, ICoreWebView2* webview, ICoreWebView2Controller* controller) {
    install_file_serving(webview);
    attach_file_drops(webview, id);
    register_accelerator_handler(controller, id);
    // Without ICoreWebView2_11 the window keeps the web view's own menu.
    (void)install_context_menu_handler(webview, id);
  };
  hooks.attach_menu_bar = [](const std::string& id, HWND window) {
    const WindowEntry* entry = lookup_window(id);
    // A window without a registry entry counts as showing its menu bar.
    set_window_shows_menu_bar(window, entry == nullptr || entry->show_menu_bar);
    attach_menu_bar(window);
  };
  // The high word of wparam is 0 for a menu choice and 1 for an accelerator, so an accelerator's
  // command returns false before its id is looked up.
  hooks.menu_command = [](const std::string&, HWND, WPARAM wparam) {
    // A control's notification or an accelerator table's command is not a
    // menu choice.
    return HIWORD(wparam) == 0 && menu_command_selected(LOWORD(wparam));
  };
  // Menus are kept by window handle and navigation by window id, so both keys are needed to clear
  // a window's state.
  hooks.destroyed = [](const std::string& id, HWND window) {
    forget_window_menus(window);
    forget_window_navigation(id);
  };
}

void link_queries() {
  QueryLinks& links = query_links();
  if (!links.main_window_state) {
    links.main_window_state = [](WindowFacts& facts) {
      facts.main_square_corners = main_square_corners();
      const WindowSwitches& switches = window_switches();
      facts.fullscreen = switches.main_fullscreen;
      facts.click_through = switches.click_through;
      facts.level = switches.level;
    };
  }
  if (!links.menu_items) {
    links.menu_items = [] {
      // The list is built anew on each call, so it carries the labels and the checked and enabled
      // flags of that moment.
      std::vector<MenuItemView> views;
      for (const MenuCommand* command : menu_item_index())
        views.push_back(
            {command->item_id, window_id_of(command->window), command->label, command->checked, command->enabled});
      return views;
    };
  }
}

}  // namespace

void install_feature_links() {
  link_secondary_windows();
  link_queries();
  install_hotkey_features();
}

}  // namespace mirelo
