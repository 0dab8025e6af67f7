/*
 * Gives secondary windows their WebView2 controllers from one shared environment, and applies
 * settings, event hooks and the title bar theme to views and windows. A request first borrows the
 * main view's environment; with no main window it is queued while a timer-driven series of
 * creation attempts runs. Success and final failure both end in the same flush, which empties the
 * queue. The shared pointers, flags and queue have no lock, so callers must stay on the UI thread,
 * and that thread must pump messages for the retry timer to fire.
 */
#include "webview/detail/backends/webview2_environment_win.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

#include "launcher/diag.h"
#include "launcher/proc_address_win.h"
#include "launcher/state_win.h"
#include "services/com_callback_win.h"
#include "webview/detail/backends/webview2_runtime_win.h"
#include "wire/unicode_win.h"

namespace webview::detail {
namespace {

// The receiver of a COM out string frees it with CoTaskMemFree, so the copy must come from
// CoTaskMemAlloc. The size includes the terminator: "ab" takes (2 + 1) * 2 = 6 bytes. Null when
// the allocation fails.
wchar_t* co_task_copy(const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) memcpy(copy, text.c_str(), bytes);
  return copy;
}

// Never freed: the runtime may keep it beyond any one creation.
class mirelo_env_options final : public ICoreWebView2EnvironmentOptions {
 public:
  void set_arguments(std::wstring arguments) { arguments_ = std::move(arguments); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // A constant count matches the object's unlimited lifetime, which is why QueryInterface hands
  // out the pointer without AddRef.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = co_task_copy(arguments_);
    return S_OK;
  }
  // Accepted but dropped, like the other setters here: the arguments change only through
  // set_arguments.
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = co_task_copy(L"89.0.774.44");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

 private:
  std::wstring arguments_;
};

// Shared environment state: UI thread only.
ICoreWebView2Environment* g_shared_environment = nullptr;
// Stays true through the timer pauses between attempts too, so a request arriving then joins the
// queue instead of starting a second series.
bool g_creation_in_progress = false;
// Counts failures, not starts; each new series begins again at 0.
int g_attempts = 0;
struct pending_request {
  HWND window;
  // Taken when the request is queued, given back in flush_pending.
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler;  // one reference
};
std::vector<pending_request> g_pending;

bool window_still_exists(HWND window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) {
  return IsWindow(window) != FALSE;
}
secondary_window_check g_window_check = window_still_exists;

// The 60th failure ends the series, so there are at most 59 pauses: 59 * 200 ms = 11.8 s, plus the
// time of the attempts themselves.
constexpr int kSharedAttempts = 60;
constexpr UINT kSharedRetryDelayMs = 200;

void create_shared_environment();

// Serves the queue after success and clears it after failure. With no environment the handlers are
// released without being called.
void flush_pending() {
  std::vector<pending_request> pending;
  // Emptying the queue first lets a request made during the loop go into a fresh vector, rather
  // than invalidate the one being walked.
  pending.swap(g_pending);
  for (const pending_request& request : pending) {
    // The window may have been closed while its request waited.
    if (g_shared_environment != nullptr && g_window_check(request.window, request.handler)) {
      g_shared_environment->CreateCoreWebView2Controller(request.window, request.handler);
    }
    request.handler->Release();
  }
}

void CALLBACK retry_timer_fired(HWND, UINT, UINT_PTR id, DWORD) {
  // SetTimer timers repeat, so this one is stopped before the attempt; a failed attempt sets a new
  // one with its own id.
  KillTimer(nullptr, id);
  create_shared_environment();
}

// Common end of a failed attempt, whether the call itself failed or the completion reported it.
// Schedules the next attempt, or gives up when the limit is reached or no timer can be set.
void environment_failed(HRESULT hr) {
  ++g_attempts;
  if (g_attempts <= kSharedAttempts - 1 && SetTimer(nullptr, 0, kSharedRetryDelayMs, retry_timer_fired) != 0) return;
  mirelo::diag("failed to create the WebView2 environment (0x%08lx; is the WebView2 runtime installed?)\n",
               static_cast<unsigned long>(hr));
  // Cleared before the flush, so that a later request can start a new series.
  g_creation_in_progress = false;
  flush_pending();
}

// Counted on the UI thread only.
class env_created_handler final
    : public mirelo::ComUnknown<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ULONG,
                                mirelo::NamedIid<IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>> {
 public:
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT hr, ICoreWebView2Environment* environment) override {
    if (FAILED(hr) || environment == nullptr) {
      // A success code with no environment still counts as a failure, and needs a failing code for
      // the diagnostic.
      environment_failed(FAILED(hr) ? hr : E_FAIL);
      return S_OK;
    }
    // The argument is only borrowed for this call. Taking the new reference before dropping the
    // old one keeps the object alive even if both are the same.
    environment->AddRef();
    if (g_shared_environment != nullptr) g_shared_environment->Release();
    g_shared_environment = environment;
    g_creation_in_progress = false;
    flush_pending();
    return S_OK;
  }

