/*
 * Checks how named key combinations are registered with the system and how a combination becomes
 * key presses and releases. HotkeyTable reaches the system through two callbacks; the fake behind
 * them records the calls and can refuse chosen keys, so the tests compare exact call order without
 * touching real hotkeys. The fixture's map from id to name is shared with the table, which lets a
 * test see what is currently registered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/hotkey_table.h"
#include "menus/key_sequence.h"

namespace mirelo {
namespace {

// The system's side as a record of calls; refuses what `taken` names.
struct FakeSystem {
  struct Call {
    bool reg;
    int id;
    unsigned modifiers;
    uint16_t key;
    bool operator==(const Call&) const = default;
  };
  // Kept in call order; an unregister call is stored with modifiers and key 0.
  std::vector<Call> calls;
  std::vector<uint16_t> taken;
  // Both callbacks capture this, so the fake must outlive the HotkeySystem it returns. Systems
  // from repeated calls write to the same record.
  HotkeySystem system() {
    return {[this](int id, unsigned modifiers, uint16_t key) {
              // Recorded before the refusal check, so a refused registration appears in calls too.
              calls.push_back({true, id, modifiers, key});
              for (uint16_t t : taken)
                if (t == key) return false;
              return true;
            },
            [this](int id) {
              calls.push_back({false, id, 0, 0});
            }};
  }
};

class Hotkeys : public ::testing::Test {
 protected:
  HotkeyMap names;
  // Declared after names because members are constructed in order and the table is built on that
  // map.
  HotkeyTable table{names};
  FakeSystem fake;
};

TEST_F(Hotkeys, ARegistrationTakesTheNextIdWithoutRepeatAndANewOneForTheNameDropsTheOld) {
  // An empty string means success; a failure returns its message.
  EXPECT_EQ(table.replace("launch", "Ctrl+Alt+K", fake.system()), "");
  ASSERT_NE(names.find(1), nullptr);
  EXPECT_EQ(*names.find(1), "launch");
  EXPECT_EQ(table.replace("launch", "Ctrl+Alt+J", fake.system()), "");
  EXPECT_EQ(names.find(1), nullptr);
  ASSERT_NE(names.find(2), nullptr);
  EXPECT_EQ(*names.find(2), "launch");
  // Ctrl 2 | Alt 1 | no-repeat 0x4000.
  const std::vector<FakeSystem::Call> expected = {{true, 1, 0x4003, 'K'}, {false, 1, 0, 0}, {true, 2, 0x4003, 'J'}};
  // The order matters as well as the content: id 1 is released before id 2 is registered.
  EXPECT_EQ(fake.calls, expected);
}

TEST_F(Hotkeys, FailuresGiveTheirMessagesAndOnlyARefusalUsesUpAnId) {
  // The rows share one table, so the ids carry on. Ctrl+Alt+L is well formed and reaches the
  // system, which refuses it and uses up id 1; Shift+F9 then takes 2 and leaves 3. Ctrl+K+L fails
  // on its two keys before the system is asked.
  fake.taken = {'L'};
  const struct {
    const char* combination;
    const char* message;
    int next_id_after;
  } cases[] = {
      {"Ctrl+Alt", kHotkeyNeedsOneKey, 1},  {"Ctrl+K+L", kHotkeyNeedsOneKey, 1}, {"Ctrl++", kHotkeyNeedsOneKey, 1},
      {"Ctrl+Nope", kHotkeyNeedsOneKey, 1}, {"Ctrl+Alt+L", kHotkeyRefused, 2},   {"Shift+F9", "", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.replace("n", c.combination, fake.system()), c.message) << c.combination;
    EXPECT_EQ(table.next_id, c.next_id_after) << c.combination;
  }
  // The rows above compare with the constants themselves and would follow a change of wording, so
  // the text is pinned here.
  EXPECT_EQ(std::string(kHotkeyNeedsOneKey), "needs exactly one known key plus modifiers");
  EXPECT_EQ(std::string(kHotkeyRefused), "the system refused it (another app may hold it)");
}

TEST_F(Hotkeys, TheUnregisteringFormDropsOnlyThatNameAndOfAnUnknownNameDoesNothing) {
  ASSERT_EQ(table.replace("a", "Ctrl+A", fake.system()), "");
  ASSERT_EQ(table.replace("b", "Ctrl+B", fake.system()), "");
  // Comparing the call count shows that an unknown name does not even cause an unregister call.
  const size_t before = fake.calls.size();
  EXPECT_EQ(table.replace("ghost", "", fake.system()), "");
  EXPECT_EQ(fake.calls.size(), before);
  EXPECT_EQ(table.replace("a", "", fake.system()), "");
  EXPECT_EQ(names.find(1), nullptr);
  ASSERT_NE(names.find(2), nullptr);
  EXPECT_EQ(fake.calls.back(), (FakeSystem::Call{false, 1, 0, 0}));
  // Dropping a name does not give its id back: a and b took 1 and 2, so the next is still 3.
  EXPECT_EQ(table.next_id, 3);
}

TEST(HotkeyReplies, SuccessAndFailureBodies) {
  EXPECT_EQ(hotkey_reply_body(""), R"({"ok":true})");
  EXPECT_EQ(hotkey_reply_body(kHotkeyRefused),
            R"x({"ok":false,"error":"the system refused it (another app may hold it)"})x");
}

TEST(KeySequence, ModifiersPressInOrderAndReleaseInReverseAroundTheKey) {
  using K = KeyInput;
  // The flag in KeyInput is true for a release. In the first row 17 and 16 go down, T goes down
  // and up, then 16 and 17 come up, so the modifiers are held for the whole stroke.
  const struct {
    KeyStrokes keys;
    std::vector<KeyInput> expected;
  } cases[] = {
      {{{17, 16}, 6, 'T'}, {K{17, false}, K{16, false}, K{'T', false}, K{'T', true}, K{16, true}, K{17, true}}},
      {{{}, 0, 0x70}, {K{0x70, false}, K{0x70, true}}},
      {{{17, 18, 16, 91}, 15, 'Q'},
       {K{17, false}, K{18, false}, K{16, false}, K{91, false}, K{'Q', false}, K{'Q', true}, K{91, true}, K{16, true},
        K{18, true}, K{17, true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(key_sequence(c.keys), c.expected);
  // Command means Ctrl here: cmd+v types Ctrl+V.
  const auto paste = combo_to_keys("cmd+v");
  ASSERT_TRUE(paste);
  EXPECT_EQ(key_sequence(*paste), (std::vector<KeyInput>{K{17, false}, K{'V', false}, K{'V', true}, K{17, true}}));
}

}  // namespace
}  // namespace mirelo
