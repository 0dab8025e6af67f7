/*
 * Checks how a dotted runtime version is split into four numbers and how the third of them, the
 * build, decides whether the runtime is accepted.
 */
#include "webview/detail/webview2_version.h"

#include <gtest/gtest.h>

namespace webview::detail {
namespace {

// Missing or non-numeric parts become 0, trailing letters are ignored, and a part too large for 32
// bits stops at 4294967295 instead of wrapping to a small number.
TEST(RuntimeVersion, ParsesUpToFourPartsLeniently) {
  struct Case {
    std::wstring_view text;
    std::array<uint32_t, 4> parts;
  } cases[] = {
      {L"120.0.2210.91", {120, 0, 2210, 91}},
      {L"", {0, 0, 0, 0}},
      {L"86.0", {86, 0, 0, 0}},
      {L"1.2.3.4.5", {1, 2, 3, 4}},
      {L"1..1150", {1, 0, 1150, 0}},
      {L"9.x.1150beta.7", {9, 0, 1150, 7}},
      {L"0.0.99999999999", {0, 0, 4294967295u, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_runtime_version(c.text), c.parts) << std::string(c.text.begin(), c.text.end());
}

// The build must be at least 1150. Version 200 with build 1149 fails, and a lone "1150" is a major
// number with build 0.
TEST(RuntimeVersion, OnlyTheBuildDecidesAcceptance) {
  struct Case {
    std::wstring_view text;
    bool acceptable;
  } cases[] = {
      {L"200.0.1149.99", false}, {L"1.0.1150.0", true},  {L"89.0.774.44", false},
      {L"0.0.1150", true},       {L"1150", false},       {L"", false},
      {L"120.0.2210.91", true},  {L"1.1149.1149.1150", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runtime_build_acceptable(c.text), c.acceptable) << std::string(c.text.begin(), c.text.end());
}

}  // namespace
}  // namespace webview::detail
