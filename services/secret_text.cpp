/*
 * Joins service and account into a credential's target name and words the two JSON refusals of a
 * set; only numbers are inserted into those, so they need no escaping.
 */
#include "services/secret_text.h"

namespace mirelo {

std::string secret_target(std::string_view service, std::string_view account) {
  std::string target(service);
  target += '/';
  target += account;
  return target;
}

std::string secret_too_large_reply(std::size_t bytes) {
  return "{\"ok\":false,\"error\":\"secret too large: " + std::to_string(bytes) +
         " bytes (Windows Credential Manager allows " + std::to_string(kSecretMaxBytes) + ")\"}";
}

std::string secret_write_failed_reply(unsigned long error) {
  return "{\"ok\":false,\"error\":\"credential write failed (" + std::to_string(error) + ")\"}";
}

}  // namespace mirelo
