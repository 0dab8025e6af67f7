/*
 * Finds the WebView2 runtime and starts environments on it by one of two routes: the exports of a
 * loader library beside the program, or an entry in the runtime's own client library. Every route
 * ends in create_environment, which asks the loader first and turns to find_runtime_client when
 * the loader does not offer the export. Discovery yields a path and a version, and
 * runtime_build_acceptable decides whether that version counts as found. Two things last for the
 * whole process: the shared loader module and the list of client libraries that environments were
 * started from.
 */
#include "webview/detail/backends/webview2_runtime_win.h"

#include <mutex>
#include <vector>

#include "launcher/diag.h"
#include "launcher/proc_address_win.h"
#include "webview/detail/webview2_version.h"

namespace webview::detail {
namespace {

constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientLibraryTail[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

std::wstring with_separator(std::wstring folder) {
  if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) folder += L'\\';
  return folder;
}

// LOAD_WITH_ALTERED_SEARCH_PATH makes the library's own folder, not ours,
// the place its dependencies come from.
HMODULE load_by_full_path(const std::wstring& path) {
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Reads the ProductVersion string of the 040904B0 string table and no other, so a file without
// that table gives an empty version, just as a missing file or one without a version resource
// does.
std::wstring file_product_version(const std::wstring& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  wchar_t* text = nullptr;
  UINT chars = 0;
  if (!VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&text),
                      &chars) ||
      !text)
    return {};
  // The length reported for a version string can include its terminator, which would otherwise
  // become part of the version and upset later parsing; the loop below strips it.
  std::wstring version(text, chars);
  while (!version.empty() && version.back() == L'\0') version.pop_back();
  return version;
}

// The install folder recorded for this hive, or empty.
std::wstring registry_install_folder(HKEY hive) {
  reg_key key;
  if (RegOpenKeyExW(hive, kClientStateKey, 0, KEY_READ | KEY_WOW64_32KEY, key.receive()) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.get(), L"EBWebView", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ || bytes == 0)
    return {};
  // The first query gave only the size; the extra character leaves room for a terminator, since
  // registry strings need not be stored with one. For "C:\A" stored with its terminator, bytes is
  // 10, the buffer holds 6 characters, the resize leaves 5 and the trimming 4.
  std::wstring folder(bytes / sizeof(wchar_t) + 1, L'\0');
  // Passed in as the buffer's limit and overwritten with the size actually read. If the value has
  // grown since the first query, this one fails and the folder counts as not recorded.
  DWORD read = bytes;
  if (RegQueryValueExW(key.get(), L"EBWebView", nullptr, &type, reinterpret_cast<BYTE*>(folder.data()), &read) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  folder.resize(read / sizeof(wchar_t));
  while (!folder.empty() && folder.back() == L'\0') folder.pop_back();
  return folder;
}

// Takes the version from the last part of the folder's name, not from the file: a folder ending in
// "\120.0.2210.61" gives "120.0.2210.61". Whether the client library really exists there is not
// checked here; that shows when create_environment loads it.
runtime_client client_in_registry(HKEY hive) {
  runtime_client client;
  std::wstring folder = registry_install_folder(hive);
  size_t slash = folder.rfind(L'\\');
  std::wstring version = slash == std::wstring::npos ? std::wstring() : folder.substr(slash + 1);
  if (!runtime_build_acceptable(version)) return client;
  client.found = true;
  client.runtime_kind = 0;
  client.client_path = with_separator(folder) + kClientLibraryTail;
  client.version = version;
  return client;
}

// The client libraries we started environments with. Never freed: the
// environment and every controller run code inside them after the entry has
// returned, so releasing one would leave the runtime calling unmapped code.
HMODULE keep_client_library(const std::wstring& path) {
  static std::mutex lock;
  static std::vector<std::pair<std::wstring, HMODULE>> kept;
  std::lock_guard<std::mutex> hold(lock);
  // Paths are compared without regard to case, as Windows file names are, so one library spelled
  // two ways is loaded and listed once. A failed load is not listed, so the next call tries it
  // again.
  for (const auto& [kept_path, module] : kept)
    if (lstrcmpiW(kept_path.c_str(), path.c_str()) == 0) return module;
  HMODULE module = load_by_full_path(path);
  if (module) kept.emplace_back(path, module);
  return module;
}

}  // namespace

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  // When the buffer is too small, GetModuleFileNameW cuts the path off and returns the buffer's
  // size, so only a result below that size is complete. The buffer doubles from 260 through 520
  // and 1040 up to 33280, which is past the 32768 limit; a path that still does not fit gives an
  // empty result.
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

HMODULE load_webview2_loader() {
  std::wstring folder = program_folder();
  // An empty folder must stop here: joined with the file name it would leave a bare name, which
  // Windows looks for in several places.
  if (folder.empty()) return nullptr;
  return load_by_full_path(folder + L"WebView2Loader.dll");
}

HMODULE shared_webview2_loader() {
  // The static is initialised once, even when several threads arrive together, and a null result
  // is remembered too: a loader copied in later is not noticed until the program restarts.
  static HMODULE loader = load_webview2_loader();
  return loader;
}

std::optional<std::wstring> runtime_version(HMODULE loader) {
  auto get_version = mirelo::proc_address<GetAvailableCoreWebView2BrowserVersionString_t>(
      loader, "GetAvailableCoreWebView2BrowserVersionString");
  if (get_version) {
    LPWSTR version = nullptr;
    HRESULT hr = get_version(nullptr, &version);
    // The string is allocated by the loader with the COM task allocator, so each way out returns
    // it with CoTaskMemFree, which accepts null. The text is copied before it is freed.
    if (FAILED(hr) || !version) {
      CoTaskMemFree(version);
      return std::nullopt;
    }
    std::wstring text(version);
    CoTaskMemFree(version);
    return text;
  }
  runtime_client client = find_runtime_client(nullptr);
  if (!client.found) return std::nullopt;
  return client.version;
}

runtime_client find_runtime_client(const wchar_t* browser_folder) {
  // An explicit folder is final: if its build is not acceptable, the result has found false and
  // the registry is not tried. client_path and version are filled in even then, so callers must
  // test found.
  if (browser_folder) {
    runtime_client client;
    client.client_path = with_separator(browser_folder) + kClientLibraryTail;
    client.version = file_product_version(client.client_path);
    client.runtime_kind = 1;
    client.found = runtime_build_acceptable(client.version);
    return client;
  }
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    runtime_client client = client_in_registry(hive);
    if (client.found) return client;
  }
  return {};
}

