// AUTH through Windows.Security.Credentials.UI.UserConsentVerifier, reached
// at run time through combase (a missing export would stop the program from
// loading). The interfaces are declared here in their ABI order.
#include <windows.h>

#include <inspectable.h>
#include <winstring.h>

#include <memory>
#include <string>

#include "launcher/ui_queue_win.h"
#include "services/auth_flow.h"
#include "services/com_callback_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// The runtime hands these values to Invoke as a plain int, so the numbers are part of the ABI and
// must not be changed.
enum class AsyncStatus : int { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

struct IAuthAvailabilityOperation;
struct IAuthResultOperation;

// Handler interfaces derive from IUnknown, not IInspectable, so Invoke sits in the fourth vtable
// slot, right after Release. Changing the base or adding a method ahead of it would make the
// runtime call the wrong function.
struct IAuthAvailabilityCompleted : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAuthAvailabilityOperation* operation, AsyncStatus status) = 0;
};
struct IAuthResultCompleted : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAuthResultOperation* operation, AsyncStatus status) = 0;
};
// IUnknown and IInspectable fill the first six slots, so put_Completed is the seventh and
// GetResults the ninth. get_Completed is not called here but has to stay, because it holds the
// slot between them.
struct IAuthAvailabilityOperation : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IAuthAvailabilityCompleted* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IAuthAvailabilityCompleted** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(int* availability) = 0;
};
struct IAuthResultOperation : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IAuthResultCompleted* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IAuthResultCompleted** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(int* result) = 0;
};
struct IUserConsentVerifierStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CheckAvailabilityAsync(IAuthAvailabilityOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestVerificationAsync(HSTRING message, IAuthResultOperation** operation) = 0;
};

}  // namespace
}  // namespace mirelo

// Gives __uuidof a value for the handler interfaces, which ComUnknown compares with in
// QueryInterface. The macro has to stand at global scope, hence the closed and reopened
// namespaces, and before complete_with is instantiated.
__CRT_UUID_DECL(mirelo::IAuthAvailabilityCompleted, 0x28988174, 0xace2, 0x5c15, 0xa0, 0xdf, 0x58, 0x0a, 0x26, 0xd9,
                0x42, 0x94)
__CRT_UUID_DECL(mirelo::IAuthResultCompleted, 0x0cffc6c9, 0x4c2b, 0x5cd4, 0xb3, 0x8c, 0x7b, 0x8d, 0xf3, 0xff, 0x5a,
                0xfb)

namespace mirelo {
namespace {

constexpr IID kVerifierStaticsIid = {0xaf4f3f91, 0x564c, 0x4ddc, {0xb8, 0xb5, 0x97, 0x34, 0x47, 0x62, 0x7c, 0x65}};
constexpr wchar_t kVerifierClass[] = L"Windows.Security.Credentials.UI.UserConsentVerifier";
// Results reported when an operation gives none, one for each kind of operation. Both are nonzero,
// while 0 means Available or Verified in the WinRT enums, so a failed read does not look like a
// success.
constexpr int kDeviceNotPresent = 1, kCanceled = 6;

// Entry points looked up by name. loaded() wants all four, so a partly resolved set counts as no
// combase at all, and callers need to test only once.
struct Combase {
  HRESULT(WINAPI* ro_initialize)(int) = nullptr;
  HRESULT(WINAPI* get_factory)(HSTRING, REFIID, void**) = nullptr;
  HRESULT(WINAPI* create_string)(PCWSTR, UINT32, HSTRING*) = nullptr;
  HRESULT(WINAPI* delete_string)(HSTRING) = nullptr;
  bool loaded() const { return ro_initialize && get_factory && create_string && delete_string; }
};

const Combase& combase() {
  // The static runs the lookup once, even with several threads calling, and keeps a failed result
  // too. The module is not freed, so the pointers stay valid as long as the process runs.
  static const Combase functions = [] {
    Combase c;
    if (HMODULE module = LoadLibraryW(L"combase.dll")) {
      c.ro_initialize =
          reinterpret_cast<decltype(c.ro_initialize)>(reinterpret_cast<void*>(GetProcAddress(module, "RoInitialize")));
      c.get_factory = reinterpret_cast<decltype(c.get_factory)>(
          reinterpret_cast<void*>(GetProcAddress(module, "RoGetActivationFactory")));
      c.create_string = reinterpret_cast<decltype(c.create_string)>(
          reinterpret_cast<void*>(GetProcAddress(module, "WindowsCreateString")));
      c.delete_string = reinterpret_cast<decltype(c.delete_string)>(
          reinterpret_cast<void*>(GetProcAddress(module, "WindowsDeleteString")));
    }
    return c;
  }();
  return functions;
}

// Owns one HSTRING for a scope. The constructor calls through combase() without a check, so
// loaded() must have been true before one is made; open() sees to that.
class ScopedHstring {
 public:
  explicit ScopedHstring(const std::wstring& text) {
    if (FAILED(combase().create_string(text.c_str(), static_cast<UINT32>(text.size()), &value_))) value_ = nullptr;
  }
  ~ScopedHstring() {
    if (value_) combase().delete_string(value_);
  }
  HSTRING get() const { return value_; }
  bool ok() const { return value_ != nullptr; }

