/*
 * Gives windows and a Start-menu shortcut one AppUserModelID derived from the title, so that
 * Windows can connect the two. apply_start_up_identity sets the order at start-up: it labels the
 * main window, then checks the shortcut on disk and rewrites it only when it is outdated. Both
 * steps write through IPropertyStore with set_string and use app_exe, whose value is fixed at
 * first use. The shortcut code creates COM objects, so COM must already be initialised on the
 * calling thread.
 */
#include "services/app_identity_win.h"

#include <objbase.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "launcher/proc_address_win.h"
#include "launcher/state_win.h"
#include "services/app_identity.h"
#include "services/com_ptr_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// The AppUserModel property set.
constexpr GUID kAppUserModelProperties = {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
constexpr PROPERTYKEY kAppUserModelId = {kAppUserModelProperties, 5};
constexpr PROPERTYKEY kRelaunchCommand = {kAppUserModelProperties, 2};
constexpr PROPERTYKEY kRelaunchIconResource = {kAppUserModelProperties, 3};
constexpr PROPERTYKEY kRelaunchDisplayName = {kAppUserModelProperties, 4};

// Stores a copy of text under key; the caller still has to Commit. The string sits in
// CoTaskMemAlloc memory because PropVariantClear frees a VT_LPWSTR with CoTaskMemFree.
HRESULT set_string(IPropertyStore* store, const PROPERTYKEY& key, const std::wstring& text) {
  PROPVARIANT value;
  PropVariantInit(&value);
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  value.pwszVal = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (value.pwszVal == nullptr) return E_OUTOFMEMORY;
  value.vt = VT_LPWSTR;
  memcpy(value.pwszVal, text.c_str(), bytes);
  const HRESULT hr = store->SetValue(key, value);
  PropVariantClear(&value);
  return hr;
}

std::wstring own_program_path() {
  wchar_t path[260];
  const DWORD length = GetModuleFileNameW(nullptr, path, 260);
  // GetModuleFileNameW returns the buffer size, 260, when it had to truncate, so that counts as
  // failure and yields an empty path instead of a cut one.
  return length > 0 && length < 260 ? std::wstring(path, length) : std::wstring();
}

// The shortcut already points at `target` (letter case aside) and carries
// `app_id`.
bool shortcut_is_current(const std::wstring& file, const std::wstring& target, const std::wstring& app_id) {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out_void())))
    return false;
  ComPtr<IPersistFile> persist;
  if (FAILED(link->QueryInterface(IID_IPersistFile, persist.out_void())) ||
      FAILED(persist->Load(file.c_str(), STGM_READ)))
    return false;
  wchar_t path[260] = {};
  if (FAILED(link->GetPath(path, 260, nullptr, SLGP_RAWPATH)) || _wcsicmp(path, target.c_str()) != 0) return false;
  ComPtr<IPropertyStore> store;
  if (FAILED(link->QueryInterface(IID_IPropertyStore, store.out_void()))) return false;
  PROPVARIANT value;
  PropVariantInit(&value);
  bool same = false;
  // The type is checked as well because a missing property can come back as success with VT_EMPTY.
  if (SUCCEEDED(store->GetValue(kAppUserModelId, &value)) && value.vt == VT_LPWSTR && value.pwszVal != nullptr)
    same = app_id == value.pwszVal;
  PropVariantClear(&value);
  return same;
}

}  // namespace

std::wstring make_app_id() { return widen(make_app_id_text(state().title)); }

const std::wstring& app_exe() {
  static const std::wstring path = [] {
    const EnvValue value = read_env(L"MIRELO_APP_EXE", 259);
    return value.found ? widen(value.value) : std::wstring();
  }();
  return path;
}

void set_window_identity(HWND window) {
  if (app_exe().empty() || window == nullptr) return;
  using GetStoreFn = HRESULT(WINAPI*)(HWND, REFIID, void**);
  // Looked up once, at the first call that gets this far; a null result is remembered too.
  static const auto get_store =
      proc_address<GetStoreFn>(GetModuleHandleW(L"shell32.dll"), "SHGetPropertyStoreForWindow");
  if (get_store == nullptr) return;
  ComPtr<IPropertyStore> store;
  if (FAILED(get_store(window, IID_IPropertyStore, store.out_void()))) return;
  // The relaunch path is quoted because it may contain spaces, and ",0" picks the program's first
  // icon. The chain stops at the first failure and then skips Commit.
  if (FAILED(set_string(store.get(), kAppUserModelId, make_app_id())) ||
      FAILED(set_string(store.get(), kRelaunchCommand, L"\"" + app_exe() + L"\"")) ||
      FAILED(set_string(store.get(), kRelaunchDisplayName, widen(state().title))) ||
      FAILED(set_string(store.get(), kRelaunchIconResource, app_exe() + L",0")))
    return;
  (void)store->Commit();
}

void ensure_start_menu_shortcut(const std::wstring& app_id, const std::wstring& name) {
  wchar_t appdata[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appdata))) return;
  const std::wstring folder = std::wstring(appdata) + L"\\Microsoft\\Windows\\Start Menu\\Programs";
  const std::wstring file = folder + L"\\" + name + L".lnk";
  const std::wstring target = app_exe().empty() ? own_program_path() : app_exe();
  if (target.empty()) return;
  if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES && shortcut_is_current(file, target, app_id)) return;

  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out_void())) ||
      FAILED(link->SetPath(target.c_str())))
    return;
  // The id is committed to the in-memory link before Save, since Save writes what the link holds
  // at that moment.
  ComPtr<IPropertyStore> store;
  if (FAILED(link->QueryInterface(IID_IPropertyStore, store.out_void())) ||
      FAILED(set_string(store.get(), kAppUserModelId, app_id)) || FAILED(store->Commit()))
    return;
  // The result is ignored: an existing folder also returns an error code, and without a folder
  // Save simply fails.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  ComPtr<IPersistFile> persist;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, persist.out_void()))) (void)persist->Save(file.c_str(), TRUE);
}

void apply_start_up_identity(HWND main_window) {
  if (app_exe().empty()) return;
  set_window_identity(main_window);
  const std::wstring id = make_app_id();
  // A title of "Notes" gives the id "mirelo.Notes" and the file Notes.lnk.
  ensure_start_menu_shortcut(id, widen(shortcut_name_for(narrow(id))));
}

}  // namespace mirelo
