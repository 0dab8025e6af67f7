/*
 * Classifies an --open argument and builds the JSON line for it, quoting the text with json_quote
 * before placing it in the line.
 */
#include "launcher/instance_payload.h"

#include "wire/json_quote.h"

namespace mirelo {

OpenPayloadKind open_payload_kind(std::string_view argument, bool names_existing_path) {
  if (argument.find("://") != std::string_view::npos) {
    return names_existing_path ? OpenPayloadKind::paths : OpenPayloadKind::url;
  }
  return argument.empty() ? OpenPayloadKind::activate : OpenPayloadKind::paths;
}

std::string open_payload(OpenPayloadKind kind, std::string_view text) {
  switch (kind) {
    case OpenPayloadKind::activate:
      return "{\"activate\":true}\n";
    case OpenPayloadKind::url:
      return "{\"url\":" + json_quote(text) + "}\n";
    case OpenPayloadKind::paths:
      break;
  }
  return "{\"paths\":[" + json_quote(text) + "]}\n";
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace mirelo
