// --open and --handoff: hand a payload line to the instance listening on an
// application's pipe, starting the application when none runs.
#include "launcher/handoff_win.h"

#include <windows.h>

#include <vector>

#include "launcher/diag.h"
#include "launcher/instance_payload.h"
#include "launcher/process_tools_win.h"
#include "launcher/scoped_handles_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

constexpr DWORD kBusyWaitMs = 200;
constexpr int kStartRetries = 100;
constexpr DWORD kStartRetryPauseMs = 150;

Delivery classify_open_error(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return Delivery::denied;
    case ERROR_PIPE_BUSY:
      return Delivery::busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Delivery::no_pipe;
    default:
      return Delivery::unreachable;
  }
}

// The full path of a file argument: the instance that receives it runs in a
// working directory of its own. Empty when the path cannot be resolved.
std::wstring full_path(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring out(needed, L'\0');
  DWORD written = GetFullPathNameW(path.c_str(), needed, out.data(), nullptr);
  if (written == 0 || written >= needed) return {};
  out.resize(written);
  return out;
}

// The folder of the executable, where the application expects to start.
std::wstring working_directory_of(const std::wstring& exe) {
  const size_t cut = exe.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return exe;  // no folder: CreateProcessW refuses it
  // "C:\app.exe" must start in "C:\", not in drive C's current directory.
  const bool root = cut == 0 || (cut == 2 && exe[1] == L':');
  return exe.substr(0, root ? cut + 1 : cut);
}

bool start_application(const std::wstring& exe) {
  std::wstring command_line = L"\"" + exe + L"\"";
  const std::wstring directory = working_directory_of(exe);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                      directory.c_str(), &startup, &process)) {
    debug_diag("--open: CreateProcessW failed (%lu)\n", GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// An instance exists but is not taking the line yet (busy), or one was just
// started and has not opened its pipe (no pipe): worth another try.
bool worth_retrying(Delivery d) { return d == Delivery::no_pipe || d == Delivery::busy; }

}  // namespace

Delivery deliver_to_instance(const std::string& pipe_path, std::string_view line, int attempts) {
  const std::wstring path = widen(pipe_path);
  ScopedHandle pipe;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    pipe.reset(open_pipe_client(path, GENERIC_WRITE, 0));
    if (pipe) break;
    error = GetLastError();
    if (error != ERROR_PIPE_BUSY) break;
    if (attempt < attempts) WaitNamedPipeW(path.c_str(), kBusyWaitMs);
  }
  if (!pipe) return classify_open_error(error);
  // Checked before anything is written: a squatter of another user must not
  // learn what we meant to hand to our own instance.
  if (!same_user_pipe(pipe.get())) return Delivery::denied;
  DWORD written = 0;
  const BOOL ok = WriteFile(pipe.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  return ok && written == line.size() ? Delivery::delivered : Delivery::write_failed;
}

int delivery_result(Delivery delivery) {
  switch (delivery) {
    case Delivery::delivered:
      return 0;
    case Delivery::denied:
      return 2;
    default:
      return 1;
  }
}

int send_to_instance(const std::string& pipe_path, std::string_view line) {
  return delivery_result(deliver_to_instance(pipe_path, line));
}

int run_open(const std::vector<std::string>& args) {
  const std::string& pipe_path = args[2];
  const std::wstring exe = widen(args[3]);
  const std::string argument = args.size() >= 5 ? args[4] : std::string();
  const std::wstring wide_argument = widen(argument);

  bool exists = false;
  if (argument.find("://") != std::string::npos) {
    exists = GetFileAttributesW(wide_argument.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  const OpenPayloadKind kind = open_payload_kind(argument, exists);
  std::string text = argument;
  if (kind == OpenPayloadKind::paths) {
    const std::wstring full = full_path(wide_argument);
    if (full.empty()) {
      diag("--open: cannot resolve the path %s (%lu)\n", argument.c_str(), GetLastError());
      return 1;
    }
    text = narrow(full);
  }
  const std::string payload = open_payload(kind, text);

  Delivery delivery = deliver_to_instance(pipe_path, payload);
  // Only a missing pipe means no instance runs. A busy pipe belongs to a
  // running instance: starting the application then would make a second one.
  // That instance may end while we wait for it, and then the application is
  // started after all, once, so that the payload still finds a taker.
  bool started = false;
  for (int retry = 0; retry < kStartRetries && worth_retrying(delivery); ++retry) {
    if (delivery == Delivery::no_pipe && !started) {
      if (!start_application(exe)) return 1;
      started = true;
    }
    Sleep(kStartRetryPauseMs);
    // One open per retry: the whole wait stays within 100 pauses of 150 ms
    // (about 15 s), where a round of five busy opens each took 97 s.
    delivery = deliver_to_instance(pipe_path, payload, 1);
  }
  return delivery_result(delivery);
}

int run_handoff(const std::vector<std::string>& args) {
  const std::string& line = args[3];
  if (has_line_break(line)) {
    diag("--handoff: the line holds a CR or LF, which would reach the instance as more than one line; nothing "
         "was sent\n");
    return 1;
  }
  return send_to_instance(args[2], line + "\n");
}

}  // namespace mirelo
