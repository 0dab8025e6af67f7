#pragma once
#include <string>
#include <string_view>

namespace mirelo {

// A JSON string literal for a UTF-8 byte string, as every reply and event
// carries it: TAB, LF, CR, quote and backslash escaped, other bytes below 0x20
// as \u00xx (lowercase hex), every other byte copied unchanged (not validated).
std::string json_quote(std::string_view text);

}  // namespace mirelo
