#pragma once
// Numbers on the wire and on the command line, read the way the C library's
// lenient conversions read them (atoi, atol, "%d" scanning): white space, an
// optional sign and decimal digits; anything else ends the number, and text
// that is not a number gives 0 or leaves the default. Unlike the C library,
// a number beyond the target type's range gives the nearest bound instead of
// undefined behaviour. Every number the launcher reads goes through here.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mirelo {

// One "%d" conversion starting at `pos`: when a number is there, stores it in
// `value`, moves `pos` past it and returns true; otherwise leaves both alone.
bool scan_int(std::string_view text, std::size_t& pos, int& value);

// atoi and atol: the leading number of the text, 0 when there is none.
int lenient_int(std::string_view text);
long lenient_long(std::string_view text);

// atof: strtod's reading of the leading number, 0 when there is none; a
// value beyond the double range is infinite, never undefined.
double lenient_double(std::string_view text);

// "%d %d" over the values already in `first` and `second`: each number read
// replaces its value, and the scan stops at the first that is not there.
void scan_int_pair(std::string_view text, int& first, int& second);

// "%dx%d" the same way: the "x" must follow the first number directly.
void scan_int_by_int(std::string_view text, int& first, int& second);

// length * to_dpi / from_dpi, worked out in 64 bits and truncated towards zero
// like the 32-bit expression, then held to the int range. A zero from_dpi
// counts as 96.
int scale_by_dpi(int length, int to_dpi, int from_dpi = 96);

// A 64-bit value held to the int range.
int saturate_to_int(std::int64_t value);

// The window extent that gives a client extent of `target`, for a window now
// `outer` wide (or high) around a client area of `client`: outer + target -
// client, in 64 bits and held to the int range.
int outer_extent_for_client(int outer, int client, int target);

}  // namespace mirelo
