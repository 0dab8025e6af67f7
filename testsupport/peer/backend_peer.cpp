/*
 * Plays the backend's end of the pipe for a program it starts, and records all that the program
 * writes. launch() runs start(), which creates the child with redirected outputs and a reader
 * thread for each, and accept(), which waits for the connection and starts one thread for the pipe
 * and one for further clients. The pipe thread stores lines in received_ and sends the automatic
 * answers, while callers wait on arrived_ and take lines out. lock_ guards the recorded state,
 * write_lock_ the writes and the closing of the pipe, observer_lock_ the observer. Environment
 * changes count only before start().
 */
#include "testsupport/peer/backend_peer.h"

#include "launcher/quote_argument.h"

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "launcher/scoped_handles_win.h"
#include "wire/json_quote.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo::testsupport {
namespace {

constexpr DWORD kChunk = 4096;

// Negative durations become 0, and very long ones stop one short of INFINITE, so a deadline never
// turns into an endless wait.
DWORD milliseconds(Duration d) {
  const auto count = d.count();
  if (count <= 0) return 0;
  if (count >= static_cast<long long>(INFINITE)) return INFINITE - 1;
  return static_cast<DWORD>(count);
}

std::string error_text(const char* what, DWORD error) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%s failed (%lu)", what, error);
  return buffer;
}

// stopped means that the stop handle ended the wait; cancelled means that another thread's
// CancelIoEx ended the operation itself, which read_output must tell apart.
enum class Io { done, failed, cancelled, stopped, timed_out };

// One overlapped operation, abandoned when `stop` is signalled or at the
// time-out. The operation is cancelled and completed before we return, so the
// OVERLAPPED never outlives this frame.
Io finish_io(HANDLE handle, OVERLAPPED& overlapped, BOOL started, HANDLE stop, DWORD timeout, DWORD* moved) {
  *moved = 0;
  // An overlapped call that returns FALSE has not failed yet. ERROR_PIPE_CONNECTED says that the
  // client was there before ConnectNamedPipe; the event is not signalled then, so waiting for it
  // would hang.
  if (!started) {
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return Io::done;
    if (error != ERROR_IO_PENDING) return Io::failed;
  }
  // The operation's event stands first because the lowest signalled index is reported: a finished
  // operation wins over a stop that comes at the same time.
  HANDLE waits[2] = {overlapped.hEvent, stop};
  // Without a stop handle the second entry is null and has to stay out of the wait.
  const DWORD count = stop != nullptr ? 2 : 1;
  const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, timeout);
  if (woke != WAIT_OBJECT_0) {
    // The operation may finish just before the cancel. It is still reported as timed out or
    // stopped, so bytes it moved are dropped.
    CancelIoEx(handle, &overlapped);
    GetOverlappedResult(handle, &overlapped, moved, TRUE);
    // A wait that fails counts as stopped too.
    return woke == WAIT_TIMEOUT ? Io::timed_out : Io::stopped;
  }
  if (GetOverlappedResult(handle, &overlapped, moved, FALSE)) return Io::done;
  return GetLastError() == ERROR_OPERATION_ABORTED ? Io::cancelled : Io::failed;
}

Io read_chunk(HANDLE handle, char* buffer, DWORD length, HANDLE stop, DWORD* got) {
  ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return Io::failed;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  const BOOL started = ReadFile(handle, buffer, length, nullptr, &overlapped);
  const Io result = finish_io(handle, overlapped, started, stop, INFINITE, got);
  // A read that completes with no bytes ends the reading like a failure, so the loops that call
  // this never get an empty chunk.
  if (result == Io::done && *got == 0) return Io::failed;
  return result;
}

// The stop handle can be any waitable one: accept passes the child's process handle, which is
// signalled when the child exits.
Io connect_instance(HANDLE instance, HANDLE stop, DWORD timeout) {
  ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return Io::failed;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  const BOOL started = ConnectNamedPipe(instance, &overlapped);
  DWORD unused = 0;
  return finish_io(instance, overlapped, started, stop, timeout, &unused);
}

