/*
 * Decides captions, texts and permission answers for page dialogs from plain strings, comparing
 * pages by the origin that url_origin gives.
 */
#include "events/page_dialogs.h"

#include "wire/url_origin.h"

namespace mirelo {

std::string page_dialog_caption(std::string_view page_uri, const std::string& app_title) {
  const std::string origin = url_origin(page_uri);
  const size_t separator = origin.find("://");
  const std::string host = separator == std::string::npos ? std::string() : origin.substr(separator + 3);
  return host.empty() ? app_title : host;
}

std::string leave_page_text(const std::string& message) {
  return message.empty() ? std::string("Changes you made may not be saved.") : message;
}

std::string permission_status_reply(std::string_view name) {
  static constexpr std::string_view kGranted[] = {"accessibility", "screen", "notifications", "microphone", "camera"};
  std::string_view status = "unsupported";
  // Names are compared byte for byte: "camera" is granted, "Camera" is unsupported.
  for (std::string_view granted : kGranted) {
    if (name == granted) status = "granted";
  }
  return "{\"status\":\"" + std::string(status) + "\"}";
}

bool clipboard_read_granted(std::string_view page_uri, std::string_view start_uri) {
  // Local file pages pass whatever the start page was.
  const std::string origin = url_origin(page_uri);
  if (origin == "file://") return true;
  // "null" is no origin at all (about:blank, data: and the like): two such
  // pages are not the same application.
  return origin != "null" && origin == url_origin(start_uri);
}

}  // namespace mirelo
