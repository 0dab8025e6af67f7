#pragma once
// Cutting a command's arguments into fields. Commands separate their arguments
// with TAB; fields that may carry TABs or line breaks are backslash-escaped.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo {

// Cuts text at every TAB. Consecutive TABs give empty fields and an empty text
// gives one empty field, so the result never is empty. No escaping applies.
std::vector<std::string> split_fields(std::string_view text);

// Undoes the backslash escapes of one field, left to right: \n, \r and \t give
// LF, CR and TAB; a backslash before any other character gives that character
// (so two backslashes give one); a backslash at the very end stays.
std::string unescape_field(std::string_view text);

// The text from `position` up to the next space or the end of the line (empty
// when position lies at or past the end).
std::string first_token(std::string_view line, std::size_t position);

}  // namespace mirelo