// Splits complete lines off the front of `buffer` (LF ends a line; a CR
// before it stays part of the line).
template <typename Sink>
void take_lines(std::string& buffer, Sink&& sink) {
  // With "a\nb\nc" in the buffer the sink gets "a" and "b", and "c" stays for the next chunk. The
  // buffer is cut only after the loop, so the sink must leave it alone.
  size_t start = 0;
  for (size_t lf; (lf = buffer.find('\n', start)) != std::string::npos; start = lf + 1)
    sink(buffer.substr(start, lf - start));
  buffer.erase(0, start);
}

// Atomic, because peers may be made on different threads.
std::atomic<unsigned> pipe_counter{0};

// The process id separates processes running at once, the counter the names within one, and the
// low 24 bits of the clock a later process that got the same id.
std::string fresh_pipe_name(const char* kind) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  char name[128];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\mirelo-test-%s%lu-%u-%llx", kind, GetCurrentProcessId(),
                pipe_counter.fetch_add(1), static_cast<unsigned long long>(now.QuadPart & 0xffffff));
  return name;
}

// Only our own user (and the system) may open the pipe.
struct PipeSecurity {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  PipeSecurity() {
    // The SID comes in binary form, held in a string; the SDDL text below needs its written form.
    const std::string sid = user_sid(GetCurrentProcess());
    LPWSTR sid_text = nullptr;
    if (sid.empty() || !ConvertSidToStringSidW(const_cast<char*>(sid.data()), &sid_text)) return;
    // D:P is a protected access list, which inherits no entries. Each A entry grants GA, full
    // access: one to the user's SID, one to SY, the local system.
    const std::wstring sddl = std::wstring(L"D:P(A;;GA;;;") + sid_text + L")(A;;GA;;;SY)";
    LocalFree(sid_text);
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      attributes.lpSecurityDescriptor = descriptor;
  }
  ~PipeSecurity() {
    // The conversion function allocates the descriptor with LocalAlloc, so it goes back through
    // LocalFree.
    if (descriptor != nullptr) LocalFree(descriptor);
  }
  // A copy would free the same descriptor a second time.
  PipeSecurity(const PipeSecurity&) = delete;
  PipeSecurity& operator=(const PipeSecurity&) = delete;
};

// Only the first instance carries the flag that makes creation fail when the name is in use; the
// further instances of the same pipe would fail with it. The descriptor is needed just during the
// call, so the local object may go at the return.
HANDLE create_instance(const std::wstring& path, bool first) {
  PipeSecurity security;
  const DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  HANDLE pipe = CreateNamedPipeW(path.c_str(), open_mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                 PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, &security.attributes);
  return pipe;
}

// Inheritable handles exist only while this lock is held, so two peers on
// different threads never leak one child's output pipe into the other child.
std::mutex& creation_lock() {
  static std::mutex lock;
  return lock;
}

// A pipe whose read end is overlapped (so a reader can be stopped) and whose
// write end is inheritable, for a child's standard output or error.
bool output_pipe(HANDLE* read_end, HANDLE* write_end) {
  // A named pipe is used because the anonymous ones from CreatePipe do not support overlapped
  // reads.
  const std::wstring path = widen(fresh_pipe_name("out-"));
  *read_end = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
  if (*read_end == INVALID_HANDLE_VALUE) return false;
  // TRUE makes the write end inheritable; the read end was created without attributes and stays
  // with this process.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  *write_end = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (*write_end == INVALID_HANDLE_VALUE) {
    // The caller's handle is reset as well, or the peer's destructor would close it a second time.
    CloseHandle(*read_end);
    *read_end = INVALID_HANDLE_VALUE;
    return false;
  }
  return true;
}

bool same_name(std::wstring_view entry, std::wstring_view name) {
  // Entries such as "=C:=C:\dir" keep their leading '=' as part of the name.
  const size_t eq = entry.find(L'=', 1);
  // An entry without any further '=' counts as a name as a whole.
  const std::wstring_view entry_name = entry.substr(0, eq);
  // Windows ignores case in variable names, so "Path" and "PATH" are one entry.
  return CompareStringOrdinal(entry_name.data(), static_cast<int>(entry_name.size()), name.data(),
                              static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

std::vector<std::wstring> current_environment() {
  std::vector<std::wstring> entries;
  LPWCH block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  // The block is a row of NUL-terminated strings that ends with an empty one.
  for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) entries.emplace_back(p);
  FreeEnvironmentStringsW(block);
  return entries;
}

// Builds the child's environment from our own, less the removed names, plus the set ones. Our own
// environment is not changed.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& set,
                               const std::vector<std::string>& removed) {
  std::vector<std::wstring> entries = current_environment();
  auto erase_name = [&entries](const std::wstring& name) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&name](const std::wstring& e) { return same_name(e, name); }),
                  entries.end());
  };
  // Removal comes first, so a name both removed and set ends up set. Among several values for one
  // name the last one wins.
  for (const std::string& name : removed) erase_name(widen(name));
  for (const auto& [name, value] : set) {
    erase_name(widen(name));
    entries.push_back(widen(name) + L"=" + widen(value));
  }
  // CreateProcessW expects the block sorted by name without regard to case.
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& e : entries) block.append(e).push_back(L'\0');
  // The second NUL in a row marks the end of the block.
  block.push_back(L'\0');
  return block;
}

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
  // Goes on behind the inserted text, so a replacement that contains the searched text is not
  // replaced again. The searched text must not be empty, since that would match everywhere.
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

