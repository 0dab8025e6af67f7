/*
 * Works on the menu model and on command numbers without calling Windows. One table of edit roles
 * serves both lookup and expansion, labels are joined with shortcut text, and updates walk the
 * item tree recursively. The id allocator alone keeps state between calls.
 */
#include "menus/menu_logic.h"

namespace mirelo {
namespace {

constexpr EditRole kEditRoles[] = {
    {"undo", "Undo", "Ctrl+Z"}, {"redo", "Redo", "Ctrl+Y"},   {"cut", "Cut", "Ctrl+X"},
    {"copy", "Copy", "Ctrl+C"}, {"paste", "Paste", "Ctrl+V"}, {"selectAll", "Select All", "Ctrl+A"},
};

}  // namespace

const EditRole* find_edit_role(std::string_view name) {
  for (const EditRole& role : kEditRoles)
    if (name == role.name) return &role;
  return nullptr;
}

std::vector<std::string> expand_role(std::string_view role) {
  if (role == "standard") return {"undo", "redo", "", "cut", "copy", "paste", "selectAll"};
  if (find_edit_role(role)) return {std::string(role)};
  return {};
}

std::string shortcut_text(const Accelerator& accelerator) {
  if (accelerator.key.empty()) return {};
  std::string text = "\tCtrl+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.shift) text += "Shift+";
  std::string key = accelerator.key;
  // Only a first letter a to z is raised, on a copy: "k" shows as "Ctrl+K".
  if (key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return text + key;
}

std::string menu_item_text(const std::string& label, const Accelerator& accelerator) {
  return label + shortcut_text(accelerator);
}

std::string menu_item_text(const MenuItem& item) {
  return menu_item_text(item.label.empty() ? item.id : item.label, parse_accelerator(item.accelerator));
}

std::vector<Menu> bar_menus(const std::vector<Menu>& menus) {
  std::vector<Menu> shown;
  bool edit_shown = false;
  for (const Menu& menu : menus) {
    if (menu.role.empty()) {
      shown.push_back(menu);
    } else if (menu.role == "edit" && !edit_shown && !menu.items.empty()) {
      edit_shown = true;
      shown.push_back(menu);
      // Changes the copy in the result, not the caller's menu.
      shown.back().label = "Edit";
    }
  }
  return shown;
}

int update_menu_items(std::vector<MenuItem>& items, const std::string& id, const std::string& label,
                      const std::string& checked, const std::string& enabled) {
  int matched = 0;
  for (MenuItem& item : items) {
    if (item.id == id) {
      ++matched;
      if (!label.empty()) item.label = label;
      if (!checked.empty()) item.checked = checked == "1";
      if (!enabled.empty()) item.disabled = enabled != "1";
    }
    // Children are searched below a matching item too, so a parent and child sharing an id count
    // as 2.
    matched += update_menu_items(item.children, id, label, checked, enabled);
  }
  return matched;
}

int update_menus(std::vector<Menu>& menus, const std::string& id, const std::string& label, const std::string& checked,
                 const std::string& enabled) {
  int matched = 0;
  for (Menu& menu : menus) matched += update_menu_items(menu.items, id, label, checked, enabled);
  return matched;
}

uint32_t CommandIds::take() {
  uint32_t id = 0;
  // Fresh numbers come first: a freed 1000 is not reused until 65535 has been handed out. After
  // that the smallest freed id is taken.
  if (next_ <= kLast) {
    id = next_++;
  } else if (!freed_.empty()) {
    id = *freed_.begin();
    freed_.erase(freed_.begin());
  } else {
    return 0;
  }
  ++live_;
  return id;
}

void CommandIds::give_back(uint32_t id) {
  // Ignores ids outside the range, not yet handed out or already freed, so giving one back twice
  // lowers live_ only once.
  if (id < kFirst || id >= next_ || !freed_.insert(id).second) return;
  --live_;
}

}  // namespace mirelo
