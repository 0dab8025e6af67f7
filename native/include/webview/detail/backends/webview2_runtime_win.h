#pragma once
// Finding a WebView2 runtime and starting an environment on it: through
// Microsoft's "WebView2Loader.dll" when it sits beside the program, otherwise
// through the runtime's own client library found in the registry.
//
// Every library here is loaded by full path (the program's folder or the
// folder discovery found), never by bare name: a bare name would also search
// the current directory, and anyone who can write there could run code in us.
#include <windows.h>

#include <optional>
#include <string>

#include "webview/detail/backends/webview2_api_win.h"

namespace webview::detail {

// The loader's exports and the runtime client's internal entry.
using GetAvailableCoreWebView2BrowserVersionString_t = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_folder,
                                                                                  LPWSTR* version);
using CreateCoreWebView2EnvironmentWithOptions_t = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// The first argument is passed as a full 32-bit 1 so that it reads the same
// whether the runtime takes it as a bool or as a BOOL.
using CreateWebViewEnvironmentWithOptionsInternal_t = HRESULT(STDMETHODCALLTYPE*)(
    BOOL check_running_instance, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// What discovery found. runtime_kind: 0 found through the registry, 1 found in
// an explicit browser folder.
struct runtime_client {
  bool found = false;
  std::wstring client_path;
  std::wstring version;
  int runtime_kind = 0;
};

// Owns an open registry key; closes it when destroyed.
class reg_key {
 public:
  reg_key() = default;
  explicit reg_key(HKEY key) : key_(key) {}
  ~reg_key() { reset(); }
  reg_key(reg_key&& other) noexcept : key_(other.release()) {}
  reg_key& operator=(reg_key&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  reg_key(const reg_key&) = delete;
  reg_key& operator=(const reg_key&) = delete;

  HKEY get() const { return key_; }
  HKEY* receive() {
    reset();
    return &key_;
  }
  HKEY release() {
    HKEY k = key_;
    key_ = nullptr;
    return k;
  }
  void reset(HKEY key = nullptr) {
    if (key_) RegCloseKey(key_);
    key_ = key;
  }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

// The folder of the running program, with a trailing backslash (empty when
// GetModuleFileNameW fails).
std::wstring program_folder();

// "WebView2Loader.dll" from the program's folder, or null when there is none.
// Each call takes a new reference; the caller frees it with FreeLibrary.
[[nodiscard]] HMODULE load_webview2_loader();

// The loader used by create_webview2_environment: loaded once per process
// from the program's folder and kept until exit. Null when there is none.
HMODULE shared_webview2_loader();

// The version of the runtime that would be used, or nullopt when there is
// none: the loader's GetAvailableCoreWebView2BrowserVersionString when the
// loader module has it, otherwise registry discovery.
std::optional<std::wstring> runtime_version(HMODULE loader);

// With a browser folder: its EBWebView\x64 client library and that file's
// version resource. Without one: the EdgeUpdate client state in the registry,
// HKEY_LOCAL_MACHINE first, then HKEY_CURRENT_USER (32-bit view).
runtime_client find_runtime_client(const wchar_t* browser_folder);

// Starts creating an environment; it arrives later through handler's Invoke.
// Through the loader when loader exports CreateCoreWebView2EnvironmentWithOptions,
// else through the discovered client library, which then stays loaded for
// the life of the process (the environment's code lives in it). Returns:
// the entry's result; -1 (0xFFFFFFFF) when no runtime was found; a failure
// when the client library cannot be loaded (its load error) or lacks the entry
// (HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)). A failure means no completion
// will follow.
[[nodiscard]] HRESULT create_environment(HMODULE loader, const wchar_t* browser_folder,
                                         const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The engine's entry: create_environment with shared_webview2_loader().
// browser_folder and user_data_folder may be null (runtime defaults).
[[nodiscard]] HRESULT create_webview2_environment(const wchar_t* browser_folder, const wchar_t* user_data_folder,
                                                  ICoreWebView2EnvironmentOptions* options,
                                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// HRESULT -1, what create_environment returns when no runtime was found.
inline constexpr HRESULT kNoRuntimeFound = static_cast<HRESULT>(0xFFFFFFFF);

}  // namespace webview::detail