// "KEYWORD id rest": the id between the first and the second space.
std::optional<std::string> question_id(const std::string& line, std::string_view keyword) {
  // The keyword includes its space. For "CALL 7 f" the start is 5 and the next space is at 6,
  // which gives "7".
  if (line.compare(0, keyword.size(), keyword) != 0) return std::nullopt;
  const size_t start = keyword.size();
  const size_t space = line.find(' ', start);
  // Both "CALL 7", with no second space, and an empty id are no question.
  if (space == std::string::npos || space == start) return std::nullopt;
  return line.substr(start, space - start);
}

}  // namespace

HWND find_window_of(DWORD process_id, const wchar_t* class_name) {
  struct Search {
    DWORD pid;
    const wchar_t* class_name;
    HWND found;
  } search{process_id, class_name, nullptr};
  // The window may not exist yet, so the search is repeated every 50 ms, about 5 s in all; after
  // that the result is null.
  for (int i = 0; i < 100 && !search.found; ++i) {
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
          // A window callback cannot capture anything, so the search travels through the LPARAM.
          auto* s = reinterpret_cast<Search*>(p);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          // Room for 31 characters: a longer class name is cut and will not match.
          wchar_t name[32] = {};
          GetClassNameW(w, name, 32);
          if (pid != s->pid || lstrcmpW(name, s->class_name) != 0) return TRUE;
          s->found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(50);
  }
  return search.found;
}

std::wstring beside_this_program(const wchar_t* file_name) {
  // 32768 characters hold the longest path Windows allows, so the name is not cut.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  const size_t slash = path.find_last_of(L"\\/");
  // The slash is kept, so "C:\b\backend.exe" becomes "C:\b\" before the file name is added.
  // Without a slash just the file name is left.
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return path + file_name;
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments) {
  std::wstring line;
  // Plain quotes are enough for the program, since a Windows path cannot contain a quote; the
  // arguments can, so they go through quote_argument.
  if (program.empty() || program.find_first_of(L" \t") != std::wstring_view::npos) {
    line.append(L"\"").append(program).append(L"\"");
  } else {
    line.append(program);
  }
  for (const std::wstring& argument : arguments) line.append(L" ").append(quote_argument(argument));
  return line;
}

