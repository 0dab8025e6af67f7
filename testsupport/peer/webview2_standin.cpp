#include "testsupport/peer/webview2_standin.h"

#include "launcher/quote_argument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace mirelo::standin_test {
namespace {

constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kRegistryMutex[] = L"mirelo-standin-runtime-registry";

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::wstring> read_runtime_record(HKEY hive) {
  HKEY key = nullptr;
  // Reading, writing and removing must all name the 32-bit view, or a 64-bit process would reach a
  // different key.
  if (RegOpenKeyExW(hive, kClientStateKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, bytes = 0;
  std::optional<std::wstring> value;
  if (RegQueryValueExW(key, L"EBWebView", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ) {
    // A REG_SZ value may be stored with or without its terminator, so the buffer has one character
    // to spare and trailing nulls are trimmed afterwards. For C:\x stored with its terminator,
    // bytes is 10: the buffer holds 6 characters, is cut to 5, and the trim leaves 4.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, L"EBWebView", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) ==
        ERROR_SUCCESS) {
      text.resize(bytes / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      value = text;
    }
  }
  RegCloseKey(key);
  return value;
}

// Overlapped I/O with a deadline, ended early by `stop`.
bool pipe_io(HANDLE pipe, bool write, void* data, DWORD size, DWORD* done, HANDLE stop, DWORD timeout_ms) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return false;
  BOOL ok = write ? WriteFile(pipe, data, size, nullptr, &ov) : ReadFile(pipe, data, size, nullptr, &ov);
  if (!ok && GetLastError() != ERROR_IO_PENDING) {
    CloseHandle(ov.hEvent);
    return false;
  }
  // When both handles are signalled the wait reports the lower index, so an operation that has
  // completed wins over stop. Without a stop event only the first handle is waited on.
  HANDLE waits[2] = {ov.hEvent, stop};
  DWORD w = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeout_ms);
  if (w != WAIT_OBJECT_0) {
    CancelIoEx(pipe, &ov);
    // Cancelling only asks for the end. The waiting call (TRUE) keeps ov and the caller's buffer
    // alive until the system has finished with them; returning earlier would let it write into a
    // dead stack frame.
    GetOverlappedResult(pipe, &ov, done, TRUE);
    CloseHandle(ov.hEvent);
    return false;
  }
  ok = GetOverlappedResult(pipe, &ov, done, FALSE);
  CloseHandle(ov.hEvent);
  // A transfer of zero bytes counts as failure, so a true result means that *done holds at least
  // one byte.
  return ok && *done > 0;
}

HANDLE new_pipe_instance(const std::wstring& name) {
  return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0,
                          nullptr);
}


}  // namespace

std::wstring build_folder() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, n);
  size_t slash = text.find_last_of(L"\\/");
  // The slash is kept, so callers can append a name directly: C:\b\t.exe gives C:\b\.
  return slash == std::wstring::npos ? std::wstring() : text.substr(0, slash + 1);
}

std::wstring standin_library(StandinLibrary which) {
  switch (which) {
    case StandinLibrary::loader: return build_folder() + L"standin\\loader\\WebView2Loader.dll";
    case StandinLibrary::client: return build_folder() + L"standin\\client\\EmbeddedBrowserWebView.dll";
    case StandinLibrary::client_1149: return build_folder() + L"standin\\client-1149\\EmbeddedBrowserWebView.dll";
    case StandinLibrary::client_without_entry:
      return build_folder() + L"standin\\client-without-entry\\EmbeddedBrowserWebView.dll";
  }
  return {};
}

// ---- Folders and copies ------------------------------------------------------

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id separates test programs running at once, the counter separates folders within
  // one process, and the tick count separates a later process that is given the same id.
  path_ = std::wstring(temp) + L"mirelo-wv2-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount64()) + L"\\";
  CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal, for example of a file still in use, from
  // throwing out of the destructor.
  std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

