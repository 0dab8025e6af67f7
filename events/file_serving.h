#pragma once
// The portable side of serving files from network shares: which file URLs
// the launcher answers and with what path, and the byte range of a response.
#include <cstdint>
#include <optional>
#include <string>

namespace mirelo {

// The UNC path (UTF-8) for a share URL file://server/share/..., or nothing
// when the browser is to handle the URL itself: not a file URL, a local one
// (file:///...), or one that would leave the share or reach a device (the
// hosts "." and "?", empty server or share names, "." and ".." segments, a
// decoded NUL, backslash or ':'). A '%' takes exactly two hex digits; any
// other '%' is kept as it is.
std::optional<std::string> share_path_for_url(const std::string& uri);

// The bytes a response carries: [start, end] of a file of `size` bytes;
// partial means status 206 with a Content-Range.
struct ByteRange {
  int64_t start = 0, end = -1;
  bool partial = false;
  int64_t length() const { return end - start + 1; }
};

// The Range header's "bytes=start[-end]" applied to a file of `size` bytes.
// A start outside the file gives the whole file; an end past the file or
// before the start is the last byte.
ByteRange parse_byte_range(const std::string& header, int64_t size);

// The response headers for that range, lines separated by LF.
std::string range_response_headers(const ByteRange& range, int64_t size);

}  // namespace mirelo
