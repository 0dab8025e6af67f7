#pragma once
// The lines the hand-off modes write to a running instance's pipe.
#include <string>
#include <string_view>

namespace mirelo {

enum class OpenPayloadKind { activate, url, paths };

// What an --open argument asks for. `names_existing_path` is consulted only
// for an argument holding "://": a file or folder of that name is still a path.
OpenPayloadKind open_payload_kind(std::string_view argument, bool names_existing_path);

// The JSON line plus LF: {"activate":true}, {"url":text} or {"paths":[text]}.
// `text` is ignored for the activate payload.
std::string open_payload(OpenPayloadKind kind, std::string_view text);

// True when the text holds CR or LF: written to a line-oriented pipe it would
// turn into more than one line.
bool has_line_break(std::string_view text);

}  // namespace mirelo
