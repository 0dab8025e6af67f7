// SHELL, POWER, SOUND and LOGIN: the services that carry a request id and
// answer it, each on the UI thread.
#include <windows.h>
// after windows.h, which they need
#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <new>
#include <string>

#include "launcher/proc_address_win.h"
#include "launcher/state_win.h"
#include "services/com_callback_win.h"
#include "services/com_ptr_win.h"
#include "services/system_services.h"
#include "wire/command_handlers_win.h"
#include "wire/fields.h"
#include "wire/json_quote.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

constexpr const char* kOk = R"({"ok":true})";
constexpr const char* kNoSuchFile = R"({"ok":false,"error":"no such file"})";
constexpr const char* kTrashFailed = R"({"ok":false,"error":"trash failed"})";
constexpr const char* kRevealFailed = R"({"ok":false,"error":"reveal failed"})";

std::string error_body(const std::string& text) { return R"({"ok":false,"error":)" + json_quote(text) + "}"; }

// Refuses every delete that would not go to the Recycle Bin: the shell would
// otherwise destroy an item it cannot recycle (too large, a drive without a
// bin) and still report success.
class RecycleOnlySink final : public ComCallback<IFileOperationProgressSink, IID_IFileOperationProgressSink> {
 public:
  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    if (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) return S_OK;
    refused_ = true;
    return E_ABORT;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT result, IShellItem* recycled) override {
    if (FAILED(result) || recycled == nullptr) refused_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

  bool refused() const { return refused_; }

 private:
  ~RecycleOnlySink() override = default;
  bool refused_ = false;
};

enum class Recycle { done, failed, unavailable };

// The shell's file operation engine with a sink that lets only recycling through.
Recycle recycle_with_file_operation(const std::wstring& path) {
  ComPtr<IFileOperation> operation;
  if (FAILED(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation, operation.out_void())))
    return Recycle::unavailable;
  ComPtr<IShellItem> item;
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.out_void())))
    return Recycle::failed;
  HRESULT hr = operation->SetOperationFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_ALLOWUNDO |
                                            FOFX_RECYCLEONDELETE | FOFX_EARLYFAILURE);
  if (hr == E_NOTIMPL) return Recycle::unavailable;
  if (FAILED(hr)) return Recycle::failed;
  auto* sink = new (std::nothrow) RecycleOnlySink();
  if (sink == nullptr) return Recycle::failed;
  hr = operation->DeleteItem(item.get(), sink);
  if (SUCCEEDED(hr)) hr = operation->PerformOperations();
  BOOL aborted = FALSE;
  if (SUCCEEDED(hr) && FAILED(operation->GetAnyOperationsAborted(&aborted))) aborted = TRUE;
  const bool refused = sink->refused();
  sink->Release();
  if (hr == E_NOTIMPL) return Recycle::unavailable;
  return SUCCEEDED(hr) && !aborted && !refused ? Recycle::done : Recycle::failed;
}

// Without the engine: SHFileOperationW, but only onto a drive that has a
// Recycle Bin, since the flags cannot forbid a permanent delete there.
Recycle recycle_with_shfileoperation(const std::wstring& path) {
  wchar_t root[MAX_PATH];
  lstrcpynW(root, path.c_str(), MAX_PATH);
  if (!PathStripToRootW(root)) return Recycle::failed;
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  if (FAILED(SHQueryRecycleBinW(root, &bin))) return Recycle::failed;
  std::wstring from = path;
  from.push_back(L'\0');  // the list ends with two zero characters; c_str adds the second
  SHFILEOPSTRUCTW op{};
  op.hwnd = state().host_window;
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
  const int result = SHFileOperationW(&op);
  return result == 0 && !op.fAnyOperationsAborted ? Recycle::done : Recycle::failed;
}

std::string trash(const std::wstring& argument) {
  // A relative path would be taken against the launcher's working directory
  // (the temporary folder) by one call and not by another: make it full once.
  wchar_t full[32768];
  const DWORD length = GetFullPathNameW(argument.c_str(), 32768, full, nullptr);
  if (argument.empty() || length == 0 || length >= 32768) return kNoSuchFile;
  const std::wstring path(full, length);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return kNoSuchFile;
  Recycle outcome = recycle_with_file_operation(path);
  if (outcome == Recycle::unavailable) outcome = recycle_with_shfileoperation(path);
  return outcome == Recycle::done ? kOk : kTrashFailed;
}

