// The process tools of launcher.exe, run as the framework runs them: the real
// executable beside this test, real pipes, real child processes.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/icon_directory.h"
#include "launcher/icon_embed_win.h"
#include "launcher/quote_argument.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// ---- files and folders ----------------------------------------------------

std::wstring exe_dir() {
  // The path is built from the length the call returns and then cut before its last separator, so
  // C:\t\x.exe gives C:\t without a trailing backslash.
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path(buffer, n);
  return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring launcher_exe() { return exe_dir() + L"\\launcher.exe"; }
std::wstring program_exe(const wchar_t* name) { return exe_dir() + L"\\" + name + L".exe"; }

// Any existing entry counts, a folder as well as a file.
bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An absent or locked file gives nullopt, while an empty one gives an empty string. Tests that
// compare a file before and after a run rely on this difference.
std::optional<std::string> read_file(const std::wstring& path) {
  // Full sharing lets the file be read while a child process still has it open for writing, as
  // with the launcher's output files.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

// Replaces an existing file, and reports success only when the whole text was written.
bool write_file(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// Polls for a file that another process writes (complete, by renaming).
std::optional<std::string> wait_for_file(const std::wstring& path, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  // The check comes before the clock is looked at, so the file is tried at least once even with a
  // time-out of 0.
  do {
    if (file_exists(path)) return read_file(path);
    Sleep(20);
  } while (GetTickCount64() < end);
  return std::nullopt;
}

// Works from the deepest level up, because RemoveDirectoryW removes only empty folders.
void remove_tree(const std::wstring& dir) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // The search also returns the folder itself and its parent. Following them would never end
      // and would leave the tree that is to be removed. The continue still runs FindNextFileW in
      // the loop condition.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = dir + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        // DeleteFileW refuses a read-only file, and the test with a read-only executable leaves
        // one behind.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &found));
    // The search handle is closed before the folder is removed, since an open one can keep the
    // folder in use.
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // The counter tells apart the folders of this process, and the process id in the name those of
    // test programs running side by side.
    static int counter = 0;
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"mirelo-tools-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempDir() { remove_tree(path_); }
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

std::wstring unique_pipe_name() {
  // A new name for each call keeps a client of one case from reaching the listener of another.
  static int counter = 0;
  return L"\\\\.\\pipe\\mirelo-tools-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++);
}

// JSON string literal for the plain texts these tests send (no control bytes).
std::string json_string(const std::string& text) {
  // A backslash goes in front of each quote and backslash, so C:\a.txt becomes "C:\\a.txt" with
  // its quotes. Other characters pass unchanged, UTF-8 bytes included.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Lets the tests compare with plain \n whether or not a program writes its lines with \r\n.
std::string without_cr(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

// ---- processes --------------------------------------------------------------

HANDLE inheritable_file(const std::wstring& path, DWORD access, DWORD disposition) {
  // The TRUE marks the handle as inheritable. A child receives it only if CreateProcessW is also
  // told to pass handles on, as LauncherRun does.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, 0, nullptr);
}

// launcher.exe with its standard output and error going to files.
class LauncherRun {
 public:
  // Starts the program at once. If that fails, process_ stays null, started() returns false and
  // wait() gives nullopt, so tests check started() first.
  LauncherRun(const std::vector<std::wstring>& args, const std::wstring& cwd = L"",
              const std::wstring& program = launcher_exe()) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    const std::wstring stem = std::wstring(base) + L"mirelo-tools-io-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(counter++);
    out_path_ = stem + L".out";
    err_path_ = stem + L".err";
    // Reading from NUL ends at once, so a program that reads its input cannot hang waiting for a
    // console.
    HANDLE in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable_file(out_path_, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable_file(err_path_, GENERIC_WRITE, CREATE_ALWAYS);
    // The program's own path comes first and is quoted like the arguments, so that spaces in it do
    // not split the command line.
    std::wstring line = quote_argument(program);
    for (const auto& a : args) line += L" " + quote_argument(a);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag Windows ignores the three handles set below.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    // With no separate application name, Windows takes the program from the start of the command
    // line. That text must be writable, hence data() on a non-const string. An empty cwd means the
    // child starts in this process's own folder.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.empty() ? nullptr : cwd.c_str(),
                       &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
    // The child holds its own copies by now, so these are closed whether or not the start worked.
    for (HANDLE h : {in, out, err}) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  }
  // A program still running is ended with code 99. The wait comes before the files are deleted,
  // because a live process would still hold them open.
  ~LauncherRun() {
    if (process_) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 5000);
      CloseHandle(process_);
    }
    DeleteFileW(out_path_.c_str());
    DeleteFileW(err_path_.c_str());
  }
  bool started() const { return process_ != nullptr; }
  HANDLE process() const { return process_; }
  // The exit code, or nullopt when it has not ended within the time.
  std::optional<DWORD> wait(DWORD timeout_ms = 60000) {
    // A program that never started and one that is still running both give nullopt, so comparing
    // with an expected exit code fails in either case.
    if (!process_ || WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }
  std::string out() const { return without_cr(read_file(out_path_).value_or("")); }
  std::string err() const { return without_cr(read_file(err_path_).value_or("")); }

 private:
  HANDLE process_ = nullptr;
  std::wstring out_path_, err_path_;
};

std::optional<DWORD> run_launcher(const std::vector<std::wstring>& args, std::string* err = nullptr) {
  LauncherRun run(args);
  if (!run.started()) return std::nullopt;
  auto code = run.wait();
  // The text must be fetched here, since the destructor of run deletes the file it is read from.
  if (err) *err = run.err();
  return code;
}

// ---- a listening instance -------------------------------------------------

// One pipe instance that listens from construction on, as a running
// application's backend does.
class PipeListener {
 public:
  // Creates the pipe and begins to listen without blocking; connect_ records when a client has
  // arrived. A failure to create the pipe shows through ok().
  explicit PipeListener(const std::wstring& name) {
    // Overlapped mode is what lets connected() and receive() give up after a time. The direction
    // is inbound, so the listener reads and cannot answer.
    pipe_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                             PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    // A manual-reset event stays set once a client has come, so connected() can be asked
    // repeatedly and still says yes after that client has left.
    connect_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    // A client may come before ConnectNamedPipe, and may even have written its
    // line and gone (ERROR_NO_DATA): what it wrote is still there to read.
    if (!ConnectNamedPipe(pipe_, &connect_) &&
        (GetLastError() == ERROR_PIPE_CONNECTED || GetLastError() == ERROR_NO_DATA))
      SetEvent(connect_.hEvent);
  }
  ~PipeListener() {
    if (pipe_ != INVALID_HANDLE_VALUE) {
      // A connect may still be pending and refers to connect_, so it is cancelled before the pipe
      // and the event are closed.
      CancelIo(pipe_);
      CloseHandle(pipe_);
    }
    CloseHandle(connect_.hEvent);
  }
  bool ok() const { return pipe_ != INVALID_HANDLE_VALUE; }
  bool connected(DWORD wait_ms) const { return WaitForSingleObject(connect_.hEvent, wait_ms) == WAIT_OBJECT_0; }

  // Everything one client writes until it closes its end; nullopt when no
  // client came or it did not close within the time.
  std::optional<std::string> receive(DWORD timeout_ms) {
    // One deadline covers the wait for the client and all reads together, so a client that writes
    // slowly cannot stretch the total time.
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    if (!connected(timeout_ms)) return std::nullopt;
    std::string received;
    OVERLAPPED read{};
    read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::optional<std::string> result;
    for (;;) {
      char buffer[4096];
      DWORD n = 0;
      ResetEvent(read.hEvent);
      // No byte count is requested here, because the read may finish later. GetOverlappedResult
      // supplies it below.
      BOOL ok = ReadFile(pipe_, buffer, sizeof buffer, nullptr, &read);
      if (!ok && GetLastError() == ERROR_IO_PENDING) {
        const ULONGLONG now = GetTickCount64();
        // The first half of the test guards the subtraction: both values are unsigned, so a
        // deadline already passed would turn into a huge wait.
        if (now >= end || WaitForSingleObject(read.hEvent, static_cast<DWORD>(end - now)) != WAIT_OBJECT_0) {
          CancelIo(pipe_);
          break;
        }
        // The event says only that the read has finished. Whether it succeeded is decided by
        // GetOverlappedResult in the next check.
        ok = TRUE;
      }
      if (!ok || !GetOverlappedResult(pipe_, &read, &n, FALSE) || n == 0) {
        // A client that closes its end makes the read fail with a broken pipe, which is the normal
        // end here. One that connected and wrote nothing therefore gives an empty string, while a
        // time-out leaves the result at nullopt.
        if (GetLastError() == ERROR_BROKEN_PIPE || n == 0) result = received;
        break;
      }
      received.append(buffer, n);
    }
    CloseHandle(read.hEvent);
    return result;
  }

 private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  OVERLAPPED connect_{};
};

// Sets an environment variable for the launcher and its children, then
// restores the absence.
class ScopedEnv {
 public:
  // Children copy the environment when they are started, so the object must exist before the
  // LauncherRun that needs the variable.
  ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  // Passing null removes the variable altogether; a value it had before is not brought back.
  ~ScopedEnv() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  // The pointer is kept and not the text, so the name must outlive the object. The tests pass
  // string literals.
  const wchar_t* name_;
};

// ---- --open and --handoff ------------------------------------------------

TEST(OpenHandoff, ListeningInstanceReceivesExactlyThePayloadLine) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir / L"doc.txt", "x"));
  ASSERT_TRUE(CreateDirectoryW((dir / L"\x00E9t\x00E9 dir").c_str(), nullptr));
  ASSERT_TRUE(write_file(dir / L"\x00E9t\x00E9 dir\\b.txt", "y"));
  const std::string doc_full = narrow(dir / L"doc.txt");
  const std::string accented_full = narrow(dir / L"\x00E9t\x00E9 dir\\b.txt");
  // "C://users/..." contains "://" yet names the existing file.
  std::wstring slashed = dir.path().substr(0, 2) + L"//" + dir.path().substr(3) + L"/doc.txt";
  for (auto& c : slashed) c = c == L'\\' ? L'/' : c;

  const std::wstring app = L"C:\\nowhere\\app.exe";  // never started while an instance listens
  struct Case {
    std::vector<std::wstring> args;  // after the pipe path
    std::string line;
  } cases[] = {
      {{L"--open", L"<pipe>", app}, "{\"activate\":true}\n"},
      {{L"--open", L"<pipe>", app, L""}, "{\"activate\":true}\n"},
      {{L"--open", L"<pipe>", app, L"https://example.com/a?b=\"c\""},
       "{\"url\":\"https://example.com/a?b=\\\"c\\\"\"}\n"},
      {{L"--open", L"<pipe>", app, L"myapp://item/7 x"}, "{\"url\":\"myapp://item/7 x\"}\n"},
      // A relative path means nothing to an instance running elsewhere.
      {{L"--open", L"<pipe>", app, L"doc.txt"}, "{\"paths\":[" + json_string(doc_full) + "]}\n"},
      {{L"--open", L"<pipe>", app, slashed}, "{\"paths\":[" + json_string(doc_full) + "]}\n"},
      {{L"--open", L"<pipe>", app, dir / L"\x00E9t\x00E9 dir\\b.txt"},
       "{\"paths\":[" + json_string(accented_full) + "]}\n"},
      {{L"--handoff", L"<pipe>", L"OPEN\tx \"y\""}, "OPEN\tx \"y\"\n"},
  };
  for (auto& c : cases) {
    const std::wstring pipe = unique_pipe_name();
    // The second argument is a placeholder in the table and is replaced by this round's own pipe
    // name.
    c.args[1] = pipe;
    SCOPED_TRACE(c.line);
    // The listener has to exist before the launcher starts. Otherwise --open would find nobody and
    // turn to starting the application.
    PipeListener listener(pipe);
    ASSERT_TRUE(listener.ok());
    // The launcher runs inside the temporary folder, so the argument doc.txt can be resolved to
    // the full path the case expects.
    LauncherRun run(c.args, dir.path());
    ASSERT_TRUE(run.started());
    // receive() returns once the launcher has closed its end, so the comparison covers everything
    // it wrote, including the single newline at the end.
    EXPECT_EQ(listener.receive(30000), std::optional<std::string>(c.line));
    EXPECT_EQ(run.wait(), std::optional<DWORD>(0)) << run.err();
  }
}

TEST(OpenHandoff, NobodyListeningGivesOne) {
  const std::wstring missing_app = L"C:\\nowhere\\app.exe";
  // The pipe names have no listener behind them, and the application of the two --open cases does
  // not exist either, so there is no way left to deliver the line.
  const std::vector<std::vector<std::wstring>> cases = {
      {L"--handoff", unique_pipe_name(), L"PING"},
      {L"--open", unique_pipe_name(), missing_app},
      {L"--open", unique_pipe_name(), missing_app, L"https://example.com/"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(narrow(args[0]));
    EXPECT_EQ(run_launcher(args), std::optional<DWORD>(1));
  }
}

TEST(Handoff, RefusesALineThatWouldBecomeSeveralLines) {
  // A carriage return alone is refused as well as a line feed, at the start, in the middle or at
  // the end of the text.
  for (const std::wstring line : {L"PING\nQUIT", L"PING\r", L"\r\nQUIT", L"a\nb\nc"}) {
    const std::wstring pipe = unique_pipe_name();
    PipeListener listener(pipe);
    ASSERT_TRUE(listener.ok());
    std::string err;
    EXPECT_EQ(run_launcher({L"--handoff", pipe, line}, &err), std::optional<DWORD>(1));
    // rfind with position 0 tests for a prefix, so the wording after it may change freely.
    EXPECT_EQ(err.rfind("launcher: --handoff:", 0), 0u) << err;
    // The launcher has ended by now, so a wait of 0 is enough: a connection made earlier would
    // have left the event set.
    EXPECT_FALSE(listener.connected(0)) << "the launcher connected although it refused the line";
  }
}

TEST(Open, StartsTheApplicationWhenNoneRunsAndDeliversOnceItListens) {
  struct Case {
    std::wstring argument;
    std::string line;
  } cases[] = {
      {L"https://example.com/start", "{\"url\":\"https://example.com/start\"}\n"},
      {L"", "{\"activate\":true}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    const std::wstring pipe = unique_pipe_name();
    const std::wstring record = dir / L"record.txt";
    // The two variables pass through the launcher to the application it starts, and tell it which
    // pipe to serve and where to write what it receives.
    ScopedEnv pipe_env(L"MIRELO_TEST_INSTANCE_PIPE", pipe);
    ScopedEnv record_env(L"MIRELO_TEST_INSTANCE_RECORD", record);
    std::vector<std::wstring> args = {L"--open", pipe, program_exe(L"instance_recorder")};
    // In the second case the argument is left out altogether, not passed as an empty string.
    if (!c.argument.empty()) args.push_back(c.argument);
    LauncherRun run(args);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.wait(), std::optional<DWORD>(0)) << run.err();
    EXPECT_TRUE(file_exists(record + L".started"));
    // The launcher may end before the application has finished its record, so the file is polled
    // for.
    EXPECT_EQ(wait_for_file(record, 10000), std::optional<std::string>(c.line));
  }
}

// The only instance of `pipe` is taken by another client for as long as this
// lives, so the pipe exists but every open finds it busy.
class BusyPipe {
 public:
  explicit BusyPipe(const std::wstring& pipe) : listener_(pipe) {
    // The listener creates a single pipe instance and this client takes it, so a further open
    // finds the pipe busy and not missing.
    if (listener_.ok()) client_ = CreateFileW(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // The client end closes first, then the listener member is destroyed. With it the last instance
  // goes, and the pipe name disappears.
  ~BusyPipe() { CloseHandle(client_); }
  bool ok() const { return client_ != INVALID_HANDLE_VALUE && listener_.connected(2000); }

 private:
  PipeListener listener_;
  HANDLE client_ = INVALID_HANDLE_VALUE;
};

// An instance is running, but its only pipe instance is taken.
class OpenWithBusyInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pipe is occupied before each test body runs. Keeping it in an optional lets a test end
    // the instance early with reset().
    busy.emplace(pipe);
    ASSERT_TRUE(busy->ok());
  }
  // The object is built directly in the caller's variable, without a copy. That matters because
  // the destructor closes the process handle and deletes the output files.
  LauncherRun open(const wchar_t* url) {
    return LauncherRun({L"--open", pipe, program_exe(L"instance_recorder"), url});
  }
  bool application_started() const { return file_exists(record + L".started"); }

  // The order of these members counts: record needs dir, and the two variables need pipe and
  // record. Destruction runs backwards, so the busy pipe goes first and the folder last.
  TempDir dir;
  const std::wstring pipe = unique_pipe_name();
  const std::wstring record = dir / L"record.txt";
  ScopedEnv pipe_env{L"MIRELO_TEST_INSTANCE_PIPE", pipe};
  ScopedEnv record_env{L"MIRELO_TEST_INSTANCE_RECORD", record};
  std::optional<BusyPipe> busy;
};

TEST_F(OpenWithBusyInstance, TheInstanceGetsTheLineOnceFreeAndNoSecondOneStarts) {
  LauncherRun run = open(L"https://example.com/busy");
  ASSERT_TRUE(run.started());
  // Longer than one round of five busy attempts, after which the application
  // used to be started a second time.
  Sleep(2500);
  // A second, free instance under the same name plays the application becoming ready again, while
  // the first one stays taken.
  PipeListener second(pipe);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.receive(30000), std::optional<std::string>("{\"url\":\"https://example.com/busy\"}\n"));
  EXPECT_EQ(run.wait(), std::optional<DWORD>(0)) << run.err();
  EXPECT_FALSE(application_started()) << "a second instance of the application was started";
}

TEST_F(OpenWithBusyInstance, APipeThatStaysBusyGivesUpWithinTheRetryBudget) {
  LauncherRun run = open(L"https://example.com/busy");
  ASSERT_TRUE(run.started());
  // 100 retries 150 ms apart are about 15 s; a full round of busy opens per
  // retry took 97 s.
  EXPECT_EQ(run.wait(35000), std::optional<DWORD>(1)) << "still trying after 35 s";
  // A busy pipe proves that an instance exists, so giving up must not lead to starting another
  // one.
  EXPECT_FALSE(application_started()) << "a second instance of the application was started";
}

TEST_F(OpenWithBusyInstance, TheApplicationStartsWhenTheBusyInstanceEndsMeanwhile) {
  LauncherRun run = open(L"https://example.com/late");
  ASSERT_TRUE(run.started());
  // Past the first round of opens, into the retries: then the instance ends
  // and its pipe is gone.
  Sleep(2000);
  // Takes away the last instance of the pipe, so the next attempt finds no pipe where it found a
  // busy one before. That must make the launcher start the application.
  busy.reset();
  EXPECT_EQ(run.wait(), std::optional<DWORD>(0)) << run.err();
  EXPECT_TRUE(application_started()) << "the application was never started";
  EXPECT_EQ(wait_for_file(record, 10000), std::optional<std::string>("{\"url\":\"https://example.com/late\"}\n"));
}

// launcher_refusing.exe: the same launcher, but every pipe's server runs as
// another user and no child can join a job.
std::wstring refusing_launcher() { return program_exe(L"launcher_refusing"); }

TEST(OpenHandoff, APipeServedByAnotherUserGetsNothingAndGivesTwo) {
  TempDir dir;
  const std::wstring record = dir / L"record.txt";
  ScopedEnv record_env(L"MIRELO_TEST_INSTANCE_RECORD", record);
  const std::vector<std::wstring> cases[] = {
      {L"--handoff", L"<pipe>", L"OPEN secret"},
      {L"--open", L"<pipe>", program_exe(L"instance_recorder"), L"https://example.com/secret"},
      {L"--open", L"<pipe>", program_exe(L"instance_recorder")},
  };
  // Each row is copied, because the table is const and the placeholder has to be replaced.
  for (auto args : cases) {
    SCOPED_TRACE(narrow(args.back()));
    const std::wstring pipe = unique_pipe_name();
    args[1] = pipe;
    ScopedEnv pipe_env(L"MIRELO_TEST_INSTANCE_PIPE", pipe);
    PipeListener listener(pipe);
    ASSERT_TRUE(listener.ok());
    LauncherRun run(args, L"", refusing_launcher());
    ASSERT_TRUE(run.started());
    // It opened the pipe (the check needs the handle) and wrote nothing.
    EXPECT_EQ(listener.receive(30000), std::optional<std::string>(""));
    // Code 2 keeps this case apart from code 1, which means that nobody was listening.
    EXPECT_EQ(run.wait(), std::optional<DWORD>(2)) << run.err();
    EXPECT_FALSE(file_exists(record + L".started")) << "the application was started";
  }
}

// ---- --run and --spawn ----------------------------------------------------

TEST(Run, ReturnsTheChildsExitCode) {
  const std::wstring probe = program_exe(L"process_probe");
  // The code 300 checks that the full value is returned: cut to eight bits it would come back as
  // 44. A program that cannot be started gives 127.
  struct Case {
    std::vector<std::wstring> args;
    DWORD code;
  } cases[] = {
      {{L"--run", probe, L"exit", L"0"}, 0},
      {{L"--run", probe, L"exit", L"7"}, 7},
      {{L"--run", probe, L"exit", L"300"}, 300},
      {{L"--run", L"C:\\nowhere\\missing.exe"}, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(run_launcher(c.args), std::optional<DWORD>(c.code));
  }
}

TEST(RunSpawn, ArgumentsReachTheChildUnchanged) {
  const std::vector<std::wstring> passed = {
      L"two words", L"", L"x\"y", L"tail\\", L"a b\\", L"\\\\server\\share\\", L"a\\\\\"b", L"\x00E9t\x00E9", L"plain",
  };
  for (const std::wstring mode : {L"--run", L"--spawn"}) {
    SCOPED_TRACE(narrow(mode));
    TempDir dir;
    const std::wstring record = dir / L"args.bin";
    std::vector<std::wstring> args = {mode, program_exe(L"process_probe"), L"args", record};
    // The arguments are quoted twice on their way: by LauncherRun for the launcher, and again by
    // the launcher for the child.
    args.insert(args.end(), passed.begin(), passed.end());
    EXPECT_EQ(run_launcher(args), std::optional<DWORD>(0));
    // With --spawn the launcher may return before the child has written its record, so the test
    // waits for the file in both modes.
    const auto bytes = wait_for_file(record, 10000);
    ASSERT_TRUE(bytes.has_value());
    std::wstring all(bytes->size() / sizeof(wchar_t), L'\0');
    std::memcpy(all.data(), bytes->data(), all.size() * sizeof(wchar_t));
    std::vector<std::wstring> received;
    // Each argument in the record ends with a null character. The text a, null, null, b, null is
    // read as a, an empty argument and b, so empty arguments are not lost.
    for (size_t start = 0, nul; (nul = all.find(L'\0', start)) != std::wstring::npos; start = nul + 1) {
      received.push_back(all.substr(start, nul - start));
    }
    EXPECT_EQ(received, passed);
  }
}

TEST(Run, ChildWritesToTheLaunchersStandardHandles) {
  // The launcher's own output goes to files here, so the texts can appear in them only if the
  // child was given the same handles.
  LauncherRun run({L"--run", program_exe(L"process_probe"), L"echo", L"hello"});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.wait(), std::optional<DWORD>(0));
  EXPECT_EQ(run.out(), "hello");
  EXPECT_EQ(run.err(), "err:hello");
}

TEST(Run, EndingTheLauncherEndsTheChildAndTheGrandchild) {
  TempDir dir;
  const std::wstring pid_file = dir / L"grandchild.pid";
  LauncherRun run({L"--run", program_exe(L"process_probe"), L"tree", pid_file});
  ASSERT_TRUE(run.started());
  const auto pid_text = wait_for_file(pid_file, 10000);
  ASSERT_TRUE(pid_text.has_value());
  // The handle is opened while the grandchild is alive. It keeps referring to that very process
  // after it ends, even if its id is used again.
  HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(*pid_text)));
  ASSERT_NE(grandchild, nullptr);
  // Without this check a grandchild that ended by itself would make the test pass for the wrong
  // reason.
  EXPECT_EQ(WaitForSingleObject(grandchild, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "grandchild ended early";

  // A terminated process runs no clean-up code of its own, so the end of its descendants cannot
  // depend on the launcher doing something at exit.
  ASSERT_TRUE(TerminateProcess(run.process(), 9));
  EXPECT_EQ(WaitForSingleObject(grandchild, 10000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the grandchild outlived the launcher";
  CloseHandle(grandchild);
}

TEST(Run, AChildThatCannotJoinTheJobIsEndedBeforeItRuns) {
  TempDir dir;
  const std::wstring refused = dir / L"refused.pid";
  const std::wstring ran = dir / L"ran.pid";
  ScopedEnv refused_env(L"MIRELO_TEST_REFUSED_CHILD_PID", refused);
  LauncherRun run({L"--run", program_exe(L"process_probe"), L"sleep", L"60000", ran}, L"", refusing_launcher());
  ASSERT_TRUE(run.started());
  // The child would sleep for 60 seconds, so an exit within 20 shows that the launcher did not
  // wait for it. The code is the same 127 as for a program that cannot be started.
  EXPECT_EQ(run.wait(20000), std::optional<DWORD>(127)) << "the child ran outside the job";
  const auto pid_text = read_file(refused);
  ASSERT_TRUE(pid_text.has_value()) << "the job assignment was never tried";
  HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(*pid_text)));
  // No handle means that the process is already gone, which is the wanted outcome. If it is still
  // there and running, it is ended first so that the failed test leaves nothing behind.
  if (child) {
    const bool ended = WaitForSingleObject(child, 0) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(child, 0);
    CloseHandle(child);
    EXPECT_TRUE(ended) << "the child outlived the launcher";
  }
  EXPECT_FALSE(file_exists(ran)) << "the child ran";
}

TEST(Spawn, ReturnsWhileTheChildRunsOn) {
  TempDir dir;
  const std::wstring pid_file = dir / L"child.pid";
  LauncherRun run({L"--spawn", program_exe(L"process_probe"), L"sleep", L"60000", pid_file});
  ASSERT_TRUE(run.started());
  // The limit lies well below the child's 60 seconds of sleep, so a launcher that waited for its
  // child would run into it and give nullopt.
  EXPECT_EQ(run.wait(20000), std::optional<DWORD>(0)) << "--spawn waited for its child";
  const auto pid_text = wait_for_file(pid_file, 10000);
  ASSERT_TRUE(pid_text.has_value());
  HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(*pid_text)));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child ended with the launcher";
  // The child would otherwise sleep on after the test and could keep its files in the temporary
  // folder in use.
  TerminateProcess(child, 0);
  CloseHandle(child);
}

