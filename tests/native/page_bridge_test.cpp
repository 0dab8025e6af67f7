/*
 * Follows calls between pages and the backend as text: recognising call ids, adding the page's
 * origin to the arguments, deciding whether a call may be printed, and routing an answer back to
 * its window. Main-window ids are bare hex digits, while a secondary window's ids are its name, a
 * colon and a number. classify_answer_id relies on that difference to undo what
 * secondary_call_line builds.
 */
#include "wire/page_bridge.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

// A colon is refused, which keeps these ids distinct from the "window:number" form.
TEST(PageBridge, MainCallIdsAreOneToSixtyFourHexDigits) {
  EXPECT_TRUE(is_main_call_id("0"));
  EXPECT_TRUE(is_main_call_id("deadBEEF09"));
  EXPECT_TRUE(is_main_call_id(std::string(64, 'a')));
  EXPECT_FALSE(is_main_call_id(""));
  EXPECT_FALSE(is_main_call_id(std::string(65, 'a')));
  EXPECT_FALSE(is_main_call_id("abg"));
  EXPECT_FALSE(is_main_call_id("ab cd"));
  EXPECT_FALSE(is_main_call_id("main:1"));
}

// The origin goes in just before the closing bracket, with a comma only if the array holds
// something other than blanks. Text without both brackets comes back unchanged.
TEST(PageBridge, OriginBecomesTheLastArgument) {
  struct Case {
    std::string args, out;
  } cases[] = {
      {"[]", R"(["https://a.test"])"},
      {"[ \t]", "[ \t\"https://a.test\"]"},
      {R"(["{\"method\":\"x\"}"])", R"(["{\"method\":\"x\"}","https://a.test"])"},
      {"[1,2]", R"([1,2,"https://a.test"])"},
      {"]", "]"},
      {"[1", "[1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(append_origin(c.args, "https://a.test"), c.out) << c.args;
}

// Empty text passes as a call without arguments; blanks around the brackets are allowed.
TEST(PageBridge, OnlyArraysCarryArguments) {
  EXPECT_TRUE(is_argument_array(""));
  EXPECT_TRUE(is_argument_array("[]"));
  EXPECT_TRUE(is_argument_array(" [1] "));
  EXPECT_FALSE(is_argument_array("{\"a\":1}"));
  EXPECT_FALSE(is_argument_array("\"text\""));
  EXPECT_FALSE(is_argument_array("7"));
  EXPECT_FALSE(is_argument_array("["));
}

// Only a call whose method is read for certain and is not a secrets one is
// printed; anything the scanner cannot decode might be a secrets call.
TEST(PageBridge, OnlyCallsWithAPlainNonSecretsMethodArePrintable) {
  // The first argument is itself JSON text inside a JSON string, so a method name can be escaped
  // at two levels. Only the start of the method counts: "app.secrets.set" and a parameter
  // "secrets.x" remain printable.
  const struct {
    const char* args;
    bool printable;
  } cases[] = {
      {R"(["{\"method\":\"win.setTitle\",\"params\":[\"secrets.x\"]}","null"])", true},
      {R"(["{\"method\":\"app.secrets.set\"}","null"])", true},
      {R"(["{\"method\":\"secrets.set\",\"params\":{\"value\":\"pw\"}}","https://a"])", false},
      {R"(["{\"params\":[1],\"method\":\"secrets.get\"}","null"])", false},
      // The method written with a JSON escape, in the payload or around it.
      {R"(["{\"method\":\"secrets.s\\u0065t\",\"params\":{\"value\":\"pw\"}}","null"])", false},
      {R"(["{\"method\":\"\\u0073ecrets.set\",\"params\":{\"value\":\"pw\"}}","null"])", false},
      {R"(["\u007b\"method\":\"secrets.set\",\"params\":{\"value\":\"pw\"}}","null"])", false},
      // No method to read at all.
      {R"(["{\"params\":{\"value\":\"pw\"}}","null"])", false},
      {R"(["{\"method\":\"\"}","null"])", false},
      {R"([1,"null"])", false},
      {"[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_printable_call(c.args), c.printable) << c.args;
}

// A q followed only by digits is a backend query, while "q" and "q1x" go to the main window. An id
// with a colon needs a single colon and digits after it, otherwise it is ignored; the window name
// may be empty, as in ":4".
TEST(PageBridge, AnswerIdsFindTheirTarget) {
  struct Case {
    std::string id;
    AnswerTarget::Kind kind;
    std::string window, number;
  } cases[] = {
      {"q17", AnswerTarget::backend_query, "", "17"},
      {"q", AnswerTarget::main_window, "", ""},
      {"q1x", AnswerTarget::main_window, "", ""},
      {"side:3", AnswerTarget::secondary_window, "side", "3"},
      {"a:b:3", AnswerTarget::ignored, "", ""},
      {"side:x", AnswerTarget::ignored, "", ""},
      {"side:", AnswerTarget::ignored, "", ""},
      {":4", AnswerTarget::secondary_window, "", "4"},
      {"0123abcd", AnswerTarget::main_window, "", ""},
  };
  for (const auto& c : cases) {
    const AnswerTarget t = classify_answer_id(c.id);
    EXPECT_EQ(t.kind, c.kind) << c.id;
    EXPECT_EQ(t.window, c.window) << c.id;
    EXPECT_EQ(t.number, c.number) << c.id;
  }
}

TEST(PageBridge, SecondaryScriptsAndCallLines) {
  // The flag is inverted on the way: the function takes "failed", the script passes "succeeded".
  // The number is written without quotes, and the result travels as a string holding JSON.
  EXPECT_EQ(secondary_resolve_script("3", true, "\"no\""), R"(window.__mireloResolve(3,false,"\"no\""))");
  EXPECT_EQ(secondary_resolve_script("12", false, "{\"a\":1}"), R"(window.__mireloResolve(12,true,"{\"a\":1}"))");
  // The message splits at its first colon: 7 joins the window name to form the id, and the rest
  // becomes a quoted string.
  EXPECT_EQ(secondary_call_line("side", "7:{\"m\":1}", "null").value(), R"(CALL side:7 ["{\"m\":1}","null"])");
  EXPECT_EQ(secondary_call_line("w", "123456789012345:", "file://").value(), R"(CALL w:123456789012345 ["","file://"])");
  // Fifteen digits are accepted above and sixteen refused here; a JavaScript number holds any
  // fifteen-digit integer exactly.
  EXPECT_FALSE(secondary_call_line("w", "1234567890123456:x", "null"));
  EXPECT_FALSE(secondary_call_line("w", ":x", "null"));
  EXPECT_FALSE(secondary_call_line("w", "1a:x", "null"));
  EXPECT_FALSE(secondary_call_line("w", "12", "null"));
}

}  // namespace
}  // namespace mirelo
