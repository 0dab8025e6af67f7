#pragma once
// What menus mean, apart from Windows: the text of an entry with its shortcut,
// the edit roles, which menus of a block a menu bar shows, updates of the
// model in place, and the command ids that name the entries.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "menus/key_names.h"
#include "wire/menu_model.h"

namespace mirelo {

struct EditRole {
  const char* name;
  const char* label;
  const char* accelerator;
};
// The edit role named exactly (case-sensitive), or null.
const EditRole* find_edit_role(std::string_view name);
// "standard" expands to undo, redo, a separator (empty name), cut, copy,
// paste, selectAll; a known role to itself; anything else to nothing.
std::vector<std::string> expand_role(std::string_view role);

// "\tCtrl+Alt+Shift+K" for a parsed accelerator; empty without a key. Every
// accelerator is shown with Ctrl, as the key handling matches it.
std::string shortcut_text(const Accelerator& accelerator);
// The shown text of an ordinary item: its label (or id) and its shortcut.
std::string menu_item_text(const MenuItem& item);
std::string menu_item_text(const std::string& label, const Accelerator& accelerator);

// The menus a bar shows, in order: ordinary menus, and the first edit-role
// menu that has items, labelled "Edit"; other role menus are left out.
std::vector<Menu> bar_menus(const std::vector<Menu>& menus);

// A MENUUPD on a model: every item with that id, at any depth, takes the
// label when non-empty, checked = (checked == "1") when checked is
// non-empty, disabled = (enabled != "1") when enabled is non-empty.
// Returns how many items matched.
int update_menu_items(std::vector<MenuItem>& items, const std::string& id, const std::string& label,
                      const std::string& checked, const std::string& enabled);
int update_menus(std::vector<Menu>& menus, const std::string& id, const std::string& label, const std::string& checked,
                 const std::string& enabled);

// Command ids within 1000..0xFFFF, as the low word of WM_COMMAND's wParam
// carries them: they count up and, once the range is used, freed ids are
// taken again, so a live id always names exactly one command.
class CommandIds {
 public:
  static constexpr uint32_t kFirst = 1000, kLast = 0xFFFF;
  // 0 when every id of the range is live.
  uint32_t take();
  void give_back(uint32_t id);
  size_t live() const { return live_; }

 private:
  uint32_t next_ = kFirst;
  std::set<uint32_t> freed_;
  size_t live_ = 0;
};

}  // namespace mirelo
