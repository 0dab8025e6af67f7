/*
 * Keeps the menu model and the native menus in step. Menu records change the stored model first;
 * then bars are rebuilt, or for small updates the live entries are edited in place. Building an
 * entry takes a command id, records the command and publishes a route for it; forgetting undoes
 * all three, and has to come before the same entries are built again. A chosen id is looked up in
 * that record and becomes an edit role or a line sent out. The tables are shared by window bars,
 * tray and context menus, told apart by the command's kind.
 */
#include "menus/menus_win.h"

#include <map>
#include <memory>

#include "launcher/host_routes.h"
#include "launcher/state_win.h"
#include "menus/key_names.h"
#include "menus/menu_logic.h"
#include "windows/window_ops_win.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

struct MenuBarState {
  std::vector<Menu> own;
  // Tells an own menu that is empty from having none: with true and an empty list the window gets
  // no bar, with false it uses the app menu.
  bool has_own = false;
  bool show = true;
  // The bar built last, kept even while it is not shown; attach_menu_bar and forget_window_menus
  // destroy it when Windows does not.
  HMENU handle = nullptr;
};

// Process-wide; touched only on the UI thread.
struct MenuTables {
  std::vector<Menu> app;
  MenuBarState main;
  std::map<HWND, MenuBarState> secondary;  // by window handle: the registry's entries come and go
  CommandIds ids;
  // Each command has its own heap object, so pointers to it stay good while others come and go,
  // until forget_menu_commands drops it.
  std::map<uint32_t, std::unique_ptr<MenuCommand>> commands;
  // One item id can name several live entries, for instance the same app menu in two windows.
  std::multimap<std::string, uint32_t> item_index;
};

MenuTables& tables() {
  static MenuTables t;
  return t;
}

bool is_app_window(HWND window) {
  if (!window) return false;
  if (window == state().main_window) return true;
  for (const auto& [id, entry] : window_registry())
    if (entry.window == window) return true;
  return false;
}

// Null for a window that is not the application's. The check comes before the map access because
// [] creates an entry, and a foreign handle must not leave one behind. The pointer stays valid
// until forget_window_menus erases the entry.
MenuBarState* bar_state(HWND window) {
  if (!window) return nullptr;
  if (window == state().main_window) return &tables().main;
  if (!is_app_window(window)) return nullptr;
  return &tables().secondary[window];
}

bool window_transparent(HWND window) {
  if (window == state().main_window) return state().transparent;
  for (const auto& [id, entry] : window_registry())
    if (entry.window == window) return entry.transparent;
  return false;
}

// The main window first, then the registry's windows in key order.
std::vector<HWND> app_windows() {
  std::vector<HWND> windows;
  if (state().main_window) windows.push_back(state().main_window);
  for (const auto& [id, entry] : window_registry())
    if (entry.window) windows.push_back(entry.window);
  return windows;
}

void route(const MenuCommand& command) {
  host_routes().commands.set(command.command_id,
                             MenuCommandRoute{command.kind, command.item_id, command.role, command.enabled});
}

MenuCommand* register_command(MenuCommand command) {
  MenuTables& t = tables();
  auto owned = std::make_unique<MenuCommand>(std::move(command));
  MenuCommand* entry = owned.get();
  // Role items have no item id and stay out of the index, so an update by item id does not reach
  // them.
  if (!entry->item_id.empty()) t.item_index.emplace(entry->item_id, entry->command_id);
  t.commands[entry->command_id] = std::move(owned);
  route(*entry);
  return entry;
}

void set_item_bitmap(HMENU menu, UINT item, BOOL by_position, HBITMAP bitmap) {
  // Without a bitmap the entry is left as it is, and the ordinary check mark of the menu shows its
  // state.
  if (!bitmap) return;
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_BITMAP;
  info.hbmpItem = bitmap;
  SetMenuItemInfoW(menu, item, by_position, &info);
}

