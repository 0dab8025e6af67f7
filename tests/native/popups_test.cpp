/*
 * Pins down how a request for a new window is asked about, decided and reported. A question is
 * kept under an id with a default and a timer, then settled by an answer or by that timer,
 * whichever comes first, and the result says whether the address is opened outside. Popup window
 * ids and client sizes are checked apart from that path.
 */
#include "events/popups.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace mirelo {
namespace {

// The question line joins its fields with tabs and escapes nothing here, so an empty URL shows as
// two tabs in a row. The report is JSON: "-" turns into null and quotes and line breaks are
// escaped.
TEST(PopupLines, QuestionTextsGoAsTheyAreAndTheReportQuotesWindowAndUrl) {
  EXPECT_EQ(popupq_line("p1", "-", "main", "https://a.test/x?y=1", "external"),
            "POPUPQ p1 -\tmain\thttps://a.test/x?y=1\texternal");
  EXPECT_EQ(popupq_line("p2", "popup3", "popup1", "", "window"), "POPUPQ p2 popup3\tpopup1\t\twindow");
  EXPECT_EQ(popup_line("-", "https://a.test/", "external"),
            R"(POPUP {"window":null,"url":"https://a.test/","action":"external"})");
  EXPECT_EQ(popup_line("popup1", "u\"\n", "window"), R"(POPUP {"window":"popup1","url":"u\"\n","action":"window"})");
}

// Words match exactly: "Deny" and "deny " are not "deny" and fall through. Without a new window,
// "allow" gives way to the default, and a default other than "deny", such as "whatever", counts as
// "external".
TEST(PopupAction, DecisionsSettleByWindowAndDefault) {
  struct Case {
    const char* new_window;
    const char* decision;
    const char* default_action;
    const char* action;
  };
  const Case cases[] = {
      {"-", "external", "deny", "external"},
      {"-", "deny", "external", "deny"},
      {"-", "window", "deny", "deny"},
      {"-", "", "deny", "deny"},
      {"-", "allow", "external", "external"},
      {"-", "Deny", "whatever", "external"},
      {"popup1", "external", "window", "external"},
      {"popup1", "deny", "window", "deny"},
      {"popup1", "window", "window", "window"},
      {"popup1", "show it", "window", "window"},
      {"popup1", "deny ", "window", "window"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(popup_action(c.new_window, c.decision, c.default_action), c.action)
        << c.new_window << " / " << c.decision << " / " << c.default_action;
  EXPECT_EQ(effective_popups_policy(""), "external");
  EXPECT_EQ(effective_popups_policy("deny"), "deny");
}

TEST(PopupBook, AQuestionSettlesOnceByAnswerOrTimeOutAndOnlyWebAddressesOpen) {
  PopupBook book;
  const std::string first = book.next_question_id(), second = book.next_question_id();
  EXPECT_EQ(first, "p1");
  EXPECT_EQ(second, "p2");
  // Arguments are the id, the new window or "-", the URL, the action used on time-out, and the
  // timer.
  book.keep(first, "-", "https://a.test/", "external", 11);
  book.keep(second, "-", "mailto:x@y.test", "external", 12);

  auto settled = book.settle(first, "deny");
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->action, "deny");
  EXPECT_FALSE(settled->open_externally);
  EXPECT_EQ(settled->timer, 11u);
  EXPECT_FALSE(book.settle(first, "external"));  // answered already
  EXPECT_FALSE(book.time_out(11));               // its timer went with it

  // Another scheme is reported as external but never opened.
  settled = book.time_out(12);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->action, "external");
  EXPECT_FALSE(settled->open_externally);
  EXPECT_FALSE(book.settle(second, "deny"));  // timed out already
  EXPECT_FALSE(book.settle("p99", "deny"));   // never asked

  const std::string third = book.next_question_id();
  book.keep(third, "-", "http://a.test/", "", 0);  // no timer: only an answer settles it
  // Timer 0 means no timer, so looking up 0 must not find the question just kept with it.
  EXPECT_FALSE(book.time_out(0));
  settled = book.settle(third, "external");
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->open_externally);

  // A popup window's question times out to "window".
  const std::string fourth = book.next_question_id();
  book.keep(fourth, "popup1", "https://a.test/w", "window", 14);
  settled = book.time_out(14);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->new_window, "popup1");
  EXPECT_EQ(settled->action, "window");
  EXPECT_FALSE(settled->open_externally);
}

TEST(PopupBook, AQuestionReplacedAfterTheCounterWrapsLeavesNoStaleTimer) {
  PopupBook book;
  book.keep("p5", "-", "https://a/", "external", 21);
  // Keeping the same id again replaces the question, and timer 21 must go with the old one.
  // Otherwise a late 21 would settle the new question before its own timer 22.
  book.keep("p5", "-", "https://b/", "deny", 22);
  EXPECT_FALSE(book.time_out(21));
  const auto settled = book.time_out(22);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->url, "https://b/");
  EXPECT_EQ(settled->action, "deny");
}

TEST(PopupWindowId, TheCounterSkipsOpenIdsUsesUpNumbersAndWraps) {
  std::set<std::string> open = {"popup1", "popup2"};
  const auto exists = [&](const std::string& id) { return open.count(id) != 0; };
  // The counter is advanced in place: from 0 it passes popup1 and popup2, which are open, and
  // stops at 3.
  int32_t counter = 0;
  EXPECT_EQ(next_popup_window_id(counter, exists), "popup3");
  EXPECT_EQ(next_popup_window_id(counter, exists), "popup4");  // popup3 was never opened: still used up
  // One step past INT_MAX must land on INT_MIN; a plain signed increment would be undefined
  // behaviour.
  counter = INT_MAX;
  EXPECT_EQ(next_popup_window_id(counter, exists), "popup-2147483648");
}

TEST(PopupClientSize, SmallFeaturesTakeTheDefaultAndHugeOnesAreHeldBeforeScaling) {
  struct Case {
    int32_t width, height;
    double scale;
    PixelSize pixels;
  };
  // Sizes are logical and the result is in pixels. 119x89 is too small, so 900x600 is taken and
  // scaled by 2 to 1800x1200, while 120x90 is just large enough. The limit applies before scaling,
  // hence kMaxFeatureSize times 2.5 in the last row.
  const Case cases[] = {
      {640, 480, 1.0, {640, 480}},
      {640, 480, 1.5, {960, 720}},
      {100, 50, 1.0, {900, 600}},
      {119, 89, 2.0, {1800, 1200}},
      {120, 90, 1.25, {150, 113}},  // 112.5 rounds away from zero
      {0, 0, 1.0, {900, 600}},
      {-1, -5, 1.0, {900, 600}},  // 0xFFFFFFFF read as signed
      {INT_MAX, INT_MAX, 2.5, {kMaxFeatureSize * 5 / 2, kMaxFeatureSize * 5 / 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(popup_client_size(c.width, c.height, c.scale), c.pixels) << c.width << "x" << c.height << " @" << c.scale;
  EXPECT_EQ(clamp_feature_position(INT_MAX), kMaxFeaturePosition);
  EXPECT_EQ(clamp_feature_position(INT_MIN), -kMaxFeaturePosition);
  // Negative positions within the limit pass unchanged.
  EXPECT_EQ(clamp_feature_position(-20), -20);
}

}  // namespace
}  // namespace mirelo
