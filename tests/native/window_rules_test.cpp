// The decisions behind secondary windows, window operations and state
// reports, without Windows: the id rule, the WINOP table, placement maths, the
// WINSTATE text and its repeats, the move loop and the fullscreen round trip.
#include "windows/window_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirelo {
namespace {

TEST(WindowIds, OnlyWireSafeIdsOfOneTo64CharactersAreAccepted) {
  const struct {
    std::string id;
    bool ok;
  } cases[] = {
      {"w1", true},
      {"Side-panel_2.v", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"a b", false},  // splits the WINCLOSED line's words
      {"w:1", false},  // a colon would forge another window's call id
      {"w'1", false},  // ends the prelude's literal
      {"w\"1", false},
      {"w\\1", false},
      {"w\t1", false},
      {"w\xc3\xa9", false},  // non-ASCII letters too
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_window_id(c.id), c.ok) << c.id;
}

TEST(WindowIds, ThePreludeGetsTheIdAsAJsonStringAndTheFramelessFlag) {
  const std::string script = secondary_prelude_script("w1", true);
  EXPECT_EQ(script.substr(0, 9), "// Bridge");
  EXPECT_NE(script.find("window.__mireloResolve"), std::string::npos);
  const std::string tail = "})\n(\"w1\", true);";
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  // Even an id the registry would refuse cannot end the literal early.
  const std::string hostile = secondary_prelude_script("x\");alert(1);//", false);
  EXPECT_NE(hostile.find("(\"x\\\");alert(1);//\", false);"), std::string::npos) << hostile;
}

TEST(WindowOps, TheTableIsTriedInOrderAndMainOnlyOpsMatchNothingElsewhere) {
  const struct {
    const char* op;
    bool main;
    WinOpKind kind;
    const char* rest;
    bool on;
  } cases[] = {
      {"hide", true, WinOpKind::hide, "", false},
      {"hidewin", false, WinOpKind::hide, "", false},
      {"hide ", true, WinOpKind::none, "", false},  // exact words are exact
      {"show", false, WinOpKind::show, "", false},
      {"show 0", true, WinOpKind::show, " 0", false},
      {"showanything", true, WinOpKind::show, "anything", false},
      {"center", true, WinOpKind::center, "", false},
      {"zoom", false, WinOpKind::zoom, "", false},
      {"zoomfactor 1.5", false, WinOpKind::zoomfactor, "1.5", false},
      {"minsize 400x300", false, WinOpKind::minsize, "400x300", false},
      {"fullscreen", true, WinOpKind::fullscreen_toggle, "", false},
      {"fullscreen 1", true, WinOpKind::fullscreen_set, "1", true},
      {"fullscreen 01", true, WinOpKind::fullscreen_set, "01", false},
      {"fullscreenx", false, WinOpKind::fullscreen_other, "x", false},
      {"ontop 1", false, WinOpKind::ontop, "1", true},
      {"ontop 1 ", false, WinOpKind::ontop, "1 ", false},  // "1" counts only when exact
      {"ontop true", false, WinOpKind::ontop, "true", false},
      {"resizable 0", false, WinOpKind::resizable, "0", false},
      {"clickthrough 1", true, WinOpKind::clickthrough, "1", true},
      {"clickthrough 1", false, WinOpKind::none, "", false},
      {"hideonclose 1", false, WinOpKind::none, "", false},
      {"presence 0", false, WinOpKind::none, "", false},
      {"presence 1", true, WinOpKind::presence, "1", true},
      {"level floating", false, WinOpKind::level, "floating", false},
      {"pos 10 20", false, WinOpKind::pos, "10 20", false},
      {"spos 1 10 20 px", false, WinOpKind::spos, "1 10 20 px", false},
      {"pxsize 100 100", false, WinOpKind::pxsize, "100 100", false},
      {"fsscreen 1", false, WinOpKind::fsscreen, "1", true},
      {"onscreen", false, WinOpKind::onscreen, "", false},
      {"rescue 1", false, WinOpKind::rescue, "1", true},
      {"geom 1", false, WinOpKind::none, "", false},  // taken before the table
      {"Hide", true, WinOpKind::none, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + (c.main ? " (main)" : " (secondary)"));
    const WinOpMatch match = match_window_op(c.op, c.main);
    EXPECT_EQ(match.kind, c.kind);
    if (c.kind == WinOpKind::none) continue;
    EXPECT_EQ(match.rest, c.rest);
    EXPECT_EQ(match.on, c.on);
  }
}

TEST(WindowOps, NumbersOfOperationsMustAllBeThereAndFinite) {
  EXPECT_EQ(parse_two_ints("10 -20"), std::make_pair(10, -20));
  EXPECT_FALSE(parse_two_ints("10"));
  EXPECT_FALSE(parse_two_ints("x 10"));
  EXPECT_EQ(parse_int_by_int("400x300"), std::make_pair(400, 300));
  EXPECT_FALSE(parse_int_by_int("400 300"));
  EXPECT_FALSE(parse_int_by_int("400x"));

  auto spos = parse_screen_position("1 10.5 20 px");
  ASSERT_TRUE(spos);
  EXPECT_EQ(spos->screen, 1);
  EXPECT_DOUBLE_EQ(spos->x, 10.5);
  EXPECT_EQ(spos->units, "px");
  spos = parse_screen_position("0 1 2 pixels");
  ASSERT_TRUE(spos);
  EXPECT_EQ(spos->units, "pix");  // at most three letters
  EXPECT_EQ(parse_screen_position("0 1 2")->units, "pt");
  EXPECT_FALSE(parse_screen_position("1 10"));
  EXPECT_FALSE(parse_screen_position("1 nan 10"));
  EXPECT_FALSE(parse_screen_position("1 10 inf"));
}

// "spos" rounds the screen's pixel origin plus the offset: on a screen left of
// or above the primary a half goes away from zero from the sum's side.
TEST(WindowOps, AScreenPositionRoundsTheSumNotTheOffset) {
  Screen left_of_primary;
  left_of_primary.bounds = {-1920, -540, 0, 540};
  Screen scaled;
  scaled.bounds = {10, 20, 3850, 2180};
  scaled.scale = 2.0;
  const struct {
    const Screen* screen;
    double x, y;
    bool pixels;
    PixelPoint expected;
  } rows[] = {
      {&left_of_primary, 10.5, 0.5, true, {-1910, -540}},  // -1909.5, -539.5
      {&left_of_primary, 10, 20, false, {-1910, -520}},
      {&scaled, -0.25, 0.25, false, {10, 21}},  // 9.5, 20.5
      {&scaled, 10, 20, false, {30, 60}},
      {&scaled, 10, 20, true, {20, 40}},
      {&scaled, 1e300, -1e300, true, {1000010, -999980}},  // held to the coordinate range
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << " " << row.y << (row.pixels ? " px" : " pt"));
    const PixelPoint point = screen_position_point(*row.screen, row.x, row.y, row.pixels);
    EXPECT_EQ(point.x, row.expected.x);
    EXPECT_EQ(point.y, row.expected.y);
  }
}