TEST(Spawn, ProgramThatCannotStartGivesOne) {
  // For the same missing program --run gives 127, as its code stands for the child's. Here the
  // code speaks of the launcher's own success.
  EXPECT_EQ(run_launcher({L"--spawn", L"C:\\nowhere\\missing.exe", L"x"}), std::optional<DWORD>(1));
}

// ---- --embed-icon ---------------------------------------------------------

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

bool start_gdiplus() {
  // The static value starts GDI+ once, at the first call. Later calls return that first result,
  // and it stays loaded until the process ends.
  static const bool ok = [] {
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return gp::GdiplusStartup(&token, &input, nullptr) == gp::Ok;
  }();
  return ok;
}

std::optional<CLSID> png_clsid() {
  UINT count = 0, bytes = 0;
  flat::GdipGetImageEncodersSize(&count, &bytes);
  // The buffer follows the byte size reported and not count times the structure size, because the
  // strings the entries point to are stored in it too.
  std::vector<unsigned char> buffer(bytes);
  auto* codecs = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
  if (bytes == 0 || flat::GdipGetImageEncoders(count, bytes, codecs) != gp::Ok) return std::nullopt;
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(codecs[i].MimeType, L"image/png") == 0) return codecs[i].Clsid;
  }
  return std::nullopt;
}