 private:
  ~env_created_handler() override = default;
};

void create_shared_environment() {
  const std::wstring folder = user_data_folder();
  auto* handler = new (std::nothrow) env_created_handler();
  if (handler == nullptr) {
    environment_failed(E_OUTOFMEMORY);
    return;
  }
  const HRESULT hr = create_environment(shared_webview2_loader(), nullptr, folder.empty() ? nullptr : folder.c_str(),
                                        environment_options(), handler);
  // Drops the local reference; a creation under way holds its own until it completes.
  handler->Release();
  if (FAILED(hr)) environment_failed(hr);
}

bool user_data_folder_rule(std::wstring* folder) {
  wchar_t module_path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module_path, MAX_PATH);
  const wchar_t* file_name = PathFindFileNameW(module_path);
  wchar_t app_data[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, app_data))) return false;
  wchar_t combined[MAX_PATH] = {};
  if (PathCombineW(combined, app_data, file_name) == nullptr) combined[0] = L'\0';
  wchar_t chosen[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"MIRELO_WEBVIEW2_DATA", chosen, MAX_PATH);
  // On a short buffer the call returns the size needed, terminator included: 259 characters fit
  // and return 259, while 260 return 261 and leave the default in place. An unset or empty
  // variable gives 0.
  if (length >= 1 && length <= MAX_PATH - 1) {
    SHCreateDirectoryExW(nullptr, chosen, nullptr);
    lstrcpynW(combined, chosen, MAX_PATH);
  }
  *folder = combined;
  return true;
}

}  // namespace

// Null when the variable is unset, empty or longer than 2047 characters. Otherwise every call
// refreshes and returns the same object, so callers share it and must not delete it.
ICoreWebView2EnvironmentOptions* environment_options() {
  static auto* const options = new mirelo_env_options();
  wchar_t arguments[2048];
  const DWORD length = GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", arguments, 2048);
  if (length < 1 || length > 2047) return nullptr;
  options->set_arguments(std::wstring(arguments, length));
  return options;
}

bool engine_user_data_folder(std::wstring* folder) { return user_data_folder_rule(folder); }

// Empty on failure, which create_shared_environment turns into a null folder.
std::wstring user_data_folder() {
  std::wstring folder;
  if (!user_data_folder_rule(&folder)) return {};
  return folder;
}

void release_shared_environment() {
  if (g_shared_environment != nullptr) g_shared_environment->Release();
  g_shared_environment = nullptr;
}

// Null restores the default check.
void set_secondary_window_check(secondary_window_check check) {
  g_window_check = check != nullptr ? check : window_still_exists;
}

// True means the request was accepted or queued, not that a controller exists; that result reaches
// the handler later. False when the handler is null, the controller call fails at once, or a main
// window is expected but no environment can be had from it yet.
bool request_secondary_controller(HWND window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return false;
  if (g_shared_environment == nullptr && mirelo::state().core_webview != nullptr) {
    ICoreWebView2_2* webview2 = nullptr;
    if (SUCCEEDED(mirelo::state().core_webview->QueryInterface(IID_ICoreWebView2_2, reinterpret_cast<void**>(&webview2))) &&
        webview2 != nullptr) {
      ICoreWebView2Environment* environment = nullptr;
      if (SUCCEEDED(webview2->get_Environment(&environment)) && environment != nullptr) {
        // get_Environment already returned an owned reference, so it is kept without AddRef.
        g_shared_environment = environment;
      }
      webview2->Release();
    }
  }
  if (g_shared_environment != nullptr) {
    return SUCCEEDED(g_shared_environment->CreateCoreWebView2Controller(window, handler));
  }
  if (!mirelo::state().no_main_window) return false;
  handler->AddRef();
  // Queued before the attempt starts, because a failure inside create_shared_environment may flush
  // the queue before it returns.
  g_pending.push_back({window, handler});
  if (!g_creation_in_progress) {
    g_creation_in_progress = true;
    g_attempts = 0;
    create_shared_environment();
  }
  return true;
}

