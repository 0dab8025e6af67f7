#pragma once
// What the probe programs share when they play a WebView2 host: one-interface
// COM callbacks and "key=value" output lines.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

namespace mirelo::probe {

inline std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

inline void print(const char* key, const std::string& value) {
  std::printf("%s=%s\n", key, value.c_str());
  std::fflush(stdout);
}

// A CoTaskMemAlloc'd out string as UTF-8, freed.
inline std::string take(LPWSTR text) {
  std::string out = text ? utf8(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

// Runs the thread's messages until `done` is set or `ms` milliseconds pass.
inline void pump_until(const bool& done, ULONGLONG ms) {
  const ULONGLONG until = GetTickCount64() + ms;
  while (!done && GetTickCount64() < until) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (!done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

// A one-interface COM callback whose Invoke runs a function; lives as long as
// the program, which ends right after the session.
template <typename Interface, typename... Args>
class Callback final : public Interface {
 public:
  Callback(const IID& iid, std::function<HRESULT(Args...)> run) : iid_(iid), run_(std::move(run)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == iid_) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return run_(args...); }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> run_;
};

}  // namespace mirelo::probe
