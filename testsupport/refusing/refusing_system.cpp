// Linked into launcher_refusing.exe, the real launcher in a system that
// refuses what the Wine tests cannot make Windows refuse: every pipe's server
// runs as another user (Wine knows one user), and no process can join a job
// (Wine's AssignProcessToJobObject does not fail on demand). Test support,
// never shipped: launcher.exe has neither hook.
//
// MIRELO_TEST_OWN_USER_CHECKS (a count, default 0): that many first checks
// still see our own user, so that a run can connect and then be refused later
// (PIPELOCK). MIRELO_TEST_REFUSED_CHILD_PID: a file that receives the process
// id of the child that could not join the job.
#include <windows.h>

#include <atomic>
#include <cwchar>
#include <string>

#include "launcher/process_tools_win.h"
#include "wire/transport_win.h"

namespace {

std::wstring env(const wchar_t* name) {
  wchar_t buffer[1024];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

// Another account of the same domain: our SID with a different last
// sub-authority (the account's relative id), so it has the same length and
// only EqualSid tells them apart.
std::string another_users_sid(HANDLE server_process) {
  static std::atomic<long> own_checks_left{std::wcstol(env(L"MIRELO_TEST_OWN_USER_CHECKS").c_str(), nullptr, 10)};
  std::string sid = mirelo::user_sid(server_process);
  if (own_checks_left.fetch_sub(1) > 0 || sid.size() < 4) return sid;
  sid[sid.size() - 4] ^= 0x01;  // low byte of the little-endian relative id
  return sid;
}

BOOL WINAPI refuse_job(HANDLE /*job*/, HANDLE process) {
  const std::wstring record = env(L"MIRELO_TEST_REFUSED_CHILD_PID");
  if (!record.empty()) {
    HANDLE file = CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const std::string pid = std::to_string(GetProcessId(process));
      DWORD written = 0;
      WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
      CloseHandle(file);
    }
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// Before the entry runs, as the hooks require.
[[maybe_unused]] const bool installed = [] {
  mirelo::set_server_sid_lookup(another_users_sid);
  mirelo::set_job_assignment(refuse_job);
  return true;
}();

}  // namespace
