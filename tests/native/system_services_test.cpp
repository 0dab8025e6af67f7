/*
 * Checks the pure helpers behind a few system services, where request text or a number becomes a
 * flag word, a login command, badge glyphs or a progress count. Each helper is called directly
 * with plain values, so these tests need no window, registry or taskbar. Where a helper can refuse
 * its input it returns nullopt, which the tests keep apart from a valid zero or empty result.
 */
#include "services/system_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirelo {
namespace {

// 0x80000000 alone clears earlier requests (ES_CONTINUOUS), 0x1 keeps the system awake and 0x2 the
// display. Both words match exactly: "on\t1x" loses only the display bit, while "ON" and "on "
// count as off.
TEST(PowerFlags, OnlyOnKeepsAwakeAndOnlyDisplay1KeepsTheDisplay) {
  struct Case {
    const char* rest;
    uint32_t flags;
  } cases[] = {
      {"on\t1", 0x80000003u},  {"on", 0x80000001u}, {"on\t0", 0x80000001u}, {"on\t1x", 0x80000001u},
      {"off\t1", 0x80000000u}, {"", 0x80000000u},   {"ON\t1", 0x80000000u}, {"on \t1", 0x80000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(execution_state_for(c.rest), c.flags) << c.rest;
}

TEST(LoginValue, QuotedPathAndTheCasesThatWriteNothing) {
  EXPECT_EQ(login_run_value("C:\\Program Files\\App\\app.exe"), "\"C:\\Program Files\\App\\app.exe\"");
  // A quote inside would end the path early and make the rest arguments.
  EXPECT_EQ(login_run_value("C:\\x\" --evil \"y.exe"), std::nullopt);
  EXPECT_EQ(login_value_name("My App"), "mirelo-My App");

  // Only the last path component decides, whatever its case and with either slash, so a folder
  // named mrl.exe does no harm. An empty path is refused as well.
  struct Case {
    const char* exe;
    bool unsupported;
  } cases[] = {
      {"", true},
      {"mrl.exe", true},
      {"C:\\dev\\MRL.EXE", true},
      {"/opt/bin/Mrl.exe", true},
      {"C:\\a\\app.exe", false},
      {"C:\\mrl.exe\\x.exe", false},
      {"mrl.exe.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(login_exe_unsupported(c.exe), c.unsupported) << c.exe;
}

TEST(BadgeGlyphs, OneLargeTwoSmallerMoreABullet) {
  // Negative heights ask GDI for character height instead of cell height. Two units get half the
  // badge size: 16 gives -8 and 20 gives -10.
  struct Case {
    std::u16string text;
    int size;
    std::u16string drawn;
    int height;
  } cases[] = {
      {u"7", 16, u"7", -11},
      {u"42", 16, u"42", -8},
      {u"123", 16, u"\u2022", -11},
      {u"7", 20, u"7", -14},
      {u"42", 20, u"42", -10},
      // A surrogate pair counts as two units, as Windows counts it.
      {u"\U0001F600", 16, u"\U0001F600", -8},
  };
  for (const auto& c : cases) {
    const BadgeGlyphs g = badge_glyphs(c.text, c.size);
    EXPECT_EQ(g.text, c.drawn);
    EXPECT_EQ(g.font_height, c.height);
  }
}

// The scale is thousandths, so 0.5 gives 500. Range and NaN have to be settled before the cast,
// because converting NaN or infinity to an integer is undefined in C++.
TEST(ProgressCompleted, ClampsAndNeverConvertsANonNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(progress_completed(0.5), 500u);
  EXPECT_EQ(progress_completed(0), 0u);
  EXPECT_EQ(progress_completed(1.5), 1000u);
  EXPECT_EQ(progress_completed(inf), 1000u);
  EXPECT_EQ(progress_completed(-1), std::nullopt);
  EXPECT_EQ(progress_completed(-inf), std::nullopt);
  EXPECT_EQ(progress_completed(std::nan("")), std::nullopt);
}

}  // namespace
}  // namespace mirelo
