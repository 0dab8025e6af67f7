#include "wire/fields.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

using Fields = std::vector<std::string>;

TEST(SplitFields, CutsAtEveryTabAndNeverReturnsNothing) {
  struct Case {
    std::string in;
    Fields out;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\tb", {"a", "b"}},
      {"a\t\tb", {"a", "", "b"}},
      {"\t", {"", ""}},
      {"a\t", {"a", ""}},
      {"\ta", {"", "a"}},
      // Escapes and other whitespace are left alone at this level.
      {"a\\tb c\r", {"a\\tb c\r"}},
      {std::string("x\0y\tz", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_fields(c.in), c.out) << c.in;
}

TEST(UnescapeField, UndoesBackslashEscapesLeftToRight) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\\nb", "a\nb"},
      {"\\r\\t\\n", "\r\t\n"},
      {"\\\\", "\\"},
      {"\\\\n", "\\n"},     // the first pair makes a backslash, n stays a letter
      {"\\\\\\n", "\\\n"},  // backslash, then an escaped LF
      {"\\x\\\"", "x\""},
      {"end\\", "end\\"},   // a backslash at the very end stays
      {"\\", "\\"},
      {"C:\\\\Users\\\\me", "C:\\Users\\me"},
  };
  for (const auto& c : cases) EXPECT_EQ(unescape_field(c.in), c.out) << c.in;
}

TEST(FirstToken, RunsToTheNextSpaceOrTheEnd) {
  struct Case {
    std::string line;
    std::size_t position;
    std::string out;
  } cases[] = {
      {"OSA r1 rest", 4, "r1"},
      {"OSA r1", 4, "r1"},
      {"OSA  r1", 4, ""},
      {"OSA ", 4, ""},
      {"OSA", 4, ""},
      {"OSA", 40, ""},
      {"AI chat r4\tx y", 8, "r4\tx"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_token(c.line, c.position), c.out) << c.line;
}

}  // namespace
}  // namespace mirelo
