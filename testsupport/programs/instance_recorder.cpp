// Stands in for an application instance that --open starts: it serves the
// pipe named by MIRELO_TEST_INSTANCE_PIPE, takes one connection, and stores
// every byte it receives in MIRELO_TEST_INSTANCE_RECORD. Arguments are not
// used because --open starts the application without any.
//
// "<record>.started" appears first, so a test can tell whether it ran at all;
// the record itself appears complete (written beside it, then renamed).
#include <windows.h>

#include <string>

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t buffer[1024];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

bool write_file(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// A test that failed before connecting must not leave this process behind.
DWORD WINAPI give_up_later(void*) {
  Sleep(60000);
  ExitProcess(7);
}

}  // namespace

int wmain() {
  CloseHandle(CreateThread(nullptr, 0, give_up_later, nullptr, 0, nullptr));
  const std::wstring pipe_name = env(L"MIRELO_TEST_INSTANCE_PIPE");
  const std::wstring record = env(L"MIRELO_TEST_INSTANCE_RECORD");
  if (pipe_name.empty() || record.empty()) return 2;
  write_file(record + L".started", "");

  HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                 PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  // A client that came, wrote and went before this call leaves ERROR_NO_DATA; its line is still there.
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED && GetLastError() != ERROR_NO_DATA)
    return 4;
  std::string received;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) received.append(buffer, n);
  CloseHandle(pipe);

  const std::wstring partial = record + L".partial";
  if (!write_file(partial, received)) return 5;
  return MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