// Reads another process's environment out of its memory: from the process to its PEB, from there
// to the parameters and on to the block. The handle needs the rights to query the process and read
// its memory. A step that fails gives no result rather than a partial one.
std::optional<std::vector<std::string>> environment_of(HANDLE process) {
  struct BasicInformation {
    LONG exit_status;
    void* peb;
    ULONG_PTR affinity;
    LONG base_priority;
    ULONG_PTR process_id;
    ULONG_PTR parent_id;
  };
  using QueryFn = LONG(NTAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
  // ntdll is loaded in every process, so its handle can be looked up without loading it.
  auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (query == nullptr) return std::nullopt;
  BasicInformation basic{};
  // The call returns an NTSTATUS, where 0 is success.
  if (query(process, 0 /* ProcessBasicInformation */, &basic, sizeof basic, nullptr) != 0 || basic.peb == nullptr)
    return std::nullopt;

  // A short read counts as a failure, since half a pointer is useless.
  auto read_pointer = [process](const void* address, void** out) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, address, out, sizeof *out, &got) && got == sizeof *out;
  };
  // 64-bit layouts: PEB.ProcessParameters at 0x20, and the parameters'
  // Environment at 0x80.
  void* parameters = nullptr;
  void* environment = nullptr;
  if (!read_pointer(static_cast<char*>(basic.peb) + 0x20, &parameters) || parameters == nullptr) return std::nullopt;
  if (!read_pointer(static_cast<char*>(parameters) + 0x80, &environment) || environment == nullptr)
    return std::nullopt;

  // The block's size is not trusted: read page by page up to the double NUL.
  std::wstring block;
  auto* at = static_cast<char*>(environment);
  constexpr size_t kPage = 4096, kLimit = 4u << 20;
  while (block.size() * sizeof(wchar_t) < kLimit) {
    // Each read stops at a page border, because the page after the block may not be mapped and a
    // read reaching into it would fail. At an offset of 3968 into the page, 128 bytes or 64
    // characters are read.
    const size_t room = kPage - (reinterpret_cast<uintptr_t>(at) % kPage);
    std::wstring piece(room / sizeof(wchar_t), L'\0');
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, at, piece.data(), piece.size() * sizeof(wchar_t), &got) || got == 0)
      return std::nullopt;
    piece.resize(got / sizeof(wchar_t));
    block += piece;
    at += got;
    // Searches the whole text so far, so two NULs that fall into different pages are found too.
    const size_t end = block.find(std::wstring_view(L"\0\0", 2));
    if (end != std::wstring::npos) {
      // Keeps the first of the two NULs as the end of the last entry: "A=1", NUL, "B=2", NUL, NUL
      // has its end at 7 and is cut to 8 characters.
      block.resize(end + 1);
      break;
    }
  }
  std::vector<std::string> entries;
  for (size_t start = 0; start < block.size();) {
    const size_t nul = block.find(L'\0', start);
    // An empty entry right at the start means an empty environment.
    if (nul == start) break;
    entries.push_back(narrow(std::wstring_view(block).substr(start, nul - start)));
    start = nul + 1;
  }
  return entries;
}

// A failure does not throw: it leaves its reason in error_, and callers are to ask ready() first.
BackendPeer::BackendPeer(std::string pipe_path) : pipe_path_(std::move(pipe_path)) {
  if (pipe_path_.empty()) pipe_path_ = fresh_pipe_name("");
  // All four events are manual-reset: once set they stay set, so each thread that looks later
  // still sees them.
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  pipe_stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stdout_done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  stderr_done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  pipe_ = create_instance(widen(pipe_path_), true);
  if (pipe_ == INVALID_HANDLE_VALUE) error_ = error_text("CreateNamedPipeW", GetLastError()) + " for " + pipe_path_;
}

BackendPeer::~BackendPeer() {
  // WAIT_TIMEOUT with no waiting time means that the child is still running; it must not outlive
  // the peer.
  if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    // TerminateProcess only starts the ending, so the exit is waited for.
    WaitForSingleObject(process_, 10000);
  }
  // The threads are joined before the handles are closed, because they use them up to their last
  // moment.
  stop_pipe_threads();
  SetEvent(stop_);
  for (std::thread* t : {&stdout_reader_, &stderr_reader_})
    if (t->joinable()) t->join();
  for (HANDLE h : {stdout_read_, stderr_read_})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  if (process_ != nullptr) CloseHandle(process_);
  for (HANDLE h : {stop_, pipe_stop_, stdout_done_, stderr_done_})
    if (h != nullptr) CloseHandle(h);
}

// Only noted here; start() applies it, so a later change does not reach a running program.
void BackendPeer::set_env(std::string name, std::string value) { env_set_.emplace_back(std::move(name), std::move(value)); }

void BackendPeer::remove_env(std::string name) { env_removed_.push_back(std::move(name)); }

void BackendPeer::set_answers(AutoAnswers answers) {
  // The pipe thread copies the answers for each line, so a change during a conversation counts
  // from the next line on.
  std::lock_guard<std::mutex> hold(lock_);
  answers_ = std::move(answers);
}

void BackendPeer::set_observer(TrafficObserver observer) {
  std::lock_guard<std::mutex> hold(observer_lock_);
  observer_ = std::move(observer);
}

// The observer runs under the lock, one call at a time, from whichever thread has traffic. It must
// not send or set an observer itself, as that would take the same lock again.
void BackendPeer::observe(Traffic kind, std::string_view text) {
  std::lock_guard<std::mutex> hold(observer_lock_);
  if (observer_) observer_(kind, text);
}

