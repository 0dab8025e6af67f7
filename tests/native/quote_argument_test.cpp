#include "launcher/quote_argument.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

TEST(QuoteArgument, QuotesOnlyWhatTheParserWouldSplitOrStrip) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"", L"\"\""},
      {L"plain", L"plain"},
      {L"C:\\dir\\file.txt", L"C:\\dir\\file.txt"},  // backslashes alone mean nothing
      {L"trailing\\", L"trailing\\"},                // no quotes around it, so nothing to escape
      {L"a b", L"\"a b\""},
      {L"a\tb", L"\"a\tb\""},
      {L"a b\\", L"\"a b\\\\\""},
      {L"a b\\\\\\", L"\"a b\\\\\\\\\\\\\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"\"", L"\"\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},            // one backslash before a quote: 3 then the quote
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},      // two: 5 then the quote
      {L"a\\b c", L"\"a\\b c\""},                // backslash not before a quote stays single
      {L"x\\\\y \\\"", L"\"x\\\\y \\\\\\\"\""},  // inner run kept, run before quote doubled
      {L"\xE9t\xE9 d", L"\"\xE9t\xE9 d\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_argument(c.in), std::wstring(c.out)) << "input length " << std::wstring(c.in).size();
  }
}

}  // namespace
}  // namespace mirelo
