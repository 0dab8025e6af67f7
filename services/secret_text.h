#pragma once
// The texts of SECRET that do not need Windows: where a secret is kept and
// what the backend is told when one cannot be.
#include <cstddef>
#include <string>
#include <string_view>

namespace mirelo {

// The Credential Manager's limit on one generic credential's blob.
inline constexpr std::size_t kSecretMaxBytes = 2560;

// service + "/" + account: the slash is always there, either side may be empty.
std::string secret_target(std::string_view service, std::string_view account);

// The answer to a set whose value is over kSecretMaxBytes.
std::string secret_too_large_reply(std::size_t bytes);
// The answer to a failed CredWriteW.
std::string secret_write_failed_reply(unsigned long error);

}  // namespace mirelo
