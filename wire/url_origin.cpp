#include "wire/url_origin.h"

#include "wire/ascii_case.h"

namespace mirelo {
namespace {

bool is_default_port(std::string_view scheme, std::string_view port) {
  return port == "0" || (port == "80" && scheme == "http") || (port == "443" && scheme == "https");
}

}  // namespace

std::string url_origin(std::string_view uri) {
  const auto marker = uri.find("://");
  if (marker == std::string_view::npos) return "null";
  const std::string scheme = lower_ascii(uri.substr(0, marker));
  if (scheme == "file") return "file://";

  std::string_view authority = uri.substr(marker + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The origin is the host the browser talks to; whatever precedes the last
  // "@" is user info and must never be taken for the host.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  // A ":" followed later by "]" lies inside a bracketed IPv6 host, not
  // before a port.
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos &&
      is_default_port(scheme, authority.substr(colon + 1)))
    authority = authority.substr(0, colon);

  std::string origin = scheme;
  origin += "://";
  origin += authority;
  return origin;
}

}  // namespace mirelo