// A 40 x 20 picture, left half opaque red, right half opaque blue: wider than
// high, so a stretched icon differs from one that keeps the aspect ratio.
bool make_test_picture(const std::wstring& path) {
  if (!start_gdiplus()) return false;
  const auto clsid = png_clsid();
  if (!clsid) return false;
  gp::GpBitmap* bitmap = nullptr;
  if (flat::GdipCreateBitmapFromScan0(40, 20, 0, PixelFormat32bppARGB, nullptr, &bitmap) != gp::Ok) return false;
  for (int y = 0; y < 20; ++y) {
    // The colours are written as alpha, red, green, blue, so 0xFFFF0000 is opaque red and
    // 0xFF0000FF opaque blue.
    for (int x = 0; x < 40; ++x) flat::GdipBitmapSetPixel(bitmap, x, y, x < 20 ? 0xFFFF0000 : 0xFF0000FF);
  }
  const bool ok = flat::GdipSaveImageToFile(bitmap, path.c_str(), &*clsid, nullptr) == gp::Ok;
  flat::GdipDisposeImage(bitmap);
  return ok;
}

struct Pixel {
  unsigned a, r, g, b;
};
// Decodes the image through a scratch file and reads one pixel. Any step that fails gives nullopt,
// so a broken image is not mistaken for a black pixel.
std::optional<Pixel> pixel_of_png(const std::string& png, const std::wstring& scratch, int x, int y) {
  if (!write_file(scratch, png)) return std::nullopt;
  gp::GpBitmap* bitmap = nullptr;
  if (flat::GdipCreateBitmapFromFile(scratch.c_str(), &bitmap) != gp::Ok) return std::nullopt;
  gp::ARGB argb = 0;
  const bool ok = flat::GdipBitmapGetPixel(bitmap, x, y, &argb) == gp::Ok;
  // GDI+ keeps the file locked as long as the image lives. It must be released here, as the next
  // call writes to the same scratch path.
  flat::GdipDisposeImage(bitmap);
  if (!ok) return std::nullopt;
  // Taken apart from the top byte down: 0xFFFF0000 gives a 255, r 255, g 0 and b 0.
  return Pixel{argb >> 24, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
}

// PNG stores its numbers with the highest byte first: 00 00 01 00 is 256. The detour through
// unsigned char stops bytes from 0x80 up from being extended as negative numbers.
uint32_t big_endian32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Icon directories store the lowest byte first, so the loop starts at the last byte: 00 01 00 00
// is 256.
uint32_t little_endian32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// One resource of an executable file; nullopt when it has none of that name.
std::optional<std::string> resource_of(const std::wstring& exe, const wchar_t* type, int id, WORD language) {
  // Loaded as data, so no code of the executable runs. The module is freed before returning, so
  // that the file can be opened for update again.
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return std::nullopt;
  std::optional<std::string> bytes;
  if (HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language)) {
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // The bytes are copied because the pointer leads into the loaded module and is no longer valid
    // after FreeLibrary.
    if (data) bytes = std::string(static_cast<const char*>(data), SizeofResource(module, found));
  }
  FreeLibrary(module);
  return bytes;
}

