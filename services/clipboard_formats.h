#pragma once
// The byte layouts the clipboard speaks, built and read without Windows: the
// "HTML Format" block, a 32-bit bottom-up DIB, the CF_HDROP file list, the
// image field's payload, and the snapshot JSON. clipboard_win.cpp places and
// reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo {

// header + "<html><body><!--StartFragment-->" + html +
// "<!--EndFragment--></body></html>"
// + one zero byte. The header's four ten-digit offsets count bytes from the
// start of the block (StartHTML is always 105).
std::string build_html_clipboard(std::string_view html);

// The fragment between StartFragment and EndFragment of an "HTML Format" block
// of `size` bytes. The block is never read past `size`, and stops at a zero
// byte before it: another program's block need not be zero-terminated.
// nullopt when a marker is missing or the offsets do not lie in the block.
std::optional<std::string> html_fragment(const char *data, size_t size);

// A 40-byte BITMAPINFOHEADER (32 bits, BI_RGB, positive height) and the rows
// of a top-down 32-bit image turned bottom-up. `stride` is the distance
// between source rows in bytes. nullopt when the size does not fit the
// largest block we place, or when width, height or stride are not usable.
std::optional<std::vector<uint8_t>> build_dib(uint32_t width, uint32_t height, int64_t stride, const uint8_t *rows);
// Images above this many bytes of DIB are refused.
inline constexpr uint64_t kMaxDibBytes = 512ull * 1024 * 1024;

// What to decode from an image field: after the first "," of a "data:" URL
// (empty without a comma), else the whole field.
std::string_view image_payload(std::string_view field);

// Standard base64 as CryptStringToBinaryA(CRYPT_STRING_BASE64) reads it:
// whitespace is skipped, "=" padding ends the data; nullopt for any other
// character outside the alphabet, a dangling single character, or no data.
std::optional<std::vector<uint8_t>> decode_base64(std::string_view text);

// What a clipboard snapshot found; strings are raw UTF-8 (quoted here).
struct ClipboardSnapshot {
  uint32_t change_count = 0;
  std::optional<std::string> text, html;
  bool files = false;  // a file list was on the clipboard, even an empty one
  std::vector<std::string> paths;
  std::optional<std::string> image_path;
  uint32_t image_width = 0, image_height = 0;
};
// A JSON array of strings, each quoted with json_quote.
std::string json_string_array(const std::vector<std::string> &items);

// The "clipboard" answer, fields in their fixed order; kind is files, image,
// text or empty, the first that applies.
std::string format_clipboard_snapshot(const ClipboardSnapshot &snapshot);
// The answer when the clipboard could not be opened.
std::string format_clipboard_unavailable(uint32_t change_count);
// The "clipboard:count" answer.
std::string format_clipboard_count(uint32_t change_count);

// "mirelo-clip-" + pid + "-" + sequence + ".png" in the temporary folder
// (which ends with its separator, as GetTempPathW gives it).
std::u16string clipboard_image_path(std::u16string_view temp_folder, uint32_t process_id, uint32_t sequence);

}  // namespace mirelo