// Appends the entries a role expands to. An unknown role expands to nothing and adds nothing.
void append_roles(HMENU menu, const std::string& role, const std::string& kind, HWND window) {
  for (const std::string& name : expand_role(role)) {
    if (name.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // Not null here: every non-empty name that expand_role returns is in the role table.
    const EditRole* edit = find_edit_role(name);
    const uint32_t id = tables().ids.take();
    // No id is left, so the remaining roles of this item are dropped.
    if (!id) return;
    MenuCommand command;
    command.command_id = id;
    command.menu = menu;
    command.label = edit->label;
    command.kind = kind;
    command.window = window;
    command.role = name;
    register_command(std::move(command));
    AppendMenuW(menu, MF_STRING, id, widen(std::string(edit->label) + "\t" + edit->accelerator).c_str());
  }
}

void set_item_text(HMENU menu, uint32_t command_id, const std::string& text) {
  const std::wstring wide = widen(text);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  // Only the text is replaced; id, check state and bitmap stay. FALSE means the item is found by
  // its command id.
  info.fMask = MIIM_STRING;
  info.dwTypeData = const_cast<wchar_t*>(wide.c_str());
  SetMenuItemInfoW(menu, command_id, FALSE, &info);
}

void update_live_entries(const MenuUpdateRecord& rec, HWND target) {
  MenuTables& t = tables();
  const auto [first, last] = t.item_index.equal_range(rec.item_id);
  std::vector<HWND> redraw;
  for (auto it = first; it != last; ++it) {
    auto found = t.commands.find(it->second);
    if (found == t.commands.end()) continue;
    MenuCommand& command = *found->second;
    // A null target reaches entries of every window and kind. With a target, tray entries drop
    // out, since they are built with a null window.
    if (target && command.window != target) continue;
    if (!rec.label.empty()) {
      command.label = rec.label;
      // The shortcut stays: the key still chooses the item.
      set_item_text(command.menu, command.command_id,
                    menu_item_text(rec.label, Accelerator{command.key, command.alt, command.shift}));
    }
    if (!rec.checked.empty()) {
      command.checked = rec.checked == "1";
      CheckMenuItem(command.menu, command.command_id, MF_BYCOMMAND | (command.checked ? MF_CHECKED : MF_UNCHECKED));
      // The badge is part of the bitmap, so a new check state needs the other cached drawing.
      set_item_bitmap(command.menu, command.command_id, FALSE, menu_item_icon(command.icon, command.checked));
    }
    if (!rec.enabled.empty()) {
      command.enabled = rec.enabled == "1";
      EnableMenuItem(command.menu, command.command_id, MF_BYCOMMAND | (command.enabled ? MF_ENABLED : MF_GRAYED));
      // The route is given the enabled state, so a change has to be passed on again; label and
      // check mark are not part of it.
      route(command);
    }
    // Popups are drawn when they open; only window bars need a redraw, done after the loop.
    if (command.kind == "menu" && command.window) redraw.push_back(command.window);
  }
  for (HWND window : redraw) DrawMenuBar(window);
}

}  // namespace

HWND menu_window_for_id(const std::string& id) {
  if (id.empty() || id == "main") return state().main_window;
  WindowEntry* entry = lookup_window(id);
  return entry ? entry->window : nullptr;
}

// Appends the items to a native menu and registers those that can be chosen. A role is tested
// first, so an item with one ignores its own label and children. Tray menus leave role items out.
void build_menu_items(HMENU menu, const std::vector<MenuItem>& items, const std::string& kind, HWND window) {
  for (const MenuItem& item : items) {
    if (!item.role.empty()) {
      if (kind != "tray") append_roles(menu, item.role, kind, window);
      continue;
    }
    if (item.separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::string label = item.label.empty() ? item.id : item.label;
    if (!item.children.empty()) {
      HMENU sub = CreatePopupMenu();
      build_menu_items(sub, item.children, kind, window);
      AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), widen(label).c_str());
      // An entry that opens a submenu has no command id, so it is addressed by position: the last
      // one, just appended.
      set_item_bitmap(menu, GetMenuItemCount(menu) - 1, TRUE, menu_item_icon(item.icon, false));
      continue;
    }
    const uint32_t id = tables().ids.take();
    if (!id) continue;  // every id of the range is live
    const Accelerator accelerator = parse_accelerator(item.accelerator);
    MenuCommand command;
    command.command_id = id;
    command.menu = menu;
    command.item_id = item.id;
    command.label = label;
    command.kind = kind;
    command.checked = item.checked;
    command.enabled = !item.disabled;
    command.key = accelerator.key;
    command.alt = accelerator.alt;
    command.shift = accelerator.shift;
    command.window = window;
    command.icon = item.icon;
    register_command(std::move(command));
    // The command was moved away above, so the text comes from the locals and the item.
    AppendMenuW(menu, (item.checked ? MF_CHECKED : 0) | (item.disabled ? MF_GRAYED : 0), id,
                widen(menu_item_text(label, accelerator)).c_str());
    set_item_bitmap(menu, id, FALSE, menu_item_icon(item.icon, item.checked));
  }
}