std::string reveal(const std::wstring& path) {
  PIDLIST_ABSOLUTE list = ILCreateFromPathW(path.c_str());
  if (list == nullptr) return kNoSuchFile;
  using OpenFn = HRESULT(WINAPI*)(PCIDLIST_ABSOLUTE, UINT, PCUITEMID_CHILD_ARRAY, DWORD);
  static const auto open_and_select =
      proc_address<OpenFn>(GetModuleHandleW(L"shell32.dll"), "SHOpenFolderAndSelectItems");
  const HRESULT hr = open_and_select != nullptr ? open_and_select(list, 0, nullptr, 0) : E_NOTIMPL;
  ILFree(list);
  return SUCCEEDED(hr) ? kOk : kRevealFailed;
}

std::string open(const std::wstring& target) {
  const INT_PTR result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return kOk;
  return error_body("cannot open (" + std::to_string(result) + ")");
}

std::string login(const std::string& op, const std::string& exe) {
  if (login_exe_unsupported(exe)) return "unsupported";
  const std::wstring name = widen(login_value_name(state().title));
  HKEY key = nullptr;
  // Created when missing: a fresh profile may have no Run key yet.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                      KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return "unsupported";
  std::string status = "unsupported";
  if (op == "get") {
    status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS ? "enabled"
                                                                                                      : "disabled";
  } else if (op == "set 1") {
    if (const auto value = login_run_value(exe)) {
      const std::wstring data = widen(*value);
      if (RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS)
        status = "enabled";
    }
  } else if (op == "set 0") {
    RegDeleteValueW(key, name.c_str());
    status = "disabled";
  }
  RegCloseKey(key);
  return status;
}

// The system sound aliases: the ones PlaySound always knows, whose scheme
// keys may be named otherwise (SystemDefault is ".Default"), and the events
// of the sound scheme.
bool sound_alias_exists(const std::wstring& name) {
  for (const wchar_t* known : {L"SystemAsterisk", L"SystemDefault", L"SystemExclamation", L"SystemExit", L"SystemHand",
                               L"SystemQuestion", L"SystemStart", L"SystemWelcome"})
    if (name == known) return true;
  if (name.find(L'\\') != std::wstring::npos) return false;
  HKEY key = nullptr;
  const std::wstring path = L"AppEvents\\Schemes\\Apps\\.Default\\" + name;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

void run_command(Engine*, ShellRecord& rec) {
  const auto fields = split_fields(rec.rest);
  const std::string& op = fields[0];
  const std::wstring argument = widen(fields.size() > 1 ? unescape_field(fields[1]) : std::string());
  std::string answer;
  if (op == "open")
    answer = open(argument);
  else if (op == "reveal")
    answer = reveal(argument);
  else if (op == "trash")
    answer = trash(argument);
  else
    answer = R"({"ok":false,"error":"unknown op"})";
  send_reply(rec.id, answer);
}

void run_command(Engine*, PowerRecord& rec) {
  const EXECUTION_STATE previous = SetThreadExecutionState(static_cast<EXECUTION_STATE>(execution_state_for(rec.rest)));
  send_reply(rec.id, previous != 0 ? kOk : R"({"ok":false})");
}

void run_command(Engine*, SoundRecord& rec) {
  const std::wstring name = widen(unescape_field(rec.sound));
  BOOL played;
  if (name.empty()) {
    played = MessageBeep(MB_OK);
  } else {
    // An unknown name must fail rather than play the default sound; with
    // SND_ASYNC the alias is looked up after the call returns, so it is
    // looked up here first.
    const bool is_file = GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
    played = (is_file || sound_alias_exists(name)) &&
             PlaySoundW(name.c_str(), nullptr, (is_file ? SND_FILENAME : SND_ALIAS) | SND_ASYNC | SND_NODEFAULT);
  }
  send_reply(rec.id, played ? kOk : R"({"ok":false})");
}

void run_command(Engine*, LoginRecord& rec) {
  const auto fields = split_fields(rec.rest);
  const std::string exe = fields.size() > 1 ? unescape_field(fields[1]) : std::string();
  send_reply(rec.id, R"({"status":")" + login(fields[0], exe) + "\"}");
}

}  // namespace mirelo
