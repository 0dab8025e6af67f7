/*
 * Converts between plain values and the byte blocks and JSON text of the clipboard, using only the
 * memory passed in and keeping no state between calls. An image field goes through image_payload
 * and decode_base64, and once it has been turned into pixels, build_dib lays them out. HTML is
 * wrapped by build_html_clipboard and unwrapped by html_fragment, which trusts offsets only after
 * checking them against the block. Input that cannot be used gives nullopt, not a partial result.
 */
#include "services/clipboard_formats.h"

#include <cstdio>
#include <cstring>

#include "wire/json_quote.h"

namespace mirelo {
namespace {

// The marks must touch the html on both sides, because the offsets are computed from these
// lengths. Each string is 32 bytes long.
constexpr std::string_view kFragmentPrefix = "<html><body><!--StartFragment-->";
constexpr std::string_view kFragmentSuffix = "<!--EndFragment--></body></html>";

// Writes little-endian byte by byte, whatever the alignment of `at`. The caller must have sized
// the vector, as nothing is checked or grown here.
void put_u16(std::vector<uint8_t> &out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The decimal number after `marker`, read like strtol (optional spaces and
// sign, then digits); nullopt when the marker is absent.
std::optional<int64_t> number_after(std::string_view data, std::string_view marker) {
  const size_t at = data.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  size_t i = at + marker.size();
  while (i < data.size() && (data[i] == ' ' || data[i] == '\t')) ++i;
  bool negative = false;
  // Either sign is consumed, but only a minus makes the result negative.
  if (i < data.size() && (data[i] == '-' || data[i] == '+')) negative = data[i++] == '-';
  int64_t value = 0;
  for (; i < data.size() && data[i] >= '0' && data[i] <= '9'; ++i) {
    if (value > (int64_t{1} << 40)) break;  // far beyond any block; keeps the sum finite
    value = value * 10 + (data[i] - '0');
  }
  // A marker with no digits after it gives 0, not nullopt.
  return negative ? -value : value;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string build_html_clipboard(std::string_view html) {
  // The header's exact length: 13 bytes for Version, then 22, 20, 26 and 24 for the offset lines.
  // The zero-padded ten-digit fields keep it constant, so the offsets can be computed before the
  // header is written. For 8 bytes of html they are 137 and 145 for the fragment and 177 for
  // EndHTML.
  constexpr size_t kHeaderLength = 105;
  const size_t start_fragment = kHeaderLength + kFragmentPrefix.size();
  const size_t end_fragment = start_fragment + html.size();
  const size_t end_html = end_fragment + kFragmentSuffix.size();
  char header[160];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%"
                "010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                kHeaderLength, end_html, start_fragment, end_fragment);
  std::string out(header);
  out.append(kFragmentPrefix).append(html).append(kFragmentSuffix);
  // The zero byte follows EndHTML and is not counted in any offset.
  out.push_back('\0');
  return out;
}

std::optional<std::string> html_fragment(const char *data, size_t size) {
  if (data == nullptr) return std::nullopt;
  const std::string_view block(data, strnlen(data, size));
  // The colon belongs to the marker: it keeps the search from matching the <!--StartFragment-->
  // comment in the markup.
  const auto start = number_after(block, "StartFragment:");
  const auto end = number_after(block, "EndFragment:");
  if (!start || !end) return std::nullopt;
  // Checked while still signed, before the casts to size_t. An empty fragment, where both offsets
  // are equal, is refused too.
  if (*start < 0 || *start >= *end || *end > static_cast<int64_t>(block.size())) return std::nullopt;
  return std::string(block.substr(static_cast<size_t>(*start), static_cast<size_t>(*end - *start)));
}

std::optional<std::vector<uint8_t>> build_dib(uint32_t width, uint32_t height, int64_t stride, const uint8_t *rows) {
  if (width == 0 || height == 0 || rows == nullptr) return std::nullopt;
  // Every size in 64 bits: W x H x 4 passes 4 GB long before either side does.
  const uint64_t row_bytes = uint64_t{width} * 4;
  // For 1920x1080 this is 40 + 7680 * 1080 = 8294440 bytes. The limit on each side below also
  // keeps the product under 2^64, so a wrapped total cannot pass the size test.
  const uint64_t total = 40 + row_bytes * height;
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || total > kMaxDibBytes) return std::nullopt;
  const uint64_t stride_abs = static_cast<uint64_t>(stride < 0 ? -stride : stride);
  // A longer stride is fine, as the padding is skipped when rows are copied. A shorter one would
  // make rows overlap or read past the source.
  if (stride_abs < row_bytes) return std::nullopt;
  std::vector<uint8_t> out(static_cast<size_t>(total), 0);
  // Fields of the header by offset: its size, width, height, one plane, 32 bits per pixel. The
  // rest stays zero from the vector's construction, which gives BI_RGB.
  put_u32(out, 0, 40);
  put_u32(out, 4, width);
  put_u32(out, 8, height);
  put_u16(out, 12, 1);
  put_u16(out, 14, 32);
  for (uint32_t i = 0; i < height; ++i) {
    // Signed arithmetic lets a negative stride walk backwards from the top row. With height 3,
    // source row 0 lands in row 2 of the block and row 2 in row 0.
    const uint8_t *source = rows + static_cast<int64_t>(i) * stride;
    std::memcpy(out.data() + 40 + row_bytes * (height - 1 - i), source, static_cast<size_t>(row_bytes));
  }
  return out;
}

std::string_view image_payload(std::string_view field) {
  if (field.substr(0, 5) != "data:") return field;
  const size_t comma = field.find(',');
  // Without a comma the empty view makes decode_base64 return nullopt, so a malformed data URL
  // ends as "no image".
  return comma == std::string_view::npos ? std::string_view() : field.substr(comma + 1);
}

std::optional<std::vector<uint8_t>> decode_base64(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  bool padded = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      padded = true;
      continue;
    }
    const int v = base64_value(c);
    // Once a "=" was seen, only more "=" or whitespace may follow. The number of "=" is not
    // checked: "QQ", "QQ=" and "QQ==" all decode to "A".
    if (v < 0 || padded) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    // Four characters of 6 bits make three bytes: "TWFu" becomes "Man".
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // One leftover character has only 6 bits, too few for a byte. Two carry 12 bits, of which the
  // low 4 are dropped; three carry 18, of which the low 2 are dropped, so "TWE=" gives "Ma".
  if (count == 1) return std::nullopt;
  if (count == 2) out.push_back(static_cast<uint8_t>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string json_string_array(const std::vector<std::string> &items) {
  std::string out = "[";
  for (const std::string &item : items) {
    // The size is 1 while only the bracket is there, so the first item gets no comma.
    if (out.size() > 1) out += ',';
    out += json_quote(item);
  }
  return out + "]";
}

std::string format_clipboard_snapshot(const ClipboardSnapshot &s) {
  // Kind names only the first match; text and html are still written below when files or an image
  // were found as well.
  const char *kind = s.files ? "files" : s.image_path ? "image" : s.text ? "text" : "empty";
  std::string out = std::string("{\"kind\":\"") + kind + "\",\"changeCount\":" + std::to_string(s.change_count);
  out += ",\"text\":" + (s.text ? json_quote(*s.text) : std::string("null"));
  out += ",\"html\":" + (s.html ? json_quote(*s.html) : std::string("null"));
  out += ",\"paths\":" + json_string_array(s.paths) + ",\"image\":";
  if (s.image_path) {
    out += json_quote(*s.image_path) + ",\"imageSize\":{\"width\":" + std::to_string(s.image_width) +
           ",\"height\":" + std::to_string(s.image_height) + "}";
  } else {
    out += "null,\"imageSize\":null";
  }
  out +=
      ",\"color\":null,\"concealed\":false,\"sourceApp\":null,\"sourceURL\":"
      "null}";
  return out;
}

std::string format_clipboard_unavailable(uint32_t change_count) {
  return "{\"kind\":\"empty\",\"changeCount\":" + std::to_string(change_count) + "}";
}

std::string format_clipboard_count(uint32_t change_count) {
  return "{\"changeCount\":" + std::to_string(change_count) + "}";
}

std::u16string clipboard_image_path(std::u16string_view temp_folder, uint32_t process_id, uint32_t sequence) {
  const std::string tail = "mirelo-clip-" + std::to_string(process_id) + "-" + std::to_string(sequence) + ".png";
  std::u16string out(temp_folder);
  // The tail is plain ASCII, so widening each char to one UTF-16 unit is exact.
  out.append(tail.begin(), tail.end());
  return out;
}

}  // namespace mirelo