bool BackendPeer::start(const std::vector<std::string>& arguments, std::wstring program) {
  // process_ stays set after the program ends, so one peer starts one program in its life.
  if (process_ != nullptr) {
    error_ = "start: a program is running already";
    return false;
  }
  if (program.empty()) program = beside_this_program(L"launcher.exe");
  std::vector<std::wstring> wide;
  for (const std::string& a : arguments) wide.push_back(widen(replace_all(a, "{pipe}", pipe_path_)));
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring line = command_line(program, wide);
  std::wstring environment = environment_block(env_set_, env_removed_);

  PROCESS_INFORMATION info{};
  {
    std::lock_guard<std::mutex> hold(creation_lock());
    HANDLE stdout_write = INVALID_HANDLE_VALUE, stderr_write = INVALID_HANDLE_VALUE;
    if (!output_pipe(&stdout_read_, &stdout_write) || !output_pipe(&stderr_read_, &stderr_write)) {
      error_ = error_text("creating the output pipes", GetLastError());
      // If the first pipe fails there is nothing to close; if the second fails, the first one's
      // write end is open. The read ends are left to the destructor.
      if (stdout_write != INVALID_HANDLE_VALUE) CloseHandle(stdout_write);
      return false;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // A child that reads its standard input gets an end of file at once instead of waiting on
    // ours.
    HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input;
    startup.hStdOutput = stdout_write;
    startup.hStdError = stderr_write;
    // Handle inheritance has to be on for the standard handles to reach the child, and the Unicode
    // flag tells Windows that the environment block is wide.
    const BOOL created = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr,
                                        &startup, &info);
    // Taken before the handles are closed, since those calls may change the last error.
    const DWORD error = GetLastError();
    // Only the child holds the write ends now, so its exit ends our reads.
    CloseHandle(stdout_write);
    CloseHandle(stderr_write);
    if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
    if (!created) {
      error_ = error_text("CreateProcessW", error) + " for " + narrow(line);
      return false;
    }
  }
  CloseHandle(info.hThread);
  // Kept open for waiting and for the exit code, and so that the process id is not given to
  // another process meanwhile.
  process_ = info.hProcess;
  process_id_ = info.dwProcessId;
  // Each output has its own reader, so a child that fills one pipe is never blocked while we wait
  // on the other.
  stdout_reader_ = std::thread([this] { read_output(stdout_read_, Traffic::child_stdout); });
  stderr_reader_ = std::thread([this] { read_output(stderr_read_, Traffic::child_stderr); });
  return true;
}

bool BackendPeer::accept(Duration deadline) {
  if (!ready()) return false;
  // The child's exit also ends the wait, so a launcher that gives up early
  // fails the test at once with its diagnostics.
  const Io result = connect_instance(pipe_, process_, milliseconds(deadline));
  if (result != Io::done) {
    DWORD code = 0;
    const bool exited = process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(process_, &code);
    // The readers may still be behind the exit; the message below should hold the whole standard
    // error.
    if (exited) wait_output_drained(Duration(5000));
    error_ = "no client connected to " + pipe_path_ +
             (exited ? " (the program exited with code " + std::to_string(code) + ")"
                     : result == Io::timed_out ? " within " + std::to_string(deadline.count()) + " ms"
                                               : std::string(" (ConnectNamedPipe failed)")) +
             "; its standard error: " + json_quote(stderr_text());
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set before the reader starts, because expect_line takes an unset flag as a pipe that was
    // never connected.
    connected_ = true;
  }
  // The spare instance is listening before we return, so that a client the
  // test provokes next (PIPELOCK opens the pipe itself) finds a free instance.
  HANDLE spare = create_instance(widen(pipe_path_), false);
  // Without a spare instance the main conversation still works; only further clients find no one
  // listening.
  if (spare != INVALID_HANDLE_VALUE) spare_listener_ = std::thread([this, spare] { keep_spare_instance(spare); });
  pipe_reader_ = std::thread([this] { read_pipe(); });
  return true;
}

bool BackendPeer::launch(const std::vector<std::string>& arguments, std::wstring program) {
  // When accept fails the program may still be running; wait_exit or the destructor ends it.
  return start(arguments, std::move(program)) && accept();
}

