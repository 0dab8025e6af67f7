// The quoting must be the exact inverse of the parser the child uses.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/quote_argument.h"

namespace mirelo {
namespace {

// Joins quoted arguments into one command line, lets Windows split it again and compares the
// result with the originals, so count, order and content must all survive. A failed parse gives an
// empty vector, which cannot match an expectation that starts with prog.exe.
std::vector<std::wstring> parse(const std::wstring& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> out;
  if (!argv) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

TEST(QuoteArgumentRoundTrip, CommandLineToArgvWGivesBackEveryArgument) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"plain", L"two words"},
      {L""},
      {L"", L"", L"x"},
      {L"trailing\\", L"a b\\", L"a b\\\\\\"},
      {L"a\"b", L"\"", L"\"\"", L"\"quoted\""},
      {L"a\\\"b", L"a\\\\\"b", L"\\\\\\\"", L"x\\\\y \\\""},
      {L"\\\\server\\share\\dir\\", L"C:\\Program Files\\App\\"},
      {L"tab\there", L"\x00E9t\x00E9", L"new\nline", L"semi;colon&amp|pipe"},
  };
  for (const auto& args : cases) {
    // CommandLineToArgvW reads the first token by simpler rules, in which a backslash escapes
    // nothing, so a plain program name stands there and the arguments under test follow it.
    std::wstring line = L"prog.exe";
    for (const auto& a : args) line += L" " + quote_argument(a);
    std::vector<std::wstring> expected = {L"prog.exe"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(parse(line), expected) << "command line: " << std::string(line.begin(), line.end());
  }
}

}  // namespace
}  // namespace mirelo
