#pragma once
// Command-line quoting for child processes: the inverse of the way Windows
// splits a command line (CommandLineToArgvW and the C runtime's parser).
#include <string>
#include <string_view>

namespace mirelo {

// A non-empty argument without space, TAB or quotation mark is copied. Any
// other is put in quotation marks; backslashes are doubled where they precede
// a quotation mark (which gains one escaping backslash) or the closing quote.
// An empty argument becomes "" so that it still counts as an argument.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace mirelo
