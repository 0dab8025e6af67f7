/*
 * Pins down the JSON helpers for page messages, including the limits of their small scanner.
 * json_parse selects by key, or by index when the key is empty; it returns strings unescaped and
 * other values as raw text. Its empty result can mean an empty string, no match or rejected text.
 * json_scan tells these apart with a bool and reports a span inside the caller's buffer, so that
 * buffer must outlive the span.
 */
#include "webview/json.hh"

#include <gtest/gtest.h>

#include <string>

namespace webview::detail {
namespace {

TEST(JsonEscape, EscapesEachByteClassAndQuotesOnRequest) {
  struct Case {
    std::string in;
    bool quotes;
    std::string out;
  } cases[] = {
      {"", true, "\"\""},
      {"", false, ""},
      {"a\nb", true, "\"a\\nb\""},
      {"\"\\\b\t\n\f\r", false, "\\\"\\\\\\b\\t\\n\\f\\r"},
      {"\x0b", false, "\\u000b"},
      {std::string("\0\x01\x1f", 3), false, "\\u0000\\u0001\\u001f"},
      // 0x7F and everything above pass unchanged, so UTF-8 survives.
      {"\x7f\xc3\xa9\xff", true, "\"\x7f\xc3\xa9\xff\""},
      {"/ plain text", false, "/ plain text"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_escape(c.in, c.quotes), c.out) << c.in;
}

TEST(JsonParse, ExtractsMembersOfAPageMessage) {
  const std::string message = R"({"id":"x","method":"m","params":[1,2]})";
  EXPECT_EQ(json_parse(message, "id", 0), "x");
  EXPECT_EQ(json_parse(message, "method", 0), "m");
  EXPECT_EQ(json_parse(message, "params", 0), "[1,2]");
  EXPECT_EQ(json_parse(message, "missing", 0), "");
}

TEST(JsonParse, FindsValuesByKeyAsTheScannerSeesThem) {
  // The scan runs from the front, so a rejected byte or escape in an earlier member hides a later
  // one that is well formed: the bad \q in a makes b unfindable. A literal may be followed by a
  // space, but a line feed or tab right after it is rejected, while the same whitespace after a
  // string is accepted. Keys are compared as written, so an escaped quote in a key has to be
  // passed with its backslash.
  struct Case {
    const char* name;
    std::string text, key, out;
  } cases[] = {
      {"nested key is not at depth 1", R"({"a":{"b":1},"c":2})", "b", ""},
      {"value after a nested object", R"({"a":{"b":1},"c":2})", "c", "2"},
      {"nested object returned raw", R"({"a":{"b":[1,{"x":"y"}]},"c":2})", "a", R"({"b":[1,{"x":"y"}]})"},
      {"first matching key wins", R"({"k":"first","k":"second"})", "k", "first"},
      {"a value equal to the key is not a key", R"({"a":"k","k":"v"})", "k", "v"},
      {"spaces between tokens", R"({ "a" : true , "b" : null })", "b", "null"},
      {"literal then space", R"({"a":12 ,"b":3})", "a", "12"},
      {"literal then line feed is rejected", "{\"a\":1\n}", "a", ""},
      {"literal then tab is rejected", "{\"a\":1\t,\"b\":2}", "b", ""},
      {"pretty printed key after a literal", "{\n  \"a\": 1,\n  \"b\": 2\n}", "b", ""},
      {"pretty printed strings are fine", "{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}", "b", "2"},
      {"key compared raw, not unescaped", R"({"a\"b":1})", "a\"b", ""},
      {"escaped key matched byte for byte", R"({"a\"b":1})", R"(a\"b)", "1"},
      {"key prefix does not match", R"({"ab":1,"a":2})", "a", "2"},
      {"empty string value", R"({"a":"","b":1})", "a", ""},
      {"negative number", R"({"a":-1.5e3})", "a", "-1.5e3"},
      {"unterminated text", R"({"a":"xy)", "a", ""},
      {"unknown byte between tokens", R"({"a":+1})", "a", ""},
      {"control byte inside a string", "{\"a\":\"x\x01y\"}", "a", ""},
      {"bad escape rejects the scan", R"({"a":"\q","b":1})", "b", ""},
      {"UTF-8 inside strings", "{\"\xc3\xa9\":\"\xe2\x82\xac\xf0\x9f\x98\x80\"}", "\xc3\xa9",
       "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"missing continuation byte", "{\"a\":\"\xc3x\",\"b\":1}", "b", ""},
      {"stray continuation byte", "{\"a\":\"\x80\",\"b\":1}", "b", ""},
      {"byte 0x7F in a string", "{\"a\":\"\x7f\",\"b\":1}", "b", ""},
      {"bytes F7 to FF accepted", "{\"a\":\"\xf8\xff\",\"b\":1}", "b", "1"},
      {"top level is not an object", R"("a")", "a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_parse(c.text, c.key, 0), c.out) << c.name;
}

TEST(JsonParse, FindsValuesByIndex) {
  // The index counts direct children from 0, and a nested array or object is one child: index 1 of
  // [[1,2],3] is 3. In an object keys and values alternate, so the value of the second member is
  // at index 3. An index past the end gives an empty string.
  struct Case {
    std::string text;
    std::size_t index;
    std::string out;
  } cases[] = {
      {R"([1,"two",[3],{"f":4}])", 0, "1"},
      {R"([1,"two",[3],{"f":4}])", 1, "two"},
      {R"([1,"two",[3],{"f":4}])", 2, "[3]"},
      {R"([1,"two",[3],{"f":4}])", 3, R"({"f":4})"},
      {R"([1,"two",[3],{"f":4}])", 4, ""},
      {R"([[1,2],3])", 1, "3"},
      // In an object keys count too.
      {R"({"a":1,"b":2})", 0, "a"},
      {R"({"a":1,"b":2})", 1, "1"},
      {R"({"a":1,"b":2})", 3, "2"},
      {"[]", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_parse(c.text, "", c.index), c.out) << c.text << " @" << c.index;
}

TEST(JsonParse, UnescapesStringsAndRefusesOtherEscapes) {
  struct Case {
    std::string text, out;
  } cases[] = {
      {R"(["a\"b\\c\/d"])", "a\"b\\c/d"},
      {R"(["\b\f\n\r\t"])", "\b\f\n\r\t"},
      {R"(["\u0041"])", ""},
      {R"(["ok\u0041"])", ""},
      {R"(["\\u0041"])", "\\u0041"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_parse(c.text, "", 0), c.out) << c.text;
}

TEST(JsonScan, ReportsTheRawSpanInsideTheText) {
  // The last check passes 9 bytes, which end just after the backslash in the value of id, so the
  // string is never closed and the scan fails.
  const std::string text = R"({"id":"a\nb","n":[1, 2]})";
  json_span span;
  ASSERT_TRUE(json_scan(text.data(), text.size(), "id", 2, &span));
  // The span keeps the quotes and the escape as written, unlike json_parse, which removes both.
  EXPECT_EQ(std::string(span.start, span.length), R"("a\nb")");
  // The brace, the quoted key and the colon fill bytes 0 to 5, so the value's opening quote is at
  // 6.
  EXPECT_EQ(span.start, text.data() + 6);
  ASSERT_TRUE(json_scan(text.data(), text.size(), "n", 1, &span));
  // An array comes back with its inner space untouched.
  EXPECT_EQ(std::string(span.start, span.length), "[1, 2]");
  EXPECT_FALSE(json_scan(text.data(), text.size(), "q", 1, &span));
  // The length bounds the scan: a cut text is not read past its end.
  EXPECT_FALSE(json_scan(text.data(), 9, "id", 2, &span));
}

}  // namespace
}  // namespace webview::detail
