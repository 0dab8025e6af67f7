/*
 * Decides whether a file URL names a file on a share, and which bytes of that file to send.
 * share_path_for_url decodes the URL first and then checks and splits the decoded text, so an
 * escaped character is judged by what it stands for. parse_byte_range yields inclusive bounds, and
 * range_response_headers derives both the length and the Content-Range from them, so the two
 * agree.
 */
#include "events/file_serving.h"

#include <limits>
#include <vector>

namespace mirelo {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes, as 0 + 2 is below 3, and becomes 'A';
    // "%4" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Windows drops trailing dots and spaces from a path component, so "..." and
// ". ." climb as ".." does.
bool dots_only(const std::string& segment) {
  if (segment.empty() || segment[0] != '.') return false;
  return segment.find_first_not_of(". ") == std::string::npos;
}

// atoll's reading (spaces, a sign, digits; none gives 0), saturating instead
// of overflowing.
int64_t number_at(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const int digit = text[at] - '0';
    // Tests before multiplying, because signed overflow is undefined; once at the maximum, further
    // digits leave it there.
    value = value > (std::numeric_limits<int64_t>::max() - digit) / 10 ? std::numeric_limits<int64_t>::max()
                                                                       : value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<std::string> share_path_for_url(const std::string& uri) {
  static const std::string kScheme = "file://";
  // The length test must come first so that uri[7], the first character after the scheme, exists;
  // a slash there means an empty host.
  if (uri.size() < 8 || uri.compare(0, kScheme.size(), kScheme) != 0 || uri[7] == '/') return std::nullopt;
  const std::string decoded = percent_decoded(uri.substr(kScheme.size()));
  // The explicit length 3 keeps the NUL in the set; without it the literal would end at once and
  // nothing would be found.
  if (decoded.find_first_of(std::string("\0\\:", 3)) != std::string::npos) return std::nullopt;

  std::vector<std::string> segments;
  for (size_t from = 0;;) {
    const size_t slash = decoded.find('/', from);
    segments.push_back(decoded.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  // A server and a share name: nothing else is a share.
  if (segments.size() < 2 || segments[0].empty() || segments[1].empty()) return std::nullopt;
  if (segments[0] == "?") return std::nullopt;
  for (const std::string& segment : segments)
    if (dots_only(segment)) return std::nullopt;

  std::string path = "\\\\";
  for (size_t i = 0; i < segments.size(); ++i) path += (i ? "\\" : "") + segments[i];
  return path;
}

ByteRange parse_byte_range(const std::string& header, int64_t size) {
  // An empty file gives 0 to -1, a length of 0.
  ByteRange whole{0, size - 1, false};
  static const std::string kUnit = "bytes=";
  if (header.compare(0, kUnit.size(), kUnit) != 0) return whole;
  const int64_t start = number_at(header, kUnit.size());
  if (start < 0 || start >= size) return whole;
  ByteRange range{start, size - 1, true};
  // Skips the number's first character, which may be a sign. With 1000 bytes, "bytes=100-199"
  // gives 100 to 199, and "bytes=900-5000" gives 900 to 999.
  const size_t dash = header.find('-', kUnit.size() + 1);
  if (dash != std::string::npos && dash + 1 < header.size()) {
    const int64_t end = number_at(header, dash + 1);
    if (end >= start && end < size) range.end = end;
  }
  return range;
}

std::string range_response_headers(const ByteRange& range, int64_t size) {
  std::string headers =
      "Access-Control-Allow-Origin: *\nAccept-Ranges: bytes\nContent-Length: " + std::to_string(range.length());
  if (range.partial)
    headers += "\nContent-Range: bytes " + std::to_string(range.start) + "-" + std::to_string(range.end) + "/" +
               std::to_string(size);
  return headers;
}

}  // namespace mirelo
