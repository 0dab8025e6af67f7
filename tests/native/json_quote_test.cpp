/*
 * Compares json_quote output with whole expected strings: quotes, backslashes and control bytes
 * come out escaped, 0x7F and UTF-8 bytes pass through, and an embedded zero byte does not end the
 * input.
 */
#include "wire/json_quote.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

TEST(JsonQuote, EscapesControlBytesAndCopiesTheRest) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {std::string("A\x01\"\\\n", 5), "\"A\\u0001\\\"\\\\\\n\""},
      {"\t\r\x1b\x7f", "\"\\t\\r\\u001b\x7f\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_quote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace mirelo