bool add_resource(const std::wstring& exe, const wchar_t* type, int id, WORD language, std::string data) {
  // FALSE keeps the resources already in the file, so several calls can add one after the other.
  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  if (!update) return false;
  if (!UpdateResourceW(update, type, MAKEINTRESOURCEW(id), language, data.data(), static_cast<DWORD>(data.size()))) {
    // TRUE discards the update, so a failed change does not touch the file. The FALSE in the last
    // line writes it.
    EndUpdateResourceW(update, TRUE);
    return false;
  }
  return EndUpdateResourceW(update, FALSE);
}

class EmbedIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = dir_ / L"app.exe";
    picture_ = dir_ / L"icon.png";
    // The tests change a copy, so the probe program that other tests run stays as it was built.
    ASSERT_TRUE(CopyFileW(program_exe(L"process_probe").c_str(), exe_.c_str(), FALSE));
    ASSERT_TRUE(make_test_picture(picture_)) << "GDI+ could not write the test picture";
  }
  TempDir dir_;
  std::wstring exe_, picture_;
};

TEST_F(EmbedIcon, WritesSevenStretchedPngImagesAndTheirDirectory) {
  std::string err;
  ASSERT_EQ(run_launcher({L"--embed-icon", exe_, picture_}, &err), std::optional<DWORD>(0)) << err;
  EXPECT_EQ(err, "");

  const auto directory = resource_of(exe_, RT_GROUP_ICON, 1, 0);
  ASSERT_TRUE(directory.has_value());
  // A header of 6 bytes and 14 bytes for each of the seven images, 104 in all.
  ASSERT_EQ(directory->size(), 6u + 14u * 7u);
  // Three 16-bit numbers, low byte first: 0, the type 1 for icons, and the count 7. The length is
  // given explicitly because the text contains null bytes.
  EXPECT_EQ(directory->substr(0, 6), std::string("\0\0\1\0\7\0", 6));
  for (size_t i = 0; i < kIconSizes.size(); ++i) {
    const int size = kIconSizes[i];
    SCOPED_TRACE(size);
    const auto png = resource_of(exe_, RT_ICON, static_cast<int>(i + 1), 0);
    ASSERT_TRUE(png.has_value());
    // The checks below read the height from bytes 20 to 23, so shorter data must be caught first.
    ASSERT_GT(png->size(), 24u);
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png->substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian32(*png, 16), static_cast<uint32_t>(size));
    EXPECT_EQ(big_endian32(*png, 20), static_cast<uint32_t>(size));
    const size_t entry = 6 + 14 * i;
    // The size field is one byte wide and cannot hold 256, which the icon format writes as 0.
    EXPECT_EQ(static_cast<unsigned char>((*directory)[entry]), size == 256 ? 0 : size);
    EXPECT_EQ(static_cast<unsigned char>((*directory)[entry + 1]), size == 256 ? 0 : size);
    EXPECT_EQ(little_endian32(*directory, entry + 8), png->size());
    // Image ids run from 1 in the order of kIconSizes, and the entry must name the id under which
    // its PNG was just found.
    EXPECT_EQ(static_cast<unsigned char>((*directory)[entry + 12]), i + 1);

    // Stretched over the whole square: opaque at the top edge, red on the
    // left, blue on the right.
    const std::wstring scratch = dir_ / (L"decoded" + std::to_wstring(size) + L".png");
    // If the 2:1 picture kept its shape, it would fill only the middle half of the square. At size
    // 256 the top 64 rows would then be empty and this pixel transparent.
    const auto top = pixel_of_png(*png, scratch, size / 2, 0);
    // One eighth in from each side lies clear of the outer edge and of the middle, where scaling
    // mixes the two colours. For size 16 these are columns 2 and 13. The loose limits on red and
    // blue allow for some mixing.
    const auto left = pixel_of_png(*png, scratch, size / 8, size / 2);
    const auto right = pixel_of_png(*png, scratch, size - 1 - size / 8, size / 2);
    ASSERT_TRUE(top && left && right);
    EXPECT_EQ(top->a, 255u);
    EXPECT_GT(left->r, 200u);
    EXPECT_LT(left->b, 60u);
    EXPECT_GT(right->b, 200u);
    EXPECT_LT(right->r, 60u);
  }
}

