// Random URLs and Range headers through the share-serving logic: a path that
// comes out stays inside its share and reaches no device, and a range never
// announces bytes outside the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "events/file_serving.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes give the file size; the rest is the URL and the header.
  const int64_t file_size = data[0] * 256 + data[1];
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  if (const auto path = mirelo::share_path_for_url("file://" + text)) {
    if (path->compare(0, 2, "\\\\") != 0 || path->find_first_of(std::string("\0:/", 3)) != std::string::npos)
      __builtin_trap();
    size_t components = 0;
    for (size_t from = 2;; ++components) {
      const size_t cut = path->find('\\', from);
      const std::string part = path->substr(from, cut == std::string::npos ? cut : cut - from);
      if (components < 2 && part.empty()) __builtin_trap();  // server and share are named
      // Windows drops trailing dots and spaces: ".", "..", ". ." would climb or stay.
      if (!part.empty() && part[0] == '.' && part.find_first_not_of(". ") == std::string::npos) __builtin_trap();
      if (cut == std::string::npos) break;
      from = cut + 1;
    }
    if (components < 1) __builtin_trap();
  }

  const mirelo::ByteRange range = mirelo::parse_byte_range(text, file_size);
  if (range.length() != (range.partial ? range.end - range.start + 1 : file_size)) __builtin_trap();
  if (range.start < 0 || range.length() < 0 || range.length() > file_size) __builtin_trap();
  if (file_size > 0 && (range.end >= file_size || range.start > range.end)) __builtin_trap();
  const std::string headers = mirelo::range_response_headers(range, file_size);
  if (headers.find("Content-Length: " + std::to_string(range.length())) == std::string::npos) __builtin_trap();
  return 0;
}