std::wstring ScratchFolder::make_subfolder(const std::wstring& relative) const {
  std::error_code ignored;
  // A failure here does not show in the returned path; it surfaces when a caller tries to put a
  // file into the folder.
  std::filesystem::create_directories(std::filesystem::path(path_ + relative), ignored);
  std::wstring out = path_ + relative;
  if (!out.empty() && out.back() != L'\\') out += L'\\';
  return out;
}

std::wstring copy_program(const std::wstring& folder, const wchar_t* exe_name) {
  std::wstring target = folder + exe_name;
  if (!CopyFileW((build_folder() + exe_name).c_str(), target.c_str(), FALSE)) return {};
  return target;
}

bool install_standin_loader(const std::wstring& folder) {
  return CopyFileW(standin_library(StandinLibrary::loader).c_str(), (folder + L"WebView2Loader.dll").c_str(), FALSE);
}

bool install_standin_client(const std::wstring& folder, StandinLibrary library) {
  return CopyFileW(standin_library(library).c_str(), (folder + L"EmbeddedBrowserWebView.dll").c_str(), FALSE);
}

// ---- Registry --------------------------------------------------------------------

bool write_runtime_record(HKEY hive, const std::wstring& install_folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(hive, kClientStateKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator: a folder of 4 characters is stored as 10
  // bytes.
  LSTATUS status = RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(install_folder.c_str()),
                                  static_cast<DWORD>((install_folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool remove_runtime_record(HKEY hive) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(hive, kClientStateKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key);
  // A missing key, or a missing value below, is success: the caller wants the record absent, and
  // it is.
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status != ERROR_SUCCESS) return false;
  status = RegDeleteValueW(key, L"EBWebView");
  RegCloseKey(key);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

RuntimeRegistryLock::RuntimeRegistryLock() {
  mutex_ = CreateMutexW(nullptr, FALSE, kRegistryMutex);
  if (!mutex_) return;
  DWORD w = WaitForSingleObject(mutex_, 180000);
  // An abandoned mutex is owned by this thread just as after a normal wait; its former owner ended
  // without releasing it.
  held_ = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
  if (!held_) return;
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    // Saved before the removal, so that the destructor can put the record back even when the
    // removal fails and held_ turns false.
    saved_.push_back({hive, read_runtime_record(hive)});
    if (!remove_runtime_record(hive)) held_ = false;
  }
}

RuntimeRegistryLock::~RuntimeRegistryLock() {
  // A non-empty saved_ shows that the mutex was acquired, even if held_ was cleared by a failed
  // removal. After a timeout both are unset, and neither the records nor the mutex may be touched.
  // Records are restored before the release, so the next owner saves the real ones. A mutex
  // belongs to a thread, so the object must be destroyed on the thread that made it.
  if (mutex_ && (held_ || !saved_.empty())) {
    for (const Saved& s : saved_) {
      if (s.value)
        write_runtime_record(s.hive, *s.value);
      else
        remove_runtime_record(s.hive);
    }
    ReleaseMutex(mutex_);
  }
  if (mutex_) CloseHandle(mutex_);
}

RegistryRuntime::RegistryRuntime(const RuntimeRegistryLock& lock, HKEY hive, std::wstring version,
                                 StandinLibrary library)
    : hive_(hive) {
  // Without the lock nothing is created: ready_ stays false, and the destructor then leaves the
  // registry alone.
  if (!lock.held()) return;
  install_folder_ = scratch_.make_subfolder(L"Application\\" + version);
  install_folder_.pop_back();  // recorded without the trailing backslash, as EdgeUpdate does
  std::wstring client_folder = scratch_.make_subfolder(L"Application\\" + version + L"\\EBWebView\\x64");
  client_path_ = client_folder + L"EmbeddedBrowserWebView.dll";
  // The library is in place before the record names its folder, and a failed copy leaves no record
  // behind.
  ready_ = install_standin_client(client_folder, library) && write_runtime_record(hive, install_folder_);
}

RegistryRuntime::~RegistryRuntime() {
  // This runs before the scratch_ member deletes the folder, so the record is gone before the
  // files it points to.
  if (ready_) remove_runtime_record(hive_);
}

// ---- Environment -------------------------------------------------------------------

ScopedEnv::ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  // The sizing call counts the terminator and the second call does not: for abc they return 4 and
  // 3. A result of 0 is taken as not set, which leaves previous_ empty and makes the destructor
  // delete the variable instead of giving it a value.
  if (n > 0) {
    std::wstring old(n, L'\0');
    old.resize(GetEnvironmentVariableW(name, old.data(), n));
    previous_ = old;
  }
  SetEnvironmentVariableW(name, value.c_str());
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr); }

