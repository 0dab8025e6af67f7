#pragma once
// The mapping between the cookie manager's fields and COOKIES on the wire,
// apart from the COM calls that read and write them.
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

// One cookie as the cookie manager reports it, texts already in UTF-8.
struct CookieFields {
  std::string name, value, domain, path;
  double expires = -1;  // seconds since 1970
  bool is_session = true, secure = false, http_only = false;
  int same_site = 0;  // COREWEBVIEW2_COOKIE_SAME_SITE_KIND: 0 none, 1 lax, 2 strict
};

// {"name":..,"value":..,"domain":..,"path":..,"expires":..,"secure":..,"httpOnly":..,"sameSite":..}
std::string cookie_record_json(const CookieFields& cookie);

// Milliseconds since 1970 for a cookie's expiry, null (nullopt) for a session
// cookie or a negative expiry. Rounded, not truncated: seconds are a double,
// and T / 1000 * 1000 is not always T again.
std::optional<long long> cookie_expires_ms(bool is_session, double expires_seconds);
// The expiry the cookie manager takes for the wire's milliseconds text.
double cookie_expires_seconds(std::string_view milliseconds);

// "lax" 1, "strict" 2, "none" 0; anything else keeps the cookie's default.
std::optional<int> same_site_kind(std::string_view text);

// A cookie that COOKIES delete removes: name, then domain, then path equal byte
// for byte (an empty argument matches only an empty field).
bool cookie_matches(const CookieFields& cookie, std::string_view name, std::string_view domain, std::string_view path);

}  // namespace mirelo
