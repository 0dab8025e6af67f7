#include "wire/numbers.h"

#include <climits>
#include <cstdlib>
#include <limits>
#include <string>

namespace mirelo {
namespace {

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The one conversion behind every integer: the number at `pos`, held to
// [low, high] while the digits are still being read, so no step overflows.
bool scan_clamped(std::string_view text, std::size_t& pos, std::int64_t low, std::int64_t high, std::int64_t& value) {
  std::size_t at = pos;
  while (at < text.size() && is_c_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || !is_digit(text[at])) return false;
  // The magnitude stops growing before it would pass the bound on its side;
  // the remaining digits are still read, as the C library reads them.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(low + 1)) + 1 : static_cast<std::uint64_t>(high);
  std::uint64_t magnitude = 0;
  bool beyond = false;
  for (; at < text.size() && is_digit(text[at]); ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    if (!beyond && magnitude > (limit - digit) / 10) beyond = true;
    if (!beyond) magnitude = magnitude * 10 + digit;
  }
  if (beyond) magnitude = limit;
  value = negative ? (magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1)
                   : static_cast<std::int64_t>(magnitude);
  pos = at;
  return true;
}

template <class Int>
Int lenient(std::string_view text) {
  std::size_t pos = 0;
  std::int64_t value = 0;
  scan_clamped(text, pos, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), value);
  return static_cast<Int>(value);
}

}  // namespace

bool scan_int(std::string_view text, std::size_t& pos, int& value) {
  std::int64_t read = 0;
  if (!scan_clamped(text, pos, INT_MIN, INT_MAX, read)) return false;
  value = static_cast<int>(read);
  return true;
}

int lenient_int(std::string_view text) { return lenient<int>(text); }
long lenient_long(std::string_view text) { return lenient<long>(text); }

double lenient_double(std::string_view text) {
  // strtod, unlike atof, defines what an out-of-range text gives.
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

void scan_int_pair(std::string_view text, int& first, int& second) {
  std::size_t pos = 0;
  if (scan_int(text, pos, first)) scan_int(text, pos, second);
}

void scan_int_by_int(std::string_view text, int& first, int& second) {
  std::size_t pos = 0;
  if (!scan_int(text, pos, first) || pos >= text.size() || text[pos] != 'x') return;
  ++pos;
  scan_int(text, pos, second);
}

int scale_by_dpi(int length, int to_dpi, int from_dpi) {
  if (from_dpi == 0) from_dpi = 96;
  return saturate_to_int(static_cast<std::int64_t>(length) * to_dpi / from_dpi);
}

int saturate_to_int(std::int64_t value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int outer_extent_for_client(int outer, int client, int target) {
  return saturate_to_int(static_cast<std::int64_t>(outer) + target - client);
}

}  // namespace mirelo