TEST_F(EmbedIcon, ReplacesGroupOneAndLeavesOtherGroupsAndLanguages) {
  const WORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  // Resources that must survive, each close to something the tool writes: another group, an icon
  // id above 7, and the ids of written entries in another language.
  struct Kept {
    const wchar_t* type;
    int id;
    WORD language;
    std::string data;
  } kept[] = {
      {RT_GROUP_ICON, 2, 0, "group two"},
      {RT_GROUP_ICON, 1, english, "group one in English"},
      {RT_ICON, 9, 0, "icon nine"},
      {RT_ICON, 1, english, "icon one in English"},
  };
  // An existing group 1 in the neutral language is the one thing the tool has to replace; the
  // checks below look for the new directory in its place.
  ASSERT_TRUE(add_resource(exe_, RT_GROUP_ICON, 1, 0, "old group one"));
  for (const auto& k : kept) ASSERT_TRUE(add_resource(exe_, k.type, k.id, k.language, k.data));

  ASSERT_EQ(run_launcher({L"--embed-icon", exe_, picture_}), std::optional<DWORD>(0));
  const auto group = resource_of(exe_, RT_GROUP_ICON, 1, 0);
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(group->size(), 6u + 14u * 7u);
  EXPECT_EQ(group->substr(0, 6), std::string("\0\0\1\0\7\0", 6));
  for (const auto& k : kept) {
    SCOPED_TRACE(k.data);
    EXPECT_EQ(resource_of(exe_, k.type, k.id, k.language), std::optional<std::string>(k.data));
  }
}

