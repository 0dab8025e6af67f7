/*
 * Checks how a program argument becomes one line of JSON, and how text with line breaks is
 * detected. open_payload_kind picks the form from the argument and whether such a file exists, and
 * open_payload writes it with a closing line feed. A line is one message, so a break inside the
 * text must be escaped.
 */
#include "launcher/instance_payload.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

TEST(OpenPayload, ChoosesActivateUrlOrPaths) {
  // An empty argument activates whatever exists says. Next an existing file beats the "://" test,
  // and what remains is treated as a path even if no such file exists.
  struct Case {
    std::string argument;
    bool exists;
    OpenPayloadKind kind;
  } cases[] = {
      {"", false, OpenPayloadKind::activate},
      {"", true, OpenPayloadKind::activate},
      {"https://example.com/a?b=1", false, OpenPayloadKind::url},
      {"myapp://open/item", false, OpenPayloadKind::url},
      {"odd://name", true, OpenPayloadKind::paths},  // a real file of that name wins
      {"C:\\docs\\a.txt", false, OpenPayloadKind::paths},
      {"relative.txt", true, OpenPayloadKind::paths},
      {"mailto:someone", false, OpenPayloadKind::paths},  // no "://", so not a URL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_payload_kind(c.argument, c.exists), c.kind) << c.argument << " exists=" << c.exists;
  }
}

TEST(OpenPayload, WritesOneJsonLine) {
  struct Case {
    OpenPayloadKind kind;
    std::string text, line;
  } cases[] = {
      {OpenPayloadKind::activate, "ignored", "{\"activate\":true}\n"},
      {OpenPayloadKind::url, "https://x.test/?q=\"a\"", "{\"url\":\"https://x.test/?q=\\\"a\\\"\"}\n"},
      {OpenPayloadKind::paths, "C:\\My Files\\b.txt", "{\"paths\":[\"C:\\\\My Files\\\\b.txt\"]}\n"},
      {OpenPayloadKind::paths, "C:\\\xC3\xA9t\xC3\xA9", "{\"paths\":[\"C:\\\\\xC3\xA9t\xC3\xA9\"]}\n"},
      // A line break inside the text must not end the line early.
      {OpenPayloadKind::url, "a://b\nc", "{\"url\":\"a://b\\nc\"}\n"},
  };
  for (const auto& c : cases) {
    const std::string line = open_payload(c.kind, c.text);
    EXPECT_EQ(line, c.line);
    // The first line feed must also be the last byte, which proves both that the line is closed
    // and that it is not split.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
}

TEST(HandoffLine, FindsEveryLineBreak) {
  // A lone carriage return counts as a break, a NUL does not. The explicit length 6 keeps the text
  // after the NUL in the string.
  struct Case {
    std::string text;
    bool breaks;
  } cases[] = {
      {"", false},       {"OPEN x", false}, {"a\nb", true},         {"a\r", true},
      {"\nlead", true},  {"tab\tok", false}, {"x\r\nINJECT", true}, {std::string("nul\0ok", 6), false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_line_break(c.text), c.breaks) << c.text;
}

}  // namespace
}  // namespace mirelo
