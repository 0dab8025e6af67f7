/*
 * Covers number reading that never reports an error to its caller except through scan_int, and the
 * size arithmetic built to stay within int. The lenient readers take the leading number and ignore
 * the rest, giving 0 when there is none. The pair scanners write into variables the caller has
 * already filled with defaults, so those must be set before the call. Out-of-range integers clamp
 * to the nearest limit instead of wrapping.
 */
#include "wire/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace mirelo {
namespace {

// A hexadecimal prefix or an exponent is not understood: "0x10" stops at x and gives 0, "1e3"
// gives 1. The long column tests LONG_MAX because long has 32 bits on Windows and 64 on many other
// platforms.
TEST(LenientNumbers, ReadTheLeadingNumberAndClampWhatIsOutOfRange) {
  const struct {
    std::string text;
    int as_int;
    long as_long;
  } cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"+ 5", 0, 0},
      {"12abc", 12, 12},
      {" \t\n\v\f\r-7x", -7, -7},
      {"+5", 5, 5},
      {"0x10", 0, 0},
      {"1e3", 1, 1},
      {"007", 7, 7},
      {"-0", 0, 0},
      {"2147483647", INT_MAX, 2147483647L},
      {"-2147483648", INT_MIN, -2147483648L},
      {"2147483648", INT_MAX, LONG_MAX > 2147483647L ? 2147483648L : LONG_MAX},
      {"-2147483649", INT_MIN, LONG_MIN < -2147483648L ? -2147483649L : LONG_MIN},
      {"99999999999999999999999999", INT_MAX, LONG_MAX},
      {"-99999999999999999999999999", INT_MIN, LONG_MIN},
      {"9223372036854775808", INT_MAX, LONG_MAX},
      {"-9223372036854775808", INT_MIN, LONG_MIN},
      {"-9223372036854775809", INT_MIN, LONG_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lenient_int(c.text), c.as_int) << c.text;
    EXPECT_EQ(lenient_long(c.text), c.as_long) << c.text;
  }
}

// In "a 99999999999 b" the scan starts at the blank at index 1 and reads eleven digits from index
// 2, ending at 13, even though the value is clamped.
TEST(LenientNumbers, ScanIntMovesOnlyPastANumber) {
  const struct {
    std::string text;
    std::size_t start;
    bool read;
    int value;
    std::size_t end;
  } cases[] = {
      {"12x34", 0, true, 12, 2},
      {"12x34", 3, true, 34, 5},
      {"  x", 0, false, -1, 0},
      {"-", 0, false, -1, 0},
      {"a 99999999999 b", 1, true, INT_MAX, 13},
      {"", 0, false, -1, 0},
      {"5", 1, false, -1, 1},
  };
  for (const auto& c : cases) {
    std::size_t pos = c.start;
    // The -1 shows that a failed scan leaves the value alone; the position must not move either,
    // not even past the blanks in "  x".
    int value = -1;
    EXPECT_EQ(scan_int(c.text, pos, value), c.read) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

// The x must directly follow the first number, so "800 x600" keeps the default second value.
TEST(LenientNumbers, PairsKeepTheDefaultsOfWhatDoesNotParse) {
  const struct {
    std::string text;
    bool by_x;  // "%dx%d" rather than "%d %d"
    int first, second;
  } cases[] = {
      {"800 600", false, 800, 600},
      {"800", false, 800, 2},
      {"x 5", false, 1, 2},  // the scan stops at the first number missing
      {"  -5\t\t7", false, -5, 7},
      {"99999999999 -99999999999", false, INT_MAX, INT_MIN},
      {"800x600", true, 800, 600},
      {"800 x600", true, 800, 2},
      {"x700", true, 1, 2},
      {"1200", true, 1200, 2},
      {"2147483648x-2147483649", true, INT_MAX, INT_MIN},
  };
  for (const auto& c : cases) {
    // Different defaults reveal which of the two outputs was left untouched.
    int first = 1, second = 2;
    if (c.by_x) {
      scan_int_by_int(c.text, first, second);
    } else {
      scan_int_pair(c.text, first, second);
    }
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(second, c.second) << c.text;
  }
}

// Unlike the integer readers, an overflowing real becomes infinity and is not clamped.
TEST(LenientNumbers, RealsFollowStrtod) {
  EXPECT_EQ(lenient_double("0.25x"), 0.25);
  EXPECT_EQ(lenient_double("abc"), 0.0);
  EXPECT_EQ(lenient_double(" -1.5e2"), -150.0);
  EXPECT_TRUE(std::isinf(lenient_double("1e999")));
}

// 1001 x 144 / 96 is 1501.5 and is cut toward zero, in both signs. Halving INT_MAX works only if
// the product is formed in more than 32 bits. A source dpi of 0 is treated as 96, so 500 x 120 /
// 96 gives 625.
TEST(DpiScaling, ProductsOfSizesAndDpiDoNotOverflow) {
  const struct {
    int length, to_dpi, from_dpi, scaled;
  } cases[] = {
      {960, 96, 96, 960},
      {960, 144, 96, 1440},
      {1001, 144, 96, 1501},  // truncated like int maths
      {-1001, 144, 96, -1501},
      {INT_MAX, 96, 96, INT_MAX},
      {INT_MAX, 192, 96, INT_MAX},
      {INT_MIN, 192, 96, INT_MIN},
      {INT_MAX, 96, 192, INT_MAX / 2},
      {500, 120, 0, 625},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scale_by_dpi(c.length, c.to_dpi, c.from_dpi), c.scaled) << c.length << " " << c.to_dpi;
  }
  EXPECT_EQ(saturate_to_int(std::int64_t{INT_MAX} + 16), INT_MAX);
  EXPECT_EQ(saturate_to_int(std::int64_t{INT_MIN} - 1), INT_MIN);
  EXPECT_EQ(saturate_to_int(-3), -3);
  // Window extents: the frame around the client area, added without overflow.
  EXPECT_EQ(outer_extent_for_client(976, 960, 1200), 1216);
  // The frame is 976 - 960 = 16, and adding it to INT_MAX has to clamp.
  EXPECT_EQ(outer_extent_for_client(976, 960, INT_MAX), INT_MAX);
  EXPECT_EQ(outer_extent_for_client(-20, 16, INT_MIN), INT_MIN);
}

}  // namespace
}  // namespace mirelo