TEST_F(EmbedIcon, FailuresNameTheirCauseAndLeaveTheExecutableAlone) {
  ASSERT_TRUE(write_file(dir_ / L"not-a-picture.png", "this is text, not an image"));
  // An executable in use (here held open without sharing, as a running
  // program's image is on Windows) cannot be opened for update.
  const std::wstring busy_exe = dir_ / L"busy.exe";
  ASSERT_TRUE(CopyFileW(exe_.c_str(), busy_exe.c_str(), FALSE));
  HANDLE holder = CreateFileW(busy_exe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct Case {
    std::wstring exe, picture;
    std::string message;
  } cases[] = {
      {exe_, dir_ / L"missing.png", "embed-icon: cannot read " + narrow(dir_ / L"missing.png") + "\n"},
      {exe_, dir_ / L"not-a-picture.png", "embed-icon: cannot read " + narrow(dir_ / L"not-a-picture.png") + "\n"},
      {dir_ / L"missing.exe", picture_, "embed-icon: cannot open " + narrow(dir_ / L"missing.exe") + " for update\n"},
      {busy_exe, picture_, "embed-icon: cannot open " + narrow(busy_exe) + " for update\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The holder shares nothing, so busy.exe cannot be read while it is held; exe_, from which it
    // was copied, supplies the expected bytes. For missing.exe both readings give nullopt, which
    // shows that the tool did not create the file.
    const auto before = c.exe == busy_exe ? read_file(exe_) : read_file(c.exe);
    std::string err;
    EXPECT_EQ(run_launcher({L"--embed-icon", c.exe, c.picture}, &err), std::optional<DWORD>(1));
    EXPECT_EQ(err, c.message);
    // The file must be released before it can be read again. The exchange marks the handle as
    // closed, so the clean-up after the loop does not close it twice.
    if (c.exe == busy_exe) CloseHandle(std::exchange(holder, INVALID_HANDLE_VALUE));
    EXPECT_TRUE(read_file(c.exe) == before) << "the executable was changed";
  }
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
}

TEST_F(EmbedIcon, ReadOnlyExecutableFailsAndStaysAsItWas) {
  ASSERT_TRUE(SetFileAttributesW(exe_.c_str(), FILE_ATTRIBUTE_READONLY));
  // Asks the system itself whether the read-only mark is enforced for this user. If the open
  // succeeds, the failure expected below could not occur, and the test is skipped.
  HANDLE probe = CreateFileW(exe_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "the file system lets this user write a read-only file (Wine running as root does not "
                    "enforce FILE_ATTRIBUTE_READONLY)";
  }
  const auto before = read_file(exe_);
  std::string err;
  EXPECT_EQ(run_launcher({L"--embed-icon", exe_, picture_}, &err), std::optional<DWORD>(1));
  EXPECT_EQ(err, "embed-icon: cannot open " + narrow(exe_) + " for update\n");
  EXPECT_TRUE(read_file(exe_) == before) << "the executable was changed";
}

// An image that failed to encode leaves the executable as it was and fails
// the tool; a complete set is written. Wine's UpdateResourceW refuses a
// zero-length update by itself, so here the empty cases would pass even for a
// tool that forgot the rule: the rule itself is tested natively
// (IconImagesComplete), this the discard around it on a real executable.
TEST_F(EmbedIcon, AnImageThatFailedToEncodeDiscardsTheWholeUpdate) {
  // The images are rendered inside the test process, and the writing step is then called directly.
  // That way a single image can be emptied as if its encoding had failed.
  const IconImages rendered = render_icon_images(picture_);
  ASSERT_TRUE(rendered.imaging_available && rendered.picture_readable);
  ASSERT_EQ(rendered.png.size(), kIconSizes.size());
  struct Case {
    int empty_index;  // -1: none
    int code;
  } cases[] = {{2, 1}, {6, 1}, {0, 1}, {-1, 0}};
  // The emptied image is a middle one, the last and the first in turn, then none. Each round works
  // on its own copy of the executable, so one result cannot colour the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.empty_index);
    const std::wstring exe = dir_ / (L"case" + std::to_wstring(c.empty_index) + L".exe");
    ASSERT_TRUE(CopyFileW(exe_.c_str(), exe.c_str(), FALSE));
    std::vector<std::string> images = rendered.png;
    if (c.empty_index >= 0) images[static_cast<size_t>(c.empty_index)].clear();
    const auto before = read_file(exe);
    EXPECT_EQ(write_icon_resources(narrow(exe), images), c.code);
    if (c.code == 0) {
      // The successful round proves that the comparison can see a change at all, which gives the
      // unchanged results of the other rounds their meaning.
      EXPECT_FALSE(read_file(exe) == before) << "a complete set of images was not written";
      EXPECT_TRUE(resource_of(exe, RT_GROUP_ICON, 1, 0).has_value());
    } else {
      EXPECT_TRUE(read_file(exe) == before) << "the executable was changed";
    }
  }
}

}  // namespace
}  // namespace mirelo
