// --spawn and --run: start a program for the framework, detached or as a
// child whose whole process tree ends with the launcher.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "launcher/diag.h"
#include "launcher/process_tools_win.h"
#include "launcher/quote_argument.h"
#include "launcher/scoped_handles_win.h"

namespace mirelo {
namespace {

constexpr int kCannotStart = 127;

// The program and its arguments, re-read as UTF-16: the UTF-8 copies the mode
// selection holds would turn unpaired surrogates into U+FFFD.
std::vector<std::wstring> wide_arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> out;
  if (!argv) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

// Everything after the mode word, quoted so that the child's parser gives
// back exactly these entries.
std::wstring child_command_line(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (size_t i = 2; i < argv.size(); ++i) {
    if (i > 2) line.push_back(L' ');
    line += quote_argument(argv[i]);
  }
  return line;
}

// Ends every process still in it when the last handle closes, which happens
// at the latest when the launcher itself ends, however it ends.
ScopedHandle kill_on_close_job() {
  ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) {
    debug_diag("--run: CreateJobObjectW failed (%lu)\n", GetLastError());
    return job;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    debug_diag("--run: SetInformationJobObject failed (%lu)\n", GetLastError());
    job.reset();
  }
  return job;
}

// Set only by a test program's static initialiser, before any thread exists.
// Null (constant-initialised, so no initialiser order can undo a hook) means
// the real call; an imported function's address is not a constant.
JobAssignment job_assignment_hook = nullptr;

BOOL assign_to_job(HANDLE job, HANDLE process) {
  return job_assignment_hook ? job_assignment_hook(job, process) : AssignProcessToJobObject(job, process);
}

}  // namespace

void set_job_assignment(JobAssignment assign) { job_assignment_hook = assign; }

int run_spawn(const std::vector<std::string>& /*args*/) {
  const std::vector<std::wstring> argv = wide_arguments();
  if (argv.size() < 3) return kCannotStart;
  std::wstring command_line = child_command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                      nullptr, &startup, &process)) {
    debug_diag("--spawn: CreateProcessW failed (%lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

int run_run(const std::vector<std::string>& /*args*/) {
  const std::vector<std::wstring> argv = wide_arguments();
  if (argv.size() < 3) return kCannotStart;
  std::wstring command_line = child_command_line(argv);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);

  // Kept open until the launcher exits; the child starts suspended so that it
  // is in the job before it can start anything of its own.
  ScopedHandle job = kill_on_close_job();
  const DWORD flags = job ? CREATE_NO_WINDOW | CREATE_SUSPENDED : CREATE_NO_WINDOW;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                      &process)) {
    debug_diag("--run: CreateProcessW failed (%lu)\n", GetLastError());
    return kCannotStart;
  }
  ScopedHandle process_handle(process.hProcess);
  ScopedHandle thread_handle(process.hThread);
  if (job) {
    if (!assign_to_job(job.get(), process_handle.get())) {
      debug_diag("--run: AssignProcessToJobObject failed (%lu); the program was not run\n", GetLastError());
      // Resumed outside the job, the child and all it starts would outlive
      // the launcher: it ends before running a single instruction of its own.
      TerminateProcess(process_handle.get(), kCannotStart);
      WaitForSingleObject(process_handle.get(), INFINITE);
      return kCannotStart;
    }
    ResumeThread(thread_handle.get());
  }
  thread_handle.reset();
  WaitForSingleObject(process_handle.get(), INFINITE);
  DWORD code = 1;
  if (!GetExitCodeProcess(process_handle.get(), &code)) code = 1;
  return static_cast<int>(code);
}

}  // namespace mirelo