// The variable is read once, on the first call; later changes to it have no effect in this
// process. A runtime without ICoreWebView2Settings2 keeps its own user agent.
void apply_user_agent(ICoreWebView2* webview) {
  // Read with the wide function: the ANSI one would pass the text through the
  // system code page first and mangle every character outside it.
  static const std::wstring user_agent = [] {
    wchar_t buffer[2048];
    const DWORD length = GetEnvironmentVariableW(L"MIRELO_UA", buffer, 2048);
    if (length < 1 || length > 2047) return std::wstring();
    return std::wstring(buffer, length);
  }();
  if (user_agent.empty() || webview == nullptr) return;
  ICoreWebView2Settings* settings = nullptr;
  if (FAILED(webview->get_Settings(&settings)) || settings == nullptr) return;
  ICoreWebView2Settings2* settings2 = nullptr;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings2, reinterpret_cast<void**>(&settings2))) &&
      settings2 != nullptr) {
    settings2->put_UserAgent(user_agent.c_str());
    settings2->Release();
  }
  settings->Release();
}

void apply_webview_settings(ICoreWebView2* webview) {
  if (webview == nullptr) return;
  apply_user_agent(webview);
  ICoreWebView2Settings* settings = nullptr;
  if (FAILED(webview->get_Settings(&settings)) || settings == nullptr) return;
  settings->put_AreDevToolsEnabled(mirelo::state().debug ? TRUE : FALSE);
  ICoreWebView2Settings3* settings3 = nullptr;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(&settings3))) &&
      settings3 != nullptr) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(mirelo::state().browser_accelerators ? TRUE : FALSE);
    settings3->Release();
  }
  settings->Release();
}

// Returned by reference so that callers can fill it in. Registration hooks must be set before
// register_webview_events runs for a view, since they are read there once.
webview_event_hooks& event_hooks() {
  static webview_event_hooks hooks;
  return hooks;
}

namespace {
// Tells whether this runtime's view implements an interface; the reference gained by asking is
// given back at once.
bool answers(ICoreWebView2* webview, REFIID iid) {
  IUnknown* unknown = nullptr;
  if (FAILED(webview->QueryInterface(iid, reinterpret_cast<void**>(&unknown))) || unknown == nullptr) return false;
  unknown->Release();
  return true;
}
}  // namespace

void register_webview_events(ICoreWebView2* webview, const std::string& window_id) {
  if (webview == nullptr) return;
  const webview_event_hooks& hooks = event_hooks();
  auto call = [&](webview_event_registration registration) {
    if (registration != nullptr) registration(webview, window_id);
  };
  call(hooks.navigation_starting);
  if (hooks.launching_external_uri_scheme != nullptr && answers(webview, IID_ICoreWebView2_18)) {
    call(hooks.launching_external_uri_scheme);
  }
  call(hooks.content_loading);
  call(hooks.navigation_completed);
  call(hooks.process_failed);
  call(hooks.new_window_requested);
  if (hooks.script_dialog_opening != nullptr) {
    ICoreWebView2Settings* settings = nullptr;
    if (SUCCEEDED(webview->get_Settings(&settings)) && settings != nullptr) {
      // The runtime raises its script dialog event only with the default dialogs off. They stay on
      // when no hook is set, or page alerts would vanish unseen.
      settings->put_AreDefaultScriptDialogsEnabled(FALSE);
      settings->Release();
    }
    call(hooks.script_dialog_opening);
  }
  if (hooks.download_starting != nullptr && answers(webview, IID_ICoreWebView2_4)) call(hooks.download_starting);
  // A prefix test, as the search may match only at position 0: "popup-1" passes, "my-popup" does
  // not.
  if (window_id.rfind("popup", 0) == 0) call(hooks.document_title_changed);
}

void apply_title_bar_theme(HWND window) {
  // Light unless the registry says otherwise: a missing key, a missing value or one shorter than a
  // DWORD leaves the title bar light.
  DWORD light = 1;
  DWORD size = sizeof light;
  DWORD type = 0;
  HKEY key = nullptr;
  bool dark = false;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    if (RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, &type, reinterpret_cast<BYTE*>(&light), &size) ==
            ERROR_SUCCESS &&
        size >= sizeof light) {
      dark = light == 0;
    }
    RegCloseKey(key);
  }
  using set_attribute_fn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const HMODULE dwmapi = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  static const auto set_attribute = mirelo::proc_address<set_attribute_fn>(dwmapi, "DwmSetWindowAttribute");
  if (set_attribute == nullptr) return;
  const BOOL value = dark ? TRUE : FALSE;
  // Attribute 19 is tried only when 20 is refused. FALSE is written as well, so a dark title bar
  // turns light again after a theme change.
  if (FAILED(set_attribute(window, 20, &value, sizeof value))) set_attribute(window, 19, &value, sizeof value);
}

}  // namespace webview::detail
