// Feeds arbitrary bytes to the page-message scanner: the first byte picks the
// lookup (a key made of the next bytes, or an index), the rest is the text.
// Every value found must lie inside the text, and escaping must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webview/json.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t selector = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view key;
  std::size_t index = 0;
  if (selector & 0x80) {
    const std::size_t key_length = std::min<std::size_t>(selector & 0x0F, rest.size());
    key = rest.substr(0, key_length);
    rest.remove_prefix(key_length);
  } else {
    index = selector & 0x0F;
  }
  // A copy without spare bytes so that any read past the end trips ASan.
  const std::string text(rest);
  webview::detail::json_span span;
  const bool found = key.empty() ? webview::detail::json_scan(text.data(), text.size(), nullptr, index, &span)
                                 : webview::detail::json_scan(text.data(), text.size(), key.data(), key.size(), &span);
  if (found) {
    if (span.start < text.data() || span.length == 0 || span.start + span.length > text.data() + text.size()) {
      std::abort();
    }
  }
  const std::string parsed = webview::detail::json_parse(text, key, index);
  if (!found && !parsed.empty()) std::abort();

  // Escaping any bytes and reading them back as an array element gives them back
  // unless they hold a byte below 32 other than the named escapes (\u00xx is not
  // decoded), or bytes the scanner refuses in strings.
  const std::string escaped = "[" + webview::detail::json_escape(text) + "]";
  const std::string back = webview::detail::json_parse(escaped, "", 0);
  bool plain = true;
  for (unsigned char c : text) {
    if (c >= 0x7F || (c < 0x20 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r')) plain = false;
  }
  if (plain && back != text) std::abort();
  return 0;
}
