#pragma once
// Version texts of WebView2 runtimes ("120.0.2210.91"). Portable so that the
// rules can be tested without Windows.
#include <array>
#include <cstdint>
#include <string_view>

namespace webview::detail {

// The oldest runtime build the launcher accepts: anything older counts as absent.
inline constexpr uint32_t kMinimumRuntimeBuild = 1150;

// Up to four unsigned parts separated by '.'; missing parts are 0. A part is
// the value of its leading decimal digits (0 when it has none), saturated at
// UINT32_MAX; parts after the fourth are ignored.
std::array<uint32_t, 4> parse_runtime_version(std::wstring_view text);

// Only the build (third part) decides whether a runtime is usable.
bool runtime_build_acceptable(std::wstring_view version_text);

}  // namespace webview::detail
