/*
 * Tests the plain decisions behind a window's frame: which caption buttons a text asks for, which
 * backdrop a vibrancy word selects, how a transparency trace line reads, and how a screen point is
 * packed into 32 bits.
 */
#include "windows/window_chrome.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

// Windows draws minimize and maximize only beside a system menu, so asking for either turns on
// close as well. Button words are found anywhere in the text, with any separator shown here.
TEST(WindowChrome, ControlTextsChooseTheButtonsAndTheCloseButtonComesWithAnyOther) {
  const struct {
    const char* text;
    WindowControls expected;  // system menu (close), minimize, maximize
  } cases[] = {
      {"all", {true, true, true}},
      {"none", {false, false, false}},
      {"close", {true, false, false}},
      {"minimize", {true, true, false}},
      {"maximize,close", {true, false, true}},
      {"maximize", {true, false, true}},
      {"close minimize maximize", {true, true, true}},
      {"All", {false, false, false}},  // the whole-word forms are exact
      {"nothing", {false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(window_controls(c.text), c.expected) << c.text;
}

// Unknown words fall back to the main backdrop, and matching is case-sensitive: "Menu" is not
// "menu".
TEST(WindowChrome, VibrancyWordsChooseTheBackdrop) {
  const struct {
    const char* word;
    int backdrop;
  } cases[] = {
      {"none", kBackdropNone},         {"hud", kBackdropTransient}, {"popover", kBackdropTransient},
      {"menu", kBackdropTransient},    {"sidebar", kBackdropMain},  {"Menu", kBackdropMain},
      {"under-window", kBackdropMain},
  };
  for (const auto& c : cases) EXPECT_EQ(backdrop_for_vibrancy(c.word), c.backdrop) << c.word;
}

// The failure code 0x80004005 prints as -2147467259, and "yes" is echoed without being
// interpreted.
TEST(WindowChrome, TransparencyTraceCarriesTheFieldAsSentAndTheResultSigned) {
  EXPECT_EQ(chrome_transparency_trace("w1", "1", false, -2147467259),
            "chrome 'w1' transparent=1 ctrl=0 setbg=-2147467259");
  EXPECT_EQ(chrome_transparency_trace("main", "yes", true, 0), "chrome 'main' transparent=yes ctrl=1 setbg=0");
}

// x fills the low 16 bits and y the high 16. Unless x is masked, the sign bits of -1 would fill
// the upper half and y would read as -1 instead of 0.
TEST(WindowChrome, ScreenPointsLeftOfAndAboveThePrimaryScreenPackWithoutSpilling) {
  const struct {
    int x, y;
    uint32_t packed;
  } cases[] = {
      {0, 0, 0x00000000u},    {100, 40, 0x00280064u},    {-1, 0, 0x0000FFFFu},       {0, -1, 0xFFFF0000u},
      {-5, -10, 0xFFF6FFFBu}, {-1920, 300, 0x012CF880u}, {2560, -1080, 0xFBC80A00u},
  };
  for (const auto& c : cases) {
    const uint32_t packed = pack_screen_point(c.x, c.y);
    EXPECT_EQ(packed, c.packed) << c.x << "," << c.y;
    // What the receiving window reads back (GET_X_LPARAM, GET_Y_LPARAM).
    EXPECT_EQ(static_cast<int16_t>(packed & 0xFFFF), c.x);
    // The signed cast restores negatives: 0xFBC8 is 64456, which reads back as -1080.
    EXPECT_EQ(static_cast<int16_t>(packed >> 16), c.y);
  }
}

}  // namespace
}  // namespace mirelo
