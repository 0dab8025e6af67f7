/*
 * Converts cookie fields to the JSON and units of the wire, and wire texts back to the numbers the
 * cookie manager takes. cookie_record_json gets its expiry from cookie_expires_ms;
 * cookie_expires_seconds and same_site_kind serve the other direction. The functions share no
 * state.
 */
#include "services/cookie_fields.h"

#include <cmath>
#include <cstdlib>

#include "wire/json_quote.h"

namespace mirelo {

std::optional<long long> cookie_expires_ms(bool is_session, double expires_seconds) {
  // Written as a negated `>=` so that NaN, too, gives nullopt and never reaches llround.
  if (is_session || !(expires_seconds >= 0)) return std::nullopt;
  return std::llround(expires_seconds * 1000.0);
}

double cookie_expires_seconds(std::string_view milliseconds) {
  return std::atof(std::string(milliseconds).c_str()) / 1000.0;
}

std::optional<int> same_site_kind(std::string_view text) {
  if (text == "lax") return 1;
  if (text == "strict") return 2;
  if (text == "none") return 0;
  return std::nullopt;
}

std::string cookie_record_json(const CookieFields& c) {
  const std::optional<long long> expires = cookie_expires_ms(c.is_session, c.expires);
  // A number other than 1 or 2 is written as "none", so the record stays well formed.
  const char* same_site = c.same_site == 1 ? "lax" : c.same_site == 2 ? "strict" : "none";
  std::string out = "{\"name\":" + json_quote(c.name) + ",\"value\":" + json_quote(c.value) +
                    ",\"domain\":" + json_quote(c.domain) + ",\"path\":" + json_quote(c.path) + ",\"expires\":";
  out += expires ? std::to_string(*expires) : "null";
  out += std::string(",\"secure\":") + (c.secure ? "true" : "false") +
         ",\"httpOnly\":" + (c.http_only ? "true" : "false") + ",\"sameSite\":\"" + same_site + "\"}";
  return out;
}

bool cookie_matches(const CookieFields& c, std::string_view name, std::string_view domain, std::string_view path) {
  return c.name == name && c.domain == domain && c.path == path;
}

}  // namespace mirelo