void BackendPeer::read_pipe() {
  std::string buffer;
  char chunk[kChunk];
  DWORD got = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      // While held, the bytes stay in the pipe, and a client that goes on writing is blocked once
      // it is full. A read under way when the hold begins is still delivered.
      reading_released_.wait(hold, [this] { return !reading_held_; });
    }
    // stop_pipe_threads also releases a held reader, so the stop is checked before the next read.
    if (WaitForSingleObject(pipe_stop_, 0) == WAIT_OBJECT_0) break;
    if (read_chunk(pipe_, chunk, kChunk, pipe_stop_, &got) != Io::done) break;
    buffer.append(chunk, got);
    take_lines(buffer, [this](std::string line) {
      // The observer sees the line before any waiting caller does, so a printed conversation shows
      // it ahead of the reply to it.
      observe(Traffic::received, line);
      {
        std::lock_guard<std::mutex> hold(lock_);
        received_.push_back({line, false});
      }
      arrived_.notify_all();
      // Outside lock_, which answer() takes itself. The line is stored first, so callers can
      // expect it although it was answered automatically.
      answer(line);
    });
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Wakes callers still waiting, so that they fail at once and not at their deadline. A last
    // piece without an LF is not stored.
    closed_ = true;
  }
  arrived_.notify_all();
}

void BackendPeer::hold_reading(bool held) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    reading_held_ = held;
  }
  reading_released_.notify_all();
}

void BackendPeer::answer(const std::string& line) {
  AutoAnswers answers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Works on a copy, so that lock_ is free during a send that may block while the program does
    // not read.
    answers = answers_;
  }
  std::optional<std::string> id;
  if (answers.call_result && (id = question_id(line, "CALL "))) {
    // With the result "null", "CALL 7 f" is answered by "RET 7 0 null".
    send("RET " + *id + " 0 " + *answers.call_result);
  } else if (answers.navq && (id = question_id(line, "NAVQ "))) {
    send("NAVR " + *id + " " + *answers.navq);
  } else if (answers.popupq && (id = question_id(line, "POPUPQ "))) {
    send("POPUPR " + *id + " " + *answers.popupq);
  } else if (answers.quitq && (id = question_id(line, "QUITQ "))) {
    send("QUITR " + *id + " " + *answers.quitq);
  }
}

// Runs on its own thread and owns the instance it is given. It serves one further client at a time
// and records its lines, but never answers them.
void BackendPeer::keep_spare_instance(HANDLE first) {
  const std::wstring path = widen(pipe_path_);
  ScopedHandle instance(first);
  while (instance) {
    const Io connected = connect_instance(instance.get(), pipe_stop_, INFINITE);
    if (connected == Io::stopped) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Counts connections, even those that are gone before a byte is read.
      ++extra_clients_;
    }
    arrived_.notify_all();
    if (connected == Io::failed) {
      // The client came and went before we listened (PIPELOCK does just that).
      if (!DisconnectNamedPipe(instance.get())) return;
      continue;
    }
    // A fresh buffer for each client, so one client's unfinished line does not run into the next
    // one's.
    std::string buffer;
    char chunk[kChunk];
    DWORD got = 0;
    Io result;
    while ((result = read_chunk(instance.get(), chunk, kChunk, pipe_stop_, &got)) == Io::done) {
      buffer.append(chunk, got);
      take_lines(buffer, [this](std::string line) {
        observe(Traffic::extra_client, line);
        {
          std::lock_guard<std::mutex> hold(lock_);
          extra_lines_.push_back(std::move(line));
        }
        arrived_.notify_all();
      });
    }
    if (result == Io::stopped) return;
    // A new instance first, so that the pipe never lacks a listening one.
    ScopedHandle next(create_instance(path, false));
    DisconnectNamedPipe(instance.get());
    instance = std::move(next);
  }
}

