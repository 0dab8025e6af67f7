#pragma once
// The fixed reply bodies for what this platform or this build lacks.
#include <string_view>

namespace mirelo {

// A protocol feature Windows does not offer.
inline constexpr std::string_view kUnsupportedOnWindows = R"({"ok":false,"error":"unsupported on windows"})";
// A feature this build does not include (yet).
inline constexpr std::string_view kNotBuiltIn = R"({"ok":false,"error":"not built in"})";
// The answer to an availability question for a feature Windows lacks.
inline constexpr std::string_view kStatusUnsupported = R"({"status":"unsupported"})";

}  // namespace mirelo