HRESULT create_environment(HMODULE loader, const wchar_t* browser_folder, const wchar_t* user_data_folder,
                           ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  auto create_with_loader =
      mirelo::proc_address<CreateCoreWebView2EnvironmentWithOptions_t>(loader, "CreateCoreWebView2EnvironmentWithOptions");
  // Once the loader has the export, its answer is returned as it is; a failure there does not lead
  // on to the discovery below.
  if (create_with_loader) return create_with_loader(browser_folder, user_data_folder, options, handler);

  runtime_client client = find_runtime_client(browser_folder);
  if (!client.found) return kNoRuntimeFound;

  HMODULE library = keep_client_library(client.client_path);
  if (!library) {
    // Read straight after the failed load, because the diagnostic call could overwrite the
    // thread's last error.
    DWORD error = GetLastError();
    mirelo::debug_diag("LoadLibraryExW failed for the WebView2 runtime client (%lu)\n", error);
    // HRESULT_FROM_WIN32(0) is S_OK, which would tell the caller that a completion is coming, so
    // an error of zero becomes E_FAIL. A missing module, error 126, becomes 0x8007007E.
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  auto create_internal = mirelo::proc_address<CreateWebViewEnvironmentWithOptionsInternal_t>(
      library, "CreateWebViewEnvironmentWithOptionsInternal");
  if (!create_internal) {
    mirelo::debug_diag("the WebView2 runtime client lacks CreateWebViewEnvironmentWithOptionsInternal\n");
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  }
  return create_internal(TRUE, client.runtime_kind, user_data_folder, options, handler);
}

HRESULT create_webview2_environment(const wchar_t* browser_folder, const wchar_t* user_data_folder,
                                    ICoreWebView2EnvironmentOptions* options,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return create_environment(shared_webview2_loader(), browser_folder, user_data_folder, options, handler);
}

}  // namespace webview::detail
