/*
 * Exercises the menu model without creating a native menu: the text an item shows, which menus
 * reach the bar, changes to items by id, and the pool of command ids. Menus are plain nested
 * values, so updates are checked by reading the same vector afterwards. CommandIds keeps state
 * between calls, and a caller must give an id back before it can be handed out again.
 */
#include "menus/menu_logic.h"

#include <gtest/gtest.h>

#include <set>

namespace mirelo {
namespace {

// Leaves the other fields at their defaults, so each test sets only what it depends on.
MenuItem item(std::string id, std::string label, std::string accelerator = {}) {
  MenuItem i;
  i.id = std::move(id);
  i.label = std::move(label);
  i.accelerator = std::move(accelerator);
  return i;
}

// Ctrl appears even when the accelerator does not name it, as "F5" shows. The first character of
// the key is upper-cased and the rest left alone, so "k+x" becomes "K+x". An empty label falls
// back to the id.
TEST(MenuItemText, LabelOrIdWithTheShortcutAlwaysShownWithCtrl) {
  const struct {
    MenuItem item;
    const char* text;
  } cases[] = {
      {item("open", "Open", "cmd+o"), "Open\tCtrl+O"},
      {item("x", "X", "cmd+S"), "X\tCtrl+Shift+S"},
      {item("y", "Y", "F5"), "Y\tCtrl+F5"},
      {item("q", "", "alt+shift+q"), "q\tCtrl+Alt+Shift+Q"},
      {item("k", "K", "ctrl+k+x"), "K\tCtrl+K+x"},
      {item("quit", "Quit"), "Quit"},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_item_text(c.item), c.text) << c.item.accelerator;
}

// The app menu is left out. An edit menu without items does not use up the single edit place, so
// the next one with items takes it and is shown as "Edit" whatever its own label; later edit menus
// are dropped.
TEST(BarMenus, OrdinaryMenusAndTheFirstEditMenuWithItemsOnly) {
  Menu file{"File", {item("open", "Open")}, ""};
  Menu app{"App", {item("about", "About")}, "app"};
  Menu empty_edit{"E0", {}, "edit"};
  Menu edit{"Whatever", {MenuItem{}}, "edit"};
  Menu second_edit{"E2", {MenuItem{}}, "edit"};
  const auto shown = bar_menus({file, app, empty_edit, edit, second_edit});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].label, "File");
  EXPECT_EQ(shown[1].label, "Edit");
  EXPECT_EQ(shown[1].items, edit.items);
  EXPECT_EQ(expand_role("standard"),
            (std::vector<std::string>{"undo", "redo", "", "cut", "copy", "paste", "selectAll"}));
  EXPECT_TRUE(expand_role("selectall").empty());  // role names are case-sensitive
  EXPECT_EQ(std::string(find_edit_role("selectAll")->label), "Select All");
}

TEST(UpdateMenus, EveryItemWithTheIdAtAnyDepthTakesTheGivenFieldsOnly) {
  MenuItem sub = item("more", "More");
  sub.children = {item("open", "Open deep", "cmd+o"), item("other", "Other")};
  std::vector<Menu> menus = {{"File", {item("open", "Open", "cmd+o"), sub}, ""}, {"Two", {item("open", "O2")}, ""}};
  // The count is of items, not menus: one at the top of File, one inside its submenu and one in
  // the second menu.
  EXPECT_EQ(update_menus(menus, "open", "Open file", "", ""), 3);
  EXPECT_EQ(menus[0].items[0].label, "Open file");
  EXPECT_EQ(menus[0].items[1].children[0].label, "Open file");
  EXPECT_EQ(menus[0].items[0].accelerator, "cmd+o");  // the shortcut stays with the item
  EXPECT_EQ(menus[0].items[1].children[1].label, "Other");

  // An empty label leaves the old one in place. The last argument says whether the item is
  // enabled, so "0" sets disabled.
  EXPECT_EQ(update_menus(menus, "open", "", "1", "0"), 3);
  EXPECT_TRUE(menus[1].items[0].checked);
  EXPECT_TRUE(menus[1].items[0].disabled);
  EXPECT_EQ(menus[1].items[0].label, "Open file");
  EXPECT_EQ(update_menus(menus, "open", "", "yes", "1"), 3);  // only "1" is true
  EXPECT_FALSE(menus[0].items[0].checked);
  EXPECT_FALSE(menus[0].items[0].disabled);
  EXPECT_EQ(update_menus(menus, "nosuch", "X", "1", "1"), 0);
}

// The 700 rounds take 70000 ids, while 1000 to 65535 holds 64536 values, so the pool has to reuse
// returned ids. Returning the old set before taking the new one keeps at most 100 live.
TEST(CommandIds, StayWithinTheLowWordAndAreReusedSoALiveIdIsNeverTwoCommands) {
  CommandIds ids;
  std::set<uint32_t> live;
  // 700 rebuilds of a 100-item menu: more ids than the range holds.
  for (int rebuild = 0; rebuild < 700; ++rebuild) {
    for (uint32_t id : live) ids.give_back(id);
    live.clear();
    for (int i = 0; i < 100; ++i) {
      const uint32_t id = ids.take();
      ASSERT_GE(id, 1000u);
      ASSERT_LE(id, 0xFFFFu);
      ASSERT_TRUE(live.insert(id).second) << "id " << id << " handed out twice";
    }
  }
  EXPECT_EQ(ids.live(), 100u);
  // A full range gives 0, and a freed id comes back; an id given back twice counts once.
  CommandIds full;
  for (uint32_t i = CommandIds::kFirst; i <= CommandIds::kLast; ++i) ASSERT_NE(full.take(), 0u);
  EXPECT_EQ(full.take(), 0u);
  full.give_back(4242);
  full.give_back(4242);
  EXPECT_EQ(full.take(), 4242u);
  // If the second give_back had been stored, this would return 4242 again and two live commands
  // would share one id.
  EXPECT_EQ(full.take(), 0u);
}

}  // namespace
}  // namespace mirelo
