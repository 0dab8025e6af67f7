// Runs the launcher's WebView2 runtime discovery and prints what it found, one
// "key=value" line each, for the Wine tests of discovery:
//   webview2_probe version            runtime_version with the loader beside us
//   webview2_probe client [folder]    find_runtime_client
//   webview2_probe create [folder]    create_webview2_environment, then waits
//                                     up to 10 s for the completion
// After each: which WebView2 libraries this process has loaded, and from where.
#include <windows.h>

#include <cstdio>
#include <string>

#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/backends/webview2_runtime_win.h"

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void print(const char* key, const std::string& value) {
  std::printf("%s=%s\n", key, value.c_str());
  std::fflush(stdout);
}

std::string module_path(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(name);
  if (!module) return "none";
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  return utf8(path);
}

std::string hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lx", static_cast<unsigned long>(hr));
  return buffer;
}

class EnvironmentCompleted final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on main's stack
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT hr, ICoreWebView2Environment* environment) override {
    done = true;
    result = hr;
    got_environment = environment != nullptr;
    return S_OK;
  }

  bool done = false;
  HRESULT result = S_OK;
  bool got_environment = false;

 private:
  ULONG refs_ = 1;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace webview::detail;
  std::wstring command = argc > 1 ? argv[1] : L"";
  const wchar_t* folder = argc > 2 ? argv[2] : nullptr;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  if (command == L"version") {
    HMODULE loader = load_webview2_loader();
    auto version = runtime_version(loader);
    print("version", version ? utf8(*version) : "none");
  } else if (command == L"client") {
    runtime_client client = find_runtime_client(folder);
    print("found", client.found ? "1" : "0");
    print("kind", std::to_string(client.runtime_kind));
    print("path", utf8(client.client_path));
    print("version", utf8(client.version));
  } else if (command == L"create") {
    EnvironmentCompleted handler;
    HRESULT hr = create_webview2_environment(folder, nullptr, nullptr, &handler);
    print("create", hex(hr));
    if (SUCCEEDED(hr)) {
      ULONGLONG until = GetTickCount64() + 10000;
      while (!handler.done && GetTickCount64() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (!handler.done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      }
    }
    print("completed", handler.done ? hex(handler.result) : "none");
    if (handler.done) print("environment", handler.got_environment ? "1" : "0");
  } else {
    std::fprintf(stderr, "usage: webview2_probe version | client [folder] | create [folder]\n");
    return 2;
  }
  print("loader", module_path(L"WebView2Loader.dll"));
  print("client_loaded", module_path(L"EmbeddedBrowserWebView.dll"));
  return 0;
}