// Collects raw chunks, not lines, until the output ends, the peer stops or the child has exited
// and its pipe is empty.
void BackendPeer::read_output(HANDLE source, Traffic kind) {
  char chunk[kChunk];
  DWORD got = 0;
  auto keep = [&](DWORD count) {
    observe(kind, std::string_view(chunk, count));
    std::lock_guard<std::mutex> hold(lock_);
    (kind == Traffic::child_stdout ? stdout_text_ : stderr_text_).append(chunk, count);
  };
  // The result does not matter: the write end was opened when the pipe was made, and bytes from a
  // child already gone can still be read.
  connect_instance(source, stop_, INFINITE);
  for (;;) {
    // Once the child is gone, what it wrote is in the pipe already: take it
    // and stop, without waiting for an end of file that a process it started
    // (Wine's desktop process inherits the handles) may hold back.
    if (child_exited_.load()) {
      DWORD available = 0;
      // Peeking first and asking for no more than is there means that this read does not wait.
      while (PeekNamedPipe(source, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
             read_chunk(source, chunk, std::min<DWORD>(available, kChunk), stop_, &got) == Io::done)
        keep(got);
      break;
    }
    const Io result = read_chunk(source, chunk, kChunk, stop_, &got);
    if (result == Io::done) {
      keep(got);
    } else if (result != Io::cancelled || !child_exited_.load()) {
      break;
    }
  }
  // Stays set, so later calls of wait_output_drained return at once.
  SetEvent(kind == Traffic::child_stdout ? stdout_done_ : stderr_done_);
}

void BackendPeer::wait_output_drained(Duration deadline) {
  // Without readers the events would never be set, and the wait would last the whole deadline.
  if (!stdout_reader_.joinable()) return;
  // Set before the cancel, so that a reader woken by it finds the flag and drains the pipe.
  child_exited_.store(true);
  HANDLE done[2] = {stdout_done_, stderr_done_};
  const ULONGLONG until = GetTickCount64() + milliseconds(deadline);
  // The cancel may come before a reader's next read starts; repeating it
  // reaches that read too.
  do {
    CancelIoEx(stdout_read_, nullptr);
    CancelIoEx(stderr_read_, nullptr);
  } while (WaitForMultipleObjects(2, done, TRUE, 20) == WAIT_TIMEOUT && GetTickCount64() < until);
}

bool BackendPeer::write_bytes(std::string_view bytes) {
  // Tests and automatic answers write from different threads; the lock keeps their bytes from
  // mixing.
  std::lock_guard<std::mutex> hold(write_lock_);
  if (pipe_ == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  // One write may take only part of the bytes, so the rest is sent in further rounds.
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!pipe_io(pipe_, PipeDirection::write, const_cast<char*>(bytes.data() + done),
                 static_cast<DWORD>(bytes.size() - done), &written))
      return false;
    done += written;
  }
  return true;
}

bool BackendPeer::send(std::string_view line) {
  // Reported before the write, so the program's reply cannot appear ahead of it. A line whose
  // write fails is reported too.
  observe(Traffic::sent, line);
  std::lock_guard<std::mutex> hold(write_lock_);
  if (pipe_ == INVALID_HANDLE_VALUE) return false;
  return write_line_to(pipe_, line);
}

// Sends the bytes as they are, with no LF added, which allows unfinished lines or several at once.
bool BackendPeer::send_raw(std::string_view bytes) {
  observe(Traffic::sent, bytes);
  return write_bytes(bytes);
}

std::string BackendPeer::describe_lines() const {
  // Takes lock_ itself, so callers must have released it before they build a message with this.
  std::lock_guard<std::mutex> hold(lock_);
  std::string text = std::to_string(received_.size()) + " line(s) received";
  text += received_.empty() ? "" : ":";
  for (const Received& r : received_) text += "\n  " + json_quote(r.text) + (r.taken ? " (taken)" : "");
  return text;
}

LineResult BackendPeer::expect_line(std::string_view prefix, Duration deadline) {
  const std::string wanted(prefix);
  return expect_line_if([&wanted](const std::string& line) { return line.compare(0, wanted.size(), wanted) == 0; },
                        "beginning with " + json_quote(wanted), deadline);
}

