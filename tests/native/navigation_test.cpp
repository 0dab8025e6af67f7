/*
 * Pins down the text exchanged about page navigation: the wording of load errors, the NAV report
 * line, and the NAVQ question with its answer. nav_line returns an optional, empty for addresses
 * that are not reported. The tests call pure functions, so none depends on another having run.
 */
#include "events/navigation.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

// An empty text, as for 9 and 14, means there is nothing to report; a status without its own
// wording falls back to its number.
TEST(NavErrorText, EveryStatusHasItsTextAndTheCancelledOnesStaySilent) {
  const std::pair<int, const char*> cases[] = {
      {0, "web error 0"},
      {1, "certificate error"},
      {5, "certificate error"},
      {6, "web error 6"},
      {7, "timeout"},
      {8, "invalid server response"},
      {9, ""},
      {10, "connection reset"},
      {11, "internet disconnected"},
      {12, "cannot connect"},
      {13, "host name not resolved"},
      {14, ""},
      {15, "web error 15"},
      {18, "web error 18"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(nav_error_text(status), text) << status;
}

TEST(NavLine, KnownSchemesAreReportedWithTheErrorOnlyWhenThereIsOne) {
  EXPECT_EQ(nav_line("main", "start", "https://a.test/"),
            R"(NAV {"window":"main","kind":"start","url":"https://a.test/"})");
  EXPECT_EQ(nav_line("w\"1", "fail", "http://x/", "timeout"),
            R"(NAV {"window":"w\"1","kind":"fail","url":"http://x/","error":"timeout"})");
  EXPECT_EQ(nav_line("main", "commit", ""), R"(NAV {"window":"main","kind":"commit","url":""})");
  for (const char* url : {"about:blank", "file:///C:/a.html"}) EXPECT_TRUE(nav_line("main", "finish", url)) << url;
  for (const char* url : {"data:text/html,x", "blob:https://a/1", "about:blankx", "mailto:a@b", "HTTPS://A/"})
    EXPECT_FALSE(nav_line("main", "finish", url)) << url;
}

// The answer words match exactly, so "Deny" and "external " with a trailing space both count as
// allow.
TEST(NavQuestion, OnlyNewHttpDocumentsAreAskedAndTheAnswerWordsAreExact) {
  EXPECT_TRUE(navigation_is_asked("https://a/", false));
  EXPECT_TRUE(navigation_is_asked("http://a/", false));
  EXPECT_FALSE(navigation_is_asked("https://a/", true));
  EXPECT_FALSE(navigation_is_asked("file:///a", false));
  EXPECT_FALSE(navigation_is_asked("about:blank", false));
  EXPECT_EQ(navq_line("n7", "w1", "mailto:x", ""), "NAVQ n7 w1\tmailto:x\t");
  EXPECT_EQ(parse_nav_answer("deny"), NavAnswer::deny);
  EXPECT_EQ(parse_nav_answer("external"), NavAnswer::open_externally);
  for (const char* word : {"allow", "", "Deny", "external ", "anything"})
    EXPECT_EQ(parse_nav_answer(word), NavAnswer::allow) << word;
  // The limit is inclusive: an age of 11000 - 1000 = 10000 still counts, 10001 does not.
  EXPECT_TRUE(approval_still_valid(1000, 11000));
  EXPECT_FALSE(approval_still_valid(1000, 11001));
}

}  // namespace
}  // namespace mirelo