// ---- Control pipe ----------------------------------------------------------------------

StandinControl::StandinControl() {
  static std::atomic<int> counter{0};
  pipe_name_ = L"\\\\.\\pipe\\mirelo-standin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount64());
  // Manual-reset, so one SetEvent stays visible to the accept thread and to every reader; an
  // auto-reset event would wake just one of them.
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The first instance exists before we return, so a program started right
  // after finds the pipe.
  HANDLE first = new_pipe_instance(pipe_name_);
  if (!stop_ || first == INVALID_HANDLE_VALUE) {
    if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
    return;
  }
  ready_ = true;
  // Accepts one client per pass. Each connected instance passes to clients_ and a reader, and a
  // new instance is made for the next client. Until then the loop alone owns the handle and has to
  // close it.
  threads_.emplace_back([this, first] {
    HANDLE pipe = first;
    for (;;) {
      OVERLAPPED ov{};
      ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      BOOL ok = ConnectNamedPipe(pipe, &ov);
      DWORD error = GetLastError();
      // A client may connect between the creation of the instance and this call. That is reported
      // as ERROR_PIPE_CONNECTED and is a good connection, with nothing left to wait for.
      bool connected = ok || error == ERROR_PIPE_CONNECTED;
      if (!ok && error == ERROR_IO_PENDING) {
        HANDLE waits[2] = {ov.hEvent, stop_};
        DWORD n = 0;
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
          connected = GetOverlappedResult(pipe, &ov, &n, FALSE);
        } else {
          CancelIoEx(pipe, &ov);
          // ov is local to this pass, so the cancelled connect has to be over before the pass
          // ends.
          GetOverlappedResult(pipe, &ov, &n, TRUE);
        }
      }
      CloseHandle(ov.hEvent);
      // Checked after every outcome, so once stop_ is set no further reader is started, even for a
      // client that has just connected.
      if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) {
        CloseHandle(pipe);
        return;
      }
      if (connected) {
        // One lock covers the count, the handle and the thread. The new reader needs lock_ before
        // it can lower connected_, so the count cannot drop before it was raised.
        std::lock_guard<std::mutex> hold(lock_);
        ++connected_;
        clients_.push_back(pipe);
        readers_.emplace_back([this, pipe] { read_client(pipe); });
      } else {
        CloseHandle(pipe);
      }
      pipe = new_pipe_instance(pipe_name_);
      if (pipe == INVALID_HANDLE_VALUE) return;
    }
  });
}

StandinControl::~StandinControl() {
  // Faults are collected while the readers still run, since the last reports and disconnects
  // arrive through them. Setting stop_ first would cut those off.
  if (ready_)
    for (const std::string& fault : take_faults(kReportDeadline)) ADD_FAILURE() << fault;
  if (stop_) SetEvent(stop_);
  // The accept thread is joined before readers_ is taken, because it is the one that adds to it.
  for (auto& t : threads_) t.join();
  std::vector<std::thread> readers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Moved out so that the joins happen without lock_: a reader takes that lock on its way out,
    // and joining it with the lock held would deadlock.
    readers.swap(readers_);
  }
  for (auto& t : readers) t.join();
  // Pipes are closed only after every reader has ended, so no read is pending on them. With no
  // threads left, clients_ needs no lock.
  for (HANDLE pipe : clients_) CloseHandle(pipe);
  if (stop_) CloseHandle(stop_);
}

