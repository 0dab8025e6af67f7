// VOICES, SAY and SAYSTOP through SAPI 5. The voice is created on the first
// SAY and kept for the life of the process; waiters only wait on it.
#include <windows.h>

#include <sapi.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "services/com_callback_win.h"
#include "services/speech.h"
#include "wire/command_handlers_win.h"
#include "wire/fields.h"
#include "wire/json_quote.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

constexpr CLSID kSpVoice = {0x96749377, 0x3391, 0x11d2, {0x9e, 0xe3, 0x00, 0xc0, 0x4f, 0x79, 0x73, 0x96}};
constexpr CLSID kSpObjectTokenCategory = {0xa910187f, 0x0c7a, 0x45ac, {0x92, 0xcc, 0x59, 0xed, 0xaf, 0xb7, 0x7b, 0x53}};
constexpr wchar_t kVoicesKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices";

std::string take_co_text(wchar_t* text) {
  std::string out = text ? narrow(text) : std::string();
  if (text) CoTaskMemFree(text);
  return out;
}

// Calls visit(token, id) for each installed voice, in SAPI's order, until it
// returns false. A failure ends the walk where it is.
template <class Visit>
void for_each_voice(Visit visit) {
  ComRef<ISpObjectTokenCategory> category;
  if (FAILED(CoCreateInstance(kSpObjectTokenCategory, nullptr, CLSCTX_ALL, __uuidof(ISpObjectTokenCategory),
                              reinterpret_cast<void**>(category.put()))) ||
      FAILED(category->SetId(kVoicesKey, FALSE)))
    return;
  ComRef<IEnumSpObjectTokens> tokens;
  if (FAILED(category->EnumTokens(nullptr, nullptr, tokens.put())) || !tokens) return;
  for (;;) {
    ComRef<ISpObjectToken> token;
    ULONG fetched = 0;
    if (tokens->Next(1, token.put(), &fetched) != S_OK || fetched != 1 || !token) return;
    wchar_t* id = nullptr;
    if (FAILED(token->GetId(&id))) return;
    const std::wstring token_id = id ? id : L"";
    if (id) CoTaskMemFree(id);
    if (!visit(token.get(), token_id)) return;
  }
}

class SapiVoice final : public SpeechVoice {
 public:
  explicit SapiVoice(ISpVoice* voice) : voice_(voice) {}
  bool speak(const std::string& text) override {
    return SUCCEEDED(voice_->Speak(widen(text).c_str(), SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML, nullptr));
  }
  void purge() override { voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr); }
  bool wait_until_done(int milliseconds) override {
    // S_OK when done, S_FALSE on time-out; any failure means no waiting is possible.
    const HRESULT hr = voice_->WaitUntilDone(static_cast<ULONG>(milliseconds));
    return hr != S_FALSE;
  }
  ISpVoice* get() const { return voice_; }

 private:
  ISpVoice* voice_;  // never released: the voice lives as long as the process
};

// UI thread: created on the first SAY.
SapiVoice* speech_voice = nullptr;

SpeechRequests& speech_requests() {
  static SpeechRequests requests(
      [](const std::string& id, bool ok) { send_reply(id, ok ? R"({"ok":true})" : R"({"ok":false})"); },
      [](std::function<void()> wait) { std::thread(std::move(wait)).detach(); });
  return requests;
}

}  // namespace

void run_command(Engine*, VoicesRecord& rec) {
  std::string list;
  for_each_voice([&](ISpObjectToken* token, const std::wstring& id) {
    // A token whose name cannot be read ends the list, as any failure reading the voices does.
    wchar_t* name = nullptr;
    if (FAILED(token->GetStringValue(nullptr, &name))) return false;
    const std::string voice_name = take_co_text(name);
    std::string language;
    ComRef<ISpDataKey> attributes;
    if (SUCCEEDED(token->OpenKey(L"Attributes", attributes.put())) && attributes) {
      wchar_t* lang = nullptr;
      if (SUCCEEDED(attributes->GetStringValue(L"Language", &lang))) language = take_co_text(lang);
    }
    if (!list.empty()) list += ',';
    list += "{\"id\":" + json_quote(narrow(id)) + ",\"name\":" + json_quote(voice_name) +
            ",\"lang\":" + json_quote(language) + ",\"quality\":\"default\"}";
    return true;
  });
  send_reply(rec.id, "{\"ok\":true,\"voices\":[" + list + "]}");
}

void run_command(Engine*, SayRecord& rec) {
  const std::vector<std::string> fields = split_fields(rec.rest);
  const std::string text = unescape_field(fields[0]);
  const std::string voice_id = fields.size() > 1 ? unescape_field(fields[1]) : std::string();
  const double rate = fields.size() > 2 ? std::atof(fields[2].c_str()) : 0;
  if (!speech_voice) {
    ISpVoice* voice = nullptr;
    if (FAILED(CoCreateInstance(kSpVoice, nullptr, CLSCTX_ALL, __uuidof(ISpVoice), reinterpret_cast<void**>(&voice))) ||
        !voice) {
      send_reply(rec.id, R"({"ok":false,"error":"speech unavailable"})");
      return;
    }
    speech_voice = new SapiVoice(voice);
  }
  if (!voice_id.empty()) {
    const std::wstring wanted = widen(voice_id);
    for_each_voice([&](ISpObjectToken* token, const std::wstring& id) {
      if (id != wanted) return true;
      speech_voice->get()->SetVoice(token);
      return false;
    });
  }
  if (auto sapi = sapi_rate(rate)) speech_voice->get()->SetRate(*sapi);
  speech_requests().say(*speech_voice, rec.id, text);
}

void run_command(Engine*, SayStopRecord&) { speech_requests().stop(speech_voice); }

}  // namespace mirelo