// Drops the records, index entries, routes and ids, but not the native menus; destroying those is
// left to the caller.
void forget_menu_commands(const std::string& kind, HWND window) {
  MenuTables& t = tables();
  for (auto it = t.commands.begin(); it != t.commands.end();) {
    const MenuCommand& command = *it->second;
    if (command.kind != kind || (window && command.window != window)) {
      ++it;
      continue;
    }
    // Others may share the item id, so only the pair with this command id is removed. The erased
    // iterator is invalid, hence the break. For a role item the range is empty.
    const auto [first, last] = t.item_index.equal_range(command.item_id);
    for (auto index = first; index != last; ++index) {
      if (index->second != command.command_id) continue;
      t.item_index.erase(index);
      break;
    }
    host_routes().commands.erase(command.command_id);
    // The id goes back before the erase below, which destroys the command that holds it.
    t.ids.give_back(command.command_id);
    it = t.commands.erase(it);
  }
}

void attach_menu_bar(HWND window) {
  MenuBarState* bar = bar_state(window);
  if (!bar) return;
  // Old ids and routes go before the new entries register; otherwise each rebuild would leave a
  // set of dead commands behind.
  forget_menu_commands("menu", window);
  const std::vector<Menu>& source = bar->has_own ? bar->own : tables().app;
  HMENU built = nullptr;
  if (!source.empty()) {
    built = CreateMenu();
    for (const Menu& menu : bar_menus(source)) {
      HMENU popup = CreatePopupMenu();
      build_menu_items(popup, menu.items, "menu", window);
      AppendMenuW(built, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), widen(menu.label).c_str());
    }
    // A list with nothing but left-out role menus gives an empty bar, which counts as no bar.
    if (GetMenuItemCount(built) <= 0) {
      DestroyMenu(built);
      built = nullptr;
    }
  }
  HMENU previous = bar->handle;
  bar->handle = built;

  // WS_CAPTION is two bits, one of them WS_BORDER, so both must be set; a non-zero test would
  // accept a window with just a border.
  const bool shown =
      bar->show && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION && !window_transparent(window);
  HMENU wanted = shown ? built : nullptr;
  // A rebuilt bar is a new handle and always differs. The two are equal when there was no bar and
  // none is wanted; size and frame then stay untouched.
  if (wanted != GetMenu(window)) {
    RECT before{}, after{};
    GetClientRect(window, &before);
    SetMenu(window, wanted);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    DrawMenuBar(window);
    GetClientRect(window, &after);
    // Positive when a bar appeared, negative when it went: a client height of 600 that becomes 580
    // gives 20, and the window grows by 20.
    const int lost = (before.bottom - before.top) - (after.bottom - after.top);
    // A fullscreen main window keeps covering its screen: the page, not the
    // window, takes the bar's height there.
    const bool fullscreen = window == state().main_window && window_switches().main_fullscreen;
    // A maximized, minimized or fullscreen window has its size set by that state, so it is not
    // resized.
    if (lost != 0 && !IsZoomed(window) && !IsIconic(window) && !fullscreen) {
      // The page keeps its size: the window grows or shrinks by the bar.
      RECT frame{};
      GetWindowRect(window, &frame);
      SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + lost,
                   SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
    }
  }
  // SetMenu does not destroy the bar it replaces. This comes last, when the window no longer uses
  // the old one; its popups go with it.
  if (previous && previous != built) DestroyMenu(previous);
}