TEST(WindowOps, HugeAndNonFiniteNumbersNeverReachAnIntegerConversion) {
  EXPECT_FALSE(finite_coordinate(std::nan("")));
  EXPECT_FALSE(finite_coordinate(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(*finite_coordinate(1e300), 1e6);
  EXPECT_EQ(*finite_coordinate(-1e300), -1e6);
  EXPECT_EQ(scaled_pixels(1e300, 2.0), 2000000);
  EXPECT_EQ(scaled_pixels(-1e300, 1.5), -1500000);
  EXPECT_EQ(scaled_pixels(std::nan(""), 1.5), 0);
  EXPECT_EQ(scaled_pixels(800, 1.5), 1200);
  EXPECT_EQ(scaled_pixels(401, 1.25), 501);  // 501.25
  EXPECT_EQ(scaled_pixels(2147483647, 1.0), 1000000);
}

TEST(WindowPlacement, APositionedWindowKeeps60PixelsReachable) {
  const Area screen{0, 0, 1920, 1080};
  const struct {
    Corner in;
    int32_t width;
    Corner out;
  } cases[] = {
      {{100, 100}, 600, {100, 100}},   {{-5000, 0}, 600, {-540, 0}},  // 60 pixels visible at the left edge
      {{-541, 0}, 600, {-540, 0}},                                    // x + W = 59: just hidden
      {{-540, 0}, 600, {-540, 0}},                                    // x + W = 60: stays
      {{1861, 10}, 600, {1860, 10}},                                  // at g + m - 59 it comes back
      {{1860, 10}, 600, {1860, 10}},   {{100, -300}, 600, {100, 0}},  // never above the top
      {{100, 1021}, 600, {100, 1020}}, {{2147483000, 2147483000}, 600, {1860, 1020}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keep_reachable(c.in, c.width, screen), c.out) << c.in.x << "," << c.in.y;
  }
  // A virtual screen that starts left of zero (a screen on the left).
  EXPECT_EQ(keep_reachable({-9000, 50}, 400, Area{-1280, 0, 3200, 1080}), (Corner{-1620, 50}));
}

TEST(WindowPlacement, CentringTruncatesAndTheFitShrinksToTheWorkArea) {
  EXPECT_EQ(centred_corner({0, 0, 1920, 1040}, 801, 601), (Corner{559, 219}));
  EXPECT_EQ(centred_corner({1920, 0, 1280, 1024}, 1500, 500), (Corner{1810, 262}));  // sticks out
  EXPECT_EQ(centred_corner({0, 0, 100, 100}, 103, 103), (Corner{-1, -1}));           // toward zero
  EXPECT_EQ(centred_fit({1920, 40, 1280, 984}, 1500, 500), (Placement{1920, 282, 1280, 500}));
  EXPECT_EQ(clamp_into({0, 0, 1920, 1040}, {1900, -50}, 400, 300), (Corner{1520, 0}));
  EXPECT_EQ(clamp_into({0, 0, 1920, 1040}, {500, 500}, 3000, 2000), (Corner{0, 0}));  // too large: top-left
}

TEST(WindowStateReports, TheJsonIsExactAndOnlyChangesAreSent) {
  WindowState state;
  state.maximized = true;
  state.focused = true;
  EXPECT_EQ(window_state_json(state),
            R"({"fullscreen":false,"maximized":true,"minimized":false,"focused":true,"screenId":0})");
  state = WindowState{true, false, true, false, -1};
  EXPECT_EQ(window_state_json(state),
            R"({"fullscreen":true,"maximized":false,"minimized":true,"focused":false,"screenId":-1})");

  WindowStateMemory memory;
  const std::string a = window_state_json({}), b = window_state_json(WindowState{false, false, false, false, 1});
  EXPECT_TRUE(memory.changed("w1", a));  // the first report always goes out
  EXPECT_FALSE(memory.changed("w1", a));
  EXPECT_TRUE(memory.changed("main", a));  // per window
  EXPECT_TRUE(memory.changed("w1", b));
  EXPECT_TRUE(memory.changed("w1", a));
  memory.forget("w1");  // a reopened window reports afresh
  EXPECT_TRUE(memory.changed("w1", a));
  EXPECT_FALSE(memory.changed("main", a));
}

TEST(WindowStateReports, InsideAMoveLoopOnlyTheEndReportsGeometry) {
  int a = 0, b = 0;
  SizeMoveTracker tracker;
  auto reaction = tracker.on_message(&a, SizeMoveMessage::move);
  EXPECT_TRUE(reaction.report_state);
  EXPECT_TRUE(reaction.report_geometry);
  EXPECT_FALSE(tracker.is_moving(&a));

  tracker.on_message(&a, SizeMoveMessage::enter);
  EXPECT_TRUE(tracker.is_moving(&a));
  EXPECT_FALSE(tracker.is_moving(&b));  // other windows still report
  EXPECT_FALSE(tracker.is_moving(nullptr));
  reaction = tracker.on_message(&a, SizeMoveMessage::exit);
  EXPECT_FALSE(reaction.report_state);
  EXPECT_TRUE(reaction.report_geometry);
  EXPECT_FALSE(tracker.is_moving(&a));

  // A window destroyed inside its loop leaves no handle behind that a new
  // window given the same handle would inherit.
  tracker.on_message(&b, SizeMoveMessage::enter);
  tracker.forget(&a);
  EXPECT_TRUE(tracker.is_moving(&b));
  tracker.forget(&b);
  EXPECT_FALSE(tracker.is_moving(&b));
}

TEST(WindowFullscreen, LeavingRestoresOnlyWhatFullscreenTookAway) {
  constexpr uint32_t caption = 0x00C00000, thickframe = 0x00040000, popup = 0x80000000, maximizebox = 0x00010000,
                     visible = 0x10000000;
  const uint32_t taken = caption | thickframe;
  const uint32_t saved = caption | thickframe | maximizebox | visible;
  const uint32_t fullscreen = (saved & ~taken) | popup;
  // Nothing changed meanwhile: back to the saved style.
  EXPECT_EQ(style_after_fullscreen(saved, fullscreen, taken, popup), saved);
  // Made not resizable while fullscreen (the saved thick frame goes with it):
  // the maximize box stays off.
  const uint32_t saved_not_resizable = saved & ~thickframe;
  EXPECT_EQ(style_after_fullscreen(saved_not_resizable, fullscreen & ~maximizebox, taken, popup), caption | visible);
  // A window that was a popup before keeps the popup bit.
  EXPECT_EQ(style_after_fullscreen(popup | visible, popup | visible, taken, popup), popup | visible);
}

}  // namespace
}  // namespace mirelo