LineResult BackendPeer::expect_line_if(const std::function<bool(const std::string&)>& match,
                                       std::string_view description, Duration deadline) {
  // Takes the first line not yet taken that matches; the others stay for later calls, so lines can
  // be expected in another order than they came. With A and B received, taking B leaves
  // first_untaken_ at A, and taking A then moves it past both.
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::string reason;
  {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      for (size_t i = first_untaken_; i < received_.size(); ++i) {
        Received& r = received_[i];
        // match runs under lock_, so it must not call methods of the peer that take it.
        if (!r.taken && match(r.text)) {
          r.taken = true;
          while (first_untaken_ < received_.size() && received_[first_untaken_].taken) ++first_untaken_;
          return {true, r.text, {}};
        }
      }
      // The reasons to give up come after the search, so a line that arrived before the pipe
      // closed is still found.
      if (!connected_) {
        reason = "the pipe was never connected";
        break;
      }
      if (closed_) {
        reason = "the pipe closed";
        break;
      }
      if (std::chrono::steady_clock::now() >= until) {
        reason = "nothing such within " + std::to_string(deadline.count()) + " ms";
        break;
      }
      // May wake early or for another line; the loop then searches again.
      arrived_.wait_until(hold, until);
    }
  }
  return {false, {}, "expected a line " + std::string(description) + ", but " + reason + "; " + describe_lines()};
}

// Succeeds when the time is over or the pipe closes. A matching line that came earlier and was not
// taken counts against it.
LineResult BackendPeer::expect_no_line(std::string_view prefix, Duration window) {
  const std::string unwanted(prefix);
  const auto until = std::chrono::steady_clock::now() + window;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    for (size_t i = first_untaken_; i < received_.size(); ++i) {
      Received& r = received_[i];
      if (!r.taken && r.text.compare(0, unwanted.size(), unwanted) == 0) {
        // Marked as taken, so the same line does not fail a later check as well.
        r.taken = true;
        const std::string line = r.text;
        // describe_lines takes the lock itself.
        hold.unlock();
        return {false, line, "expected no line beginning with " + json_quote(unwanted) + ", but " +
                                 json_quote(line) + " arrived; " + describe_lines()};
      }
    }
    if (closed_ || std::chrono::steady_clock::now() >= until) return {true, {}, {}};
    arrived_.wait_until(hold, until);
  }
}

std::vector<std::string> BackendPeer::lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> all;
  // Includes the lines already taken.
  for (const Received& r : received_) all.push_back(r.text);
  return all;
}

std::vector<std::string> BackendPeer::extra_client_lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return extra_lines_;
}

int BackendPeer::extra_client_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return extra_clients_;
}

bool BackendPeer::pipe_closed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return closed_;
}

void BackendPeer::stop_pipe_threads() {
  // The event stays set, so these threads cannot be started anew. Calling this again does no harm,
  // since joined threads are skipped.
  SetEvent(pipe_stop_);
  // A held reader waits on the condition, not on the event.
  hold_reading(false);
  // Also frees a reader that is stuck writing an answer to a launcher that
  // no longer reads.
  if (pipe_ != INVALID_HANDLE_VALUE) CancelIoEx(pipe_, nullptr);
  for (std::thread* t : {&pipe_reader_, &spare_listener_})
    if (t->joinable()) t->join();
}

void BackendPeer::close_pipe() {
  // The threads must be gone before the handle is closed, or they could go on reading from it.
  stop_pipe_threads();
  {
    // Waits for a send under way on another thread; later sends find the invalid handle and return
    // false.
    std::lock_guard<std::mutex> hold(write_lock_);
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set here as well, because without a connection there was no reader to set it.
    closed_ = true;
  }
  arrived_.notify_all();
}

ExitResult BackendPeer::wait_exit(Duration deadline) {
  if (process_ == nullptr) return {false, 0, "no program was started: " + error_};
  if (WaitForSingleObject(process_, milliseconds(deadline)) != WAIT_OBJECT_0) {
    // A program that misses its deadline is killed, so the result is never a process still
    // running.
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 10000);
    wait_output_drained(Duration(5000));
    return {false, 0,
            "the program did not exit within " + std::to_string(deadline.count()) +
                " ms and was killed; its standard error: " + json_quote(stderr_text()) + "; " + describe_lines()};
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  // Waits for the readers, so that stderr_text() and stdout_text() are complete when the caller
  // looks at them.
  wait_output_drained(Duration(5000));
  return {true, code, {}};
}

bool BackendPeer::still_running_after(Duration window) {
  // Only watches and leaves the program alone, unlike wait_exit. False as well when none was
  // started.
  return process_ != nullptr && WaitForSingleObject(process_, milliseconds(window)) == WAIT_TIMEOUT;
}

std::string BackendPeer::stderr_text() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stderr_text_;
}

std::string BackendPeer::stdout_text() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stdout_text_;
}

}  // namespace mirelo::testsupport
