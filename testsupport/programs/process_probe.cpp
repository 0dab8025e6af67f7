// A child for the --run and --spawn tests. Modes:
//   exit <code>               return that code
//   args <file> [...]         store the arguments after <file> as its parser saw them
//   echo <text>               write text to standard output and "err:" + text to standard error
//   sleep <ms> [<pid file>]   store its process id, then sleep
//   tree <pid file>           start "sleep 60000" as a grandchild, store its id, sleep 120 s
// Files are written beside and renamed, so a reader never sees half of one.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool write_file(const std::wstring& path, const void* data, size_t size) {
  const std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return ok && written == size && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool write_pid(const std::wstring& path, DWORD pid) {
  const std::string text = std::to_string(pid);
  return write_file(path, text.data(), text.size());
}

std::wstring self_path() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::wstring(buffer, n);
}

}  // namespace

int wmain() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 100;
  const std::wstring mode = argv[1];

  if (mode == L"exit" && argc >= 3) return _wtoi(argv[2]);

  if (mode == L"args" && argc >= 3) {
    // Each argument followed by a NUL, in UTF-16: nothing a test passes can
    // be confused with the separator.
    std::wstring all;
    for (int i = 3; i < argc; ++i) {
      all += argv[i];
      all.push_back(L'\0');
    }
    return write_file(argv[2], all.data(), all.size() * sizeof(wchar_t)) ? 0 : 101;
  }

  if (mode == L"echo" && argc >= 3) {
    const std::string text(argv[2], argv[2] + wcslen(argv[2]));  // ASCII only
    std::fputs(text.c_str(), stdout);
    std::fputs(("err:" + text).c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    return 0;
  }

  if (mode == L"sleep" && argc >= 3) {
    if (argc >= 4 && !write_pid(argv[3], GetCurrentProcessId())) return 102;
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    return 0;
  }

  if (mode == L"tree" && argc >= 3) {
    std::wstring command_line = L"\"" + self_path() + L"\" sleep 60000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      return 103;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!write_pid(argv[2], process.dwProcessId)) return 104;
    Sleep(120000);  // ended long before by the test; the bound only stops a leak
    return 0;
  }
  return 100;
}
