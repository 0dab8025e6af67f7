/*
 * Runs tables of shortcut text through two parsers of different strictness. parse_accelerator
 * accepts each text here and returns a key text with two flags, while combo_to_keys returns
 * virtual-key codes with a modifier mask, or nothing when the text does not name exactly one key.
 * The character lookup set by set_char_key_lookup is shared state, so it has to be installed
 * before the combos that need it and removed afterwards.
 */
#include "menus/key_names.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

// Ctrl, cmd, meta and super leave no mark in the result; the two flags are alt and shift. In
// "ctrl+k+x" the modifiers stop at k, so the whole rest, "k+x", is the key. The capital in "cmd+S"
// sets shift, but the non-ASCII É does not.
TEST(ParseAccelerator, ModifiersUpToTheFirstOtherTokenAndAnUpperCaseLetterImpliesShift) {
  const struct {
    const char* text;
    Accelerator expected;
  } cases[] = {
      {"cmd+shift+s", {"s", false, true}},
      {"cmd+S", {"S", false, true}},
      {"ctrl+alt+1", {"1", true, false}},
      {"F5", {"F5", false, false}},
      {"ctrl+k+x", {"k+x", false, false}},
      {"+", {"+", false, false}},
      {"ctrl++", {"+", false, false}},
      {"Option+Meta+q", {"q", true, false}},
      {"super+command+p", {"p", false, false}},
      {"", {"", false, false}},
      {"shift+", {"", false, true}},
      {"ctrl+É", {"É", false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_accelerator(c.text), c.expected) << c.text;
}

// 0x133 has a bit set above the low byte, so the expected key 0x33 proves that the upper part is
// cut off; -1 means no key types the character.
int fake_layout(char32_t c) { return c == U'#' ? 0x133 : c == U'ß' ? 0xDB : -1; }

// The mask adds 1 for alt, 2 for ctrl, 4 for shift and 8 for the Windows key, so ctrl+shift gives
// 6. Function keys count up from 112, which makes F24 112 + 23 = 135.
TEST(KeyCombos, GrammarNamesAndVirtualKeys) {
  set_char_key_lookup(&fake_layout);
  struct Case {
    const char* text;
    bool ok;
    std::vector<uint16_t> modifiers;
    unsigned mask;
    uint16_t key;
  };
  const Case cases[] = {
      {"ctrl+shift+k", true, {17, 16}, 6, 0x4B},
      {"cmd+,", true, {17}, 2, 188},
      {"alt+f4", true, {18}, 1, 115},
      {"win+d", true, {91}, 8, 0x44},
      {"Command+Option+Shift+Super+F24", true, {17, 18, 16, 91}, 15, 135},
      {"control+delete", true, {17}, 2, 8},
      {"forwarddelete", true, {}, 0, 46},
      {"meta+esc", true, {17}, 2, 27},
      {"pgdn", true, {}, 0, 34},
      {"ctrl+backtick", true, {17}, 2, 192},
      {"ctrl+#", true, {17}, 2, 0x33},  // the layout's code, low byte only
      {"ctrl+ß", true, {17}, 2, 0xDB},
      {"ctrl+f25", false, {}, 0, 0},
      {"ctrl+f0", false, {}, 0, 0},
      {"ctrl+§", false, {}, 0, 0},  // the layout has no key for it
      {"ctrl+nosuchkey", false, {}, 0, 0},
      {"ctrl+", false, {}, 0, 0},
      {"ctrl++k", false, {}, 0, 0},
      {"k+j", false, {}, 0, 0},
      {"+", false, {}, 0, 0},
      {"", false, {}, 0, 0},
      {"ctrl+shift", false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto keys = combo_to_keys(c.text);
    ASSERT_EQ(keys.has_value(), c.ok) << c.text;
    // A refused combo holds no value, so the comparisons below must not dereference it.
    if (!keys) continue;
    EXPECT_EQ(keys->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(keys->mask, c.mask) << c.text;
    EXPECT_EQ(keys->key, c.key) << c.text;
  }
  // The lookup outlives this test, and the next one expects "#" to be unknown.
  set_char_key_lookup(nullptr);
}

TEST(KeyCombos, InvalidCombinationsClearTheirKeyAndAliasesAreCanonical) {
  EXPECT_EQ(parse_key_combo("ctrl+shift+k"), (KeyCombo{false, true, false, true, false, "k", true}));
  EXPECT_EQ(parse_key_combo("k+j"), (KeyCombo{false, false, false, false, false, "", false}));
  // The ctrl flag survives a failed parse; the key is emptied and the last field, validity, is
  // false.
  EXPECT_EQ(parse_key_combo("ctrl++"), (KeyCombo{false, true, false, false, false, "", false}));
  EXPECT_EQ(parse_key_combo("CMD+Del").key, "backspace");
  for (auto [given, canonical] :
       std::initializer_list<std::pair<const char*, const char*>>{{"'", "quote"},
                                                                  {"equals", "equal"},
                                                                  {"\\", "backslash"},
                                                                  {"enter", "return"},
                                                                  {"esc", "escape"},
                                                                  {"pgup", "pageup"},
                                                                  {"a", "a"},
                                                                  {"forwarddelete", "forwarddelete"}})
    EXPECT_EQ(normalize_key_name(given), canonical) << given;
  // Without a layout lookup only the table's keys are known.
  EXPECT_FALSE(key_name_to_vk("#"));
  EXPECT_EQ(key_name_to_vk("Return"), 13);
  EXPECT_EQ(key_name_to_vk("F1"), 112);
}

}  // namespace
}  // namespace mirelo
