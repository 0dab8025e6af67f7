// The control-channel line format of the stand-in WebView2 runtime: a wrong
// escape here would make every stand-in test read scripts and paths wrongly.
#include "testsupport/webview2/standin_lines.h"

#include <gtest/gtest.h>

namespace mirelo::standin {
namespace {

// A value must come back unchanged whatever it holds. Only the first "=" ends the key, so
// "key=value=more" is kept whole, and backslashes are escaped so that a literal backslash and t do
// not return as a tab.
TEST(StandinLines, ValuesSurviveTheRoundTrip) {
  const std::string values[] = {
      "",
      "plain",
      "tab\there",
      "lines\nand\r\nbreaks",
      "C:\\Users\\x\\AppData\\Roaming\\app.exe",
      "trailing backslash\\",
      "key=value=more",
      "\\t is not a tab",
      "\xC3\xA9t\xC3\xA9",
  };
  for (const auto& v : values) {
    Line line{"script-added", {}};
    line.add("id", "7").add("text", v);
    std::string text = line.text();
    // A line break ends a message, so a raw one inside would split it in two.
    EXPECT_EQ(text.find('\n'), std::string::npos) << v;
    Line back = parse_line(text + "\n");
    EXPECT_EQ(back.keyword, "script-added");
    EXPECT_EQ(back.get("id"), "7");
    EXPECT_EQ(back.get("text"), v);
  }
}

// Handwritten lines are read leniently: a trailing carriage return is dropped, an empty field
// between two tabs is skipped, and a field without "=" gets an empty value. In the last row a
// doubled backslash becomes one, and the t after it stays a letter.
TEST(StandinLines, ParsesWhatATestWritesByHand) {
  struct Case {
    std::string text;
    std::string keyword;
    std::vector<std::pair<std::string, std::string>> fields;
  } cases[] = {
      {"environment-created", "environment-created", {}},
      {"message\tstring=hi\tsource=https://a/", "message", {{"string", "hi"}, {"source", "https://a/"}}},
      {"message\tjson={\"a\":1}\r", "message", {{"json", "{\"a\":1}"}}},
      {"fail\twhat=controller\t\tcount=2", "fail", {{"what", "controller"}, {"count", "2"}}},
      {"x\tflag\tempty=", "x", {{"flag", ""}, {"empty", ""}}},
      {"x\tv=a\\\\tb", "x", {{"v", "a\\tb"}}},
  };
  for (const auto& c : cases) {
    Line line = parse_line(c.text);
    EXPECT_EQ(line.keyword, c.keyword) << c.text;
    EXPECT_EQ(line.fields, c.fields) << c.text;
  }
}

TEST(StandinLines, LookupsTakeTheFirstFieldAndKnowAbsence) {
  Line line = parse_line("controller\tview=1\tview=2\tempty=");
  EXPECT_EQ(line.get("view"), "1");
  EXPECT_TRUE(line.has("empty"));
  // The fallback is for absent fields only; a field that is present but empty stays empty.
  EXPECT_EQ(line.get("empty", "fallback"), "");
  EXPECT_FALSE(line.has("missing"));
  EXPECT_EQ(line.get("missing", "fallback"), "fallback");
}

}  // namespace
}  // namespace mirelo::standin
