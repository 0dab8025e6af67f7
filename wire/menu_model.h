#pragma once
// Menu, tray-menu and context-menu descriptions as the reader assembles them
// from block lines (MENUBEGIN ... MENUEND, TRAYBEGIN ... TRAYEND,
// CTXBEGIN ... CTXEND). Fields a line leaves out are empty or false.
#include <cstddef>
#include <string>
#include <vector>

namespace mirelo {

// The deepest nesting of submenus a block keeps. A description is copied and
// destroyed recursively, so the bound keeps a backend's block from running
// the reader out of stack; SUB lines beyond it are ignored, with their SUBEND.
inline constexpr std::size_t kMaxMenuDepth = 64;

struct MenuItem {
  std::string id;           // reported in MENU, TRAY and CTX lines; matched by MENUUPD; may be empty
  std::string label;        // shown text; the id is shown when empty
  std::string accelerator;  // accelerator description (ITEM only)
  std::string icon;         // image file path, "emoji:" + text, or empty
  std::string role;         // non-empty for an edit-role entry (ROLEITEM)
  bool separator = false;   // SEP
  bool checked = false;     // flags field holds "c"
  bool disabled = false;    // flags field holds "d"
  std::vector<MenuItem> children;  // non-empty for a submenu (SUB ... SUBEND)
  bool operator==(const MenuItem&) const = default;
};

// One top-level menu of a menu bar.
struct Menu {
  std::string label;  // from MENU
  std::vector<MenuItem> items;
  std::string role;   // from MENUROLE; empty for an ordinary menu
  bool operator==(const Menu&) const = default;
};

// Posted at MENUEND.
struct MenuBarRequest {
  static constexpr bool on_reader = false;  // menu bars are built on the UI thread
  std::string target;  // window id; empty for the application menu
  std::vector<Menu> menus;
  bool operator==(const MenuBarRequest&) const = default;
};

// Posted at TRAYEND and TRAYREMOVE.
struct TrayRequest {
  static constexpr bool on_reader = false;  // the tray icon lives on the UI thread
  std::string title;    // tooltip fallback
  std::string icon;     // image file path, "emoji:" + text, or empty
  bool flag = true;     // parsed, no effect on Windows; false only for "0"
  std::string tooltip;
  bool left_click_reports = false;  // a left click reports TRAYCLICK instead of opening the menu
  std::vector<MenuItem> items;
  bool remove = false;  // take the icon away (TRAYREMOVE)
  bool operator==(const TrayRequest&) const = default;
};

// Posted at CTXEND (set, with the block's items) and CTXCLEAR (not set, no items).
struct ContextMenuRequest {
  static constexpr bool on_reader = false;
  bool set = false;
  std::vector<MenuItem> items;
  bool operator==(const ContextMenuRequest&) const = default;
};

}  // namespace mirelo