// Runs on the client's own thread until the client disconnects or stop_ is set. The handle stays
// in clients_ and is closed by the destructor, not here.
void StandinControl::read_client(HANDLE pipe) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!pipe_io(pipe, false, buffer, sizeof buffer, &got, stop_, INFINITE)) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        --connected_;
      }
      arrived_.notify_all();
      return;
    }
    // A read can end in the middle of a line, so the rest waits for the next one: after "ab\ncd",
    // ab is parsed and cd stays in pending.
    pending.append(buffer, got);
    bool any = false;
    std::unique_lock<std::mutex> hold(lock_);
    for (size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
      reports_.push_back(standin::parse_line(std::string_view(pending).substr(0, lf)));
      pending.erase(0, lf + 1);
      any = true;
    }
    hold.unlock();
    // All waiters are woken because they wait for different things, each wait_for_if for its own
    // match and take_faults for the last disconnect.
    if (any) arrived_.notify_all();
  }
}

std::optional<standin::Line> StandinControl::wait_for_if(const std::function<bool(const standin::Line&)>& match,
                                                         Duration deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  std::unique_lock<std::mutex> hold(lock_);
  // reports_ only grows, so an index survives the waits and no report is tested twice. match runs
  // with lock_ held and must not call back into reports(), describe(), send() or another wait,
  // which would lock the same mutex again.
  size_t checked = 0;
  for (;;) {
    for (; checked < reports_.size(); ++checked)
      if (match(reports_[checked])) return reports_[checked];
    if (arrived_.wait_until(hold, until) == std::cv_status::timeout) {
      // A report may have been added just as the deadline passed, so the new ones are looked at
      // once more before giving up.
      for (; checked < reports_.size(); ++checked)
        if (match(reports_[checked])) return reports_[checked];
      return std::nullopt;
    }
  }
}

std::optional<standin::Line> StandinControl::wait_for(std::string_view keyword,
                                                      std::vector<std::pair<std::string, std::string>> fields,
                                                      Duration deadline) {
  return wait_for_if(
      [&](const standin::Line& line) {
        if (line.keyword != keyword) return false;
        // Every requested field must be present and equal; a report may carry further fields. With
        // no fields given, the keyword alone decides.
        for (const auto& [key, value] : fields)
          if (!line.has(key) || line.get(key) != value) return false;
        return true;
      },
      deadline);
}

std::vector<std::string> StandinControl::take_faults(Duration deadline) {
  std::unique_lock<std::mutex> hold(lock_);
  // Returns at once when nobody is connected, which includes the case that nobody ever was. The
  // lock is given up during the wait, so readers can go on adding reports.
  const bool gone = arrived_.wait_for(hold, deadline, [this] { return connected_ == 0; });
  std::vector<std::string> faults;
  if (!gone) faults.push_back(std::to_string(connected_) + " stand-in(s) still connected: the host never ended");
  // "pid module" of every stand-in that counted its objects.
  std::vector<std::string> counted;
  for (const standin::Line& line : reports_)
    if (line.keyword == "leaks") counted.push_back(line.get("pid") + " " + line.get("module"));
  // examined_ lives on between calls, which is why a fault taken by the test is not reported again
  // by the destructor.
  for (; examined_ < reports_.size(); ++examined_) {
    const standin::Line& line = reports_[examined_];
    std::string quoted = "\"";  // built up: GCC 12 warns falsely about "..." + string
    quoted += line.text();
    quoted += '"';
    if (line.keyword == "wrong-thread") {
      faults.push_back("called from another thread: " + quoted);
    } else if (line.keyword == "double-release" || line.keyword == "call-after-release") {
      faults.push_back("a released object used again: " + quoted);
    } else if (line.keyword == "leaks" && line.get("total") != "0") {
      faults.push_back("objects left alive: " + quoted);
    } else if (line.keyword == "hello" && gone) {
      const std::string who = line.get("pid") + " " + line.get("module");
      if (std::find(counted.begin(), counted.end(), who) == counted.end())
        faults.push_back("the stand-in in process " + who + " went without counting its objects");
    }
  }
  return faults;
}

std::vector<standin::Line> StandinControl::reports() const {
  std::lock_guard<std::mutex> hold(lock_);
  return reports_;
}