 private:
  HSTRING value_ = nullptr;
};

// Sets a completion handler that reads the operation's result (default
// `fallback` when GetResults writes nothing) and hands it on.
template <class Handler, class Operation>
bool complete_with(Operation* operation, int fallback, AuthCompletion done) {
  // The closure keeps no reference to the operation and uses the one Invoke receives, so handler
  // and operation do not hold each other alive.
  auto* handler =
      make_completion<Handler, Operation*, AsyncStatus>([fallback, done](Operation* op, AsyncStatus status) {
        int value = fallback;
        // GetResults is asked only after Completed, and the order of the tests matters. A canceled
        // verification skips it and calls done(false, 6), with the fallback untouched.
        const bool completed = op && status == AsyncStatus::Completed && SUCCEEDED(op->GetResults(&value));
        done(completed, value);
      });
  if (!handler) return false;
  // The operation takes its own reference to the handler, so ours is released whether or not this
  // succeeds. If the operation has already finished, the handler may run before put_Completed
  // returns.
  const bool set = SUCCEEDED(operation->put_Completed(handler));
  handler->Release();
  return set;
}

// open() must return true before the other calls, since check_availability and
// request_verification use statics_ without testing it.
class WinrtAuth final : public AuthPlatform {
 public:
  ~WinrtAuth() override = default;
  bool open() override {
    const Combase& c = combase();
    if (!c.loaded()) return false;
    const HRESULT init = c.ro_initialize(0);  // RO_INIT_SINGLETHREADED
    // S_FALSE means the thread was already initialized, and RPC_E_CHANGED_MODE that it already
    // runs in the other apartment mode. COM is usable in both cases, so only other failures stop
    // here.
    if (init != S_OK && init != S_FALSE && init != RPC_E_CHANGED_MODE) return false;
    ScopedHstring name(kVerifierClass);
    IUserConsentVerifierStatics* statics = nullptr;
    if (!name.ok() || FAILED(c.get_factory(name.get(), kVerifierStaticsIid, reinterpret_cast<void**>(&statics))) ||
        !statics)
      return false;
    // The factory call returned a reference that is ours; reset() takes it over without another
    // AddRef, and ComRef releases it along with this object.
    statics_.reset(statics);
    return true;
  }
  bool check_availability(AuthCompletion done) override {
    ComRef<IAuthAvailabilityOperation> operation;
    if (FAILED(statics_->CheckAvailabilityAsync(operation.put())) || !operation) return false;
    return complete_with<IAuthAvailabilityCompleted>(operation.get(), kDeviceNotPresent, std::move(done));
  }
  bool request_verification(const std::string& message, AuthCompletion done) override {
    ScopedHstring text(widen(message));
    ComRef<IAuthResultOperation> operation;
    if (!text.ok() || FAILED(statics_->RequestVerificationAsync(text.get(), operation.put())) || !operation)
      return false;
    return complete_with<IAuthResultCompleted>(operation.get(), kCanceled, std::move(done));
  }
  void post_to_ui(std::function<void()> step) override {
    // The queue passes an Engine*, which the wrapper drops. Without the mirelo:: qualifier the
    // name would find this member function instead of the queue's.
    mirelo::post_to_ui([step = std::move(step)](Engine*) { step(); });
  }

 private:
  ComRef<IUserConsentVerifierStatics> statics_;
};

}  // namespace

void run_command(Engine*, AuthRecord& rec) {
  // The platform object is shared because the flow goes on after this function returns. The reply
  // is sent from the callback, so nothing is answered here.
  start_auth(std::make_shared<WinrtAuth>(), rec.id, rec.reason,
             [](const std::string& id, bool ok) { send_reply(id, ok ? R"({"ok":true})" : R"({"ok":false})"); });
}

}  // namespace mirelo
