// SECRET: one generic credential per service and account in the user's
// Credential Manager. The secret's bytes are stored exactly as received and
// never written anywhere else (no diagnostics carry them).
#include <windows.h>

#include <wincred.h>

#include <string>
#include <vector>

#include "services/secret_text.h"
#include "wire/command_handlers_win.h"
#include "wire/fields.h"
#include "wire/json_quote.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// A missing credential is a successful answer with null, which keeps it apart from a stored empty
// value, answered as an empty string.
std::string secret_get(const std::wstring& target) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    if (GetLastError() == ERROR_NOT_FOUND) return R"({"ok":true,"value":null})";
    return R"({"ok":false,"error":"credential read failed"})";
  }
  // The blob has a size and no terminator, so the length is passed explicitly. The copy must be
  // made before CredFree releases the memory.
  std::string value(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  CredFree(credential);
  std::string reply = "{\"ok\":true,\"value\":" + json_quote(value) + "}";
  // Wipes the plain copy, in a way the compiler may not drop. The reply still holds the secret
  // until run_command clears it after sending.
  SecureZeroMemory(value.data(), value.size());
  return reply;
}

// The credential only points into target, user and value, so all three must live until CredWriteW
// returns. The size check comes before the narrowing to DWORD.
std::string secret_set(const std::wstring& target, const std::string& account, std::string& value) {
  if (value.size() > kSecretMaxBytes) return secret_too_large_reply(value.size());
  std::wstring user = widen(account);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = const_cast<wchar_t*>(target.c_str());
  credential.CredentialBlobSize = static_cast<DWORD>(value.size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(value.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = user.data();
  if (!CredWriteW(&credential, 0)) return secret_write_failed_reply(GetLastError());
  return R"({"ok":true})";
}

// Deleting what is not there counts as success, so repeating a delete gives the same answer.
std::string secret_delete(const std::wstring& target) {
  if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND) return R"({"ok":true})";
  return R"({"ok":false,"error":"credential delete failed"})";
}

}  // namespace

void run_command(Engine*, SecretRecord& rec) {
  std::vector<std::string> fields = split_fields(rec.rest);
  auto field = [&](size_t i) { return i < fields.size() ? unescape_field(fields[i]) : std::string(); };
  // A reference into fields, which is zeroed below: every comparison with op must come before
  // that.
  const std::string& op = fields[0];
  std::string service = field(1), account = field(2), value = field(3);
  const std::wstring target = widen(secret_target(service, account));
  std::string reply;
  if (op == "get") {
    reply = secret_get(target);
  } else if (op == "set") {
    reply = secret_set(target, account, value);
  } else if (op == "del") {
    reply = secret_delete(target);
  } else {
    reply = R"({"ok":false,"error":"unknown op"})";
  }
  // The escaped and the plain copies of the secret go as soon as they are used.
  SecureZeroMemory(value.data(), value.size());
  for (std::string& f : fields) SecureZeroMemory(f.data(), f.size());
  SecureZeroMemory(rec.rest.data(), rec.rest.size());
  send_reply(rec.id, reply);
  // After a get the reply contains the secret as well, so it is wiped too, but only once
  // send_reply has returned.
  SecureZeroMemory(reply.data(), reply.size());
}

}  // namespace mirelo