bool menu_command_selected(uint32_t command_id) {
  const MenuCommand* command = find_menu_command(command_id);
  if (!command || command->kind != "menu") return false;
  if (!command->role.empty()) {
    const std::string role = command->role;  // the role may rebuild the menus
    if (host_routes().run_edit_role) host_routes().run_edit_role(role);
    return true;
  }
  // A disabled item sends nothing but still counts as handled. An enabled item "save" sends "MENU
  // save".
  if (command->enabled) send_line("MENU " + command->item_id);
  return true;
}

const MenuCommand* find_menu_command(uint32_t command_id) {
  const auto it = tables().commands.find(command_id);
  return it == tables().commands.end() ? nullptr : it->second.get();
}

std::vector<const MenuCommand*> menu_commands_for_item(const std::string& item_id) {
  std::vector<const MenuCommand*> out;
  const auto [first, last] = tables().item_index.equal_range(item_id);
  // The index keeps build order, which differs from id order once freed ids are reused: 65535 then
  // 1000 comes out as 1000, 65535.
  std::map<uint32_t, const MenuCommand*> ordered;
  for (auto it = first; it != last; ++it)
    if (const MenuCommand* command = find_menu_command(it->second)) ordered[it->second] = command;
  for (const auto& [id, command] : ordered) out.push_back(command);
  return out;
}

std::vector<const MenuCommand*> menu_commands_in_order() {
  std::vector<const MenuCommand*> out;
  for (const auto& [id, command] : tables().commands) out.push_back(command.get());
  return out;
}

std::vector<const MenuCommand*> menu_item_index() {
  std::vector<const MenuCommand*> out;
  for (const auto& [item_id, command_id] : tables().item_index)
    if (const MenuCommand* command = find_menu_command(command_id)) out.push_back(command);
  return out;
}

void set_window_shows_menu_bar(HWND window, bool shown) {
  // Only stores the wish; it takes effect at the next attach_menu_bar.
  if (MenuBarState* bar = bar_state(window)) bar->show = shown;
}

// Call while the handle is still valid: GetMenu decides below who destroys the bar.
void forget_window_menus(HWND window) {
  forget_menu_commands("menu", window);
  auto it = tables().secondary.find(window);
  if (it == tables().secondary.end()) return;
  // The window's bar is destroyed with the window; a bar that was built but
  // not shown is ours to destroy.
  if (it->second.handle && GetMenu(window) != it->second.handle) DestroyMenu(it->second.handle);
  tables().secondary.erase(it);
}

// With a target, that window gets its own menus. Without one the app menu is replaced, and only
// windows without own menus are rebuilt.
void run_command(Engine*, MenuBarRequest& rec) {
  if (!rec.target.empty()) {
    HWND window = menu_window_for_id(rec.target);
    MenuBarState* bar = bar_state(window);
    if (!bar) return;
    bar->own = std::move(rec.menus);
    bar->has_own = true;
    attach_menu_bar(window);
    return;
  }
  tables().app = std::move(rec.menus);
  for (HWND window : app_windows()) {
    const MenuBarState* bar = bar_state(window);
    if (bar && !bar->has_own) attach_menu_bar(window);
  }
}

// The model is updated along with the live entries, so a later rebuild from it keeps the change.
void run_command(Engine*, MenuUpdateRecord& rec) {
  MenuTables& t = tables();
  HWND target = nullptr;
  if (!rec.window.empty()) {
    target = menu_window_for_id(rec.window);
    MenuBarState* bar = bar_state(target);
    if (!bar) return;
    update_menus(bar->own, rec.item_id, rec.label, rec.checked, rec.enabled);
  } else {
    update_menus(t.app, rec.item_id, rec.label, rec.checked, rec.enabled);
    for (HWND window : app_windows())
      if (MenuBarState* bar = bar_state(window); bar && bar->has_own)
        update_menus(bar->own, rec.item_id, rec.label, rec.checked, rec.enabled);
  }
  update_live_entries(rec, target);
}

void run_command(Engine*, MenuResetRecord& rec) {
  HWND window = menu_window_for_id(rec.window);
  MenuBarState* bar = bar_state(window);
  if (!bar) return;
  // Cleared before attaching, because attach_menu_bar picks its source by has_own; the window
  // returns to the app menu.
  bar->own.clear();
  bar->has_own = false;
  attach_menu_bar(window);
}

}  // namespace mirelo