std::string StandinControl::describe() const {
  std::string out;
  // reports() takes lock_ and returns a copy, so the text is built without the lock and this
  // function must not be called with it held.
  for (const auto& line : reports()) out += "  \"" + line.text() + "\"\n";
  return out.empty() ? "  (no reports)\n" : out;
}

bool StandinControl::send(const standin::Line& line) {
  std::vector<HANDLE> clients;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Writing from a copy leaves lock_ free, so readers can keep recording while a slow client
    // holds up a write. The handles stay valid because only the destructor closes them.
    clients = clients_;
  }
  std::string text = line.text() + "\n";
  // Keeps two senders from mixing their lines on the same pipe.
  std::lock_guard<std::mutex> hold(write_lock_);
  bool any = false;
  for (HANDLE pipe : clients) {
    DWORD done = 0;
    // clients_ also keeps those that have disconnected; a write to them fails and simply does not
    // count. One success is enough for true, and a client that does not read delays the call by up
    // to 5 seconds.
    if (pipe_io(pipe, true, text.data(), static_cast<DWORD>(text.size()), &done, stop_, 5000)) any = true;
  }
  return any;
}

// ---- Programs ------------------------------------------------------------------------------

ProgramResult run_program(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          const std::wstring& working_folder, Duration deadline) {
  ProgramResult result;
  // The child's output goes to a pipe we read overlapped, so that reading can
  // be stopped: a process the child leaves behind (Wine's crash debugger, for
  // one) may hold the write end long after the child has gone.
  static std::atomic<int> counter{0};
  std::wstring name = L"\\\\.\\pipe\\mirelo-standin-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++counter);
  HANDLE read_end = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  // Only the write end is made inheritable; the read end stays private to this process.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE write_end = read_end == INVALID_HANDLE_VALUE
                         ? INVALID_HANDLE_VALUE
                         : CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (write_end == INVALID_HANDLE_VALUE) {
    result.output = "cannot make the output pipe (" + std::to_string(GetLastError()) + ")";
    if (read_end != INVALID_HANDLE_VALUE) CloseHandle(read_end);
    return result;
  }
  std::wstring command = quote_argument(program);
  for (const auto& a : arguments) command += L" " + quote_argument(a);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  // The command line is passed as a writable buffer because CreateProcessW may modify it. Handle
  // inheritance has to be on for the child to receive write_end.
  BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                working_folder.empty() ? nullptr : working_folder.c_str(), &si, &pi);
  // The child has its own copy by now. While ours stayed open, the reader would never see that
  // every writer had closed.
  CloseHandle(write_end);
  if (!started) {
    result.output = "CreateProcessW failed (" + std::to_string(GetLastError()) + ") for " + utf8(program);
    CloseHandle(read_end);
    return result;
  }
  CloseHandle(pi.hThread);
  // Reads only what is there, and stops once the program has ended and the
  // pipe is empty: a process the program started (Wine's desktop process,
  // spawned by the first window of a session) may inherit the write end and
  // keep it open long after the program is gone, so end-of-file never comes.
  std::atomic<bool> ended{false};
  // Reads while the child runs: once the 65536-byte pipe buffer is full, a child with more to
  // write would block and never end.
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;  // every writer closed
      if (available == 0) {
        if (ended.load()) break;
        Sleep(5);
        continue;
      }
      DWORD got = 0;
      if (!ReadFile(read_end, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) break;
      result.output.append(buffer, got);
    }
  });
  DWORD w = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(deadline.count()));
  if (w != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);  // the child we started, by its handle
    // Termination is asynchronous, so the process is given a moment to end before its exit code is
    // read. finished stays false on this path.
    WaitForSingleObject(pi.hProcess, 5000);
  } else {
    result.finished = true;
  }
  GetExitCodeProcess(pi.hProcess, &result.exit_code);
  // Must come before the join: if another process still holds the write end, this flag is what
  // lets the reader leave when it finds the pipe empty.
  ended.store(true);
  // The reader appends to result.output through a reference, so it has to be finished before the
  // result is returned and read_end is closed.
  reader.join();
  CloseHandle(read_end);
  CloseHandle(pi.hProcess);
  return result;
}

}  // namespace mirelo::standin_test
