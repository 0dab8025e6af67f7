/*
 * Reads a version text in one pass that has no failure result: empty text gives four zeros, which
 * the build check then rejects.
 */
#include "webview/detail/webview2_version.h"

#include <limits>

namespace webview::detail {

std::array<uint32_t, 4> parse_runtime_version(std::wstring_view text) {
  std::array<uint32_t, 4> parts{};
  size_t part = 0;
  bool in_digits = true;  // still reading the leading digits of this part
  for (wchar_t c : text) {
    if (c == L'.') {
      if (++part == parts.size()) break;
      in_digits = true;
      continue;
    }
    // Skips to the next dot, so "12a3" counts as 12, not 123.
    if (!in_digits) continue;
    if (c < L'0' || c > L'9') {
      in_digits = false;
      continue;
    }
    // 64 bits hold the largest part times ten plus nine, so the clamp below compares an unwrapped
    // value.
    uint64_t next = uint64_t{parts[part]} * 10 + static_cast<uint32_t>(c - L'0');
    parts[part] = next > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                               : static_cast<uint32_t>(next);
  }
  return parts;
}

bool runtime_build_acceptable(std::wstring_view version_text) {
  // "120.0.2210.91" yields 2210 and passes; "120.0" yields 0 and fails.
  return parse_runtime_version(version_text)[2] >= kMinimumRuntimeBuild;
}

}  // namespace webview::detail
