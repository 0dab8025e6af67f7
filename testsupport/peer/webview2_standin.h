#pragma once
// Test-side helpers for the stand-in WebView2 runtime (testsupport/webview2):
// install it where the launcher looks for a runtime (beside a copy of a
// program, or as a runtime client recorded in the registry), serve its control
// pipe, and run a program with its output captured.
//
// Every wait has a deadline and waits on a handle or a condition, never on a
// sleep: Wine is slow to start processes, so the deadlines are generous.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/webview2/standin_lines.h"

namespace mirelo::standin_test {

using Duration = std::chrono::milliseconds;
inline constexpr Duration kReportDeadline{15000};
inline constexpr Duration kProgramDeadline{30000};

enum class StandinLibrary { loader, client, client_1149, client_without_entry };

// The folder of the running test program (the build tree), with a trailing backslash.
std::wstring build_folder();
// Full path of one of the stand-in's libraries in the build tree.
std::wstring standin_library(StandinLibrary which);

// A fresh folder under %TEMP%, removed with everything in it when destroyed.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // With a trailing backslash.
  const std::wstring& path() const { return path_; }
  // path() + relative, creating the intermediate folders of `relative`.
  std::wstring make_subfolder(const std::wstring& relative) const;

 private:
  std::wstring path_;
};

// Copies a program of the build tree (e.g. L"launcher.exe") into `folder`;
// returns the copy's full path, or empty on failure.
std::wstring copy_program(const std::wstring& folder, const wchar_t* exe_name);
// Copies the stand-in's WebView2Loader.dll into `folder` (beside a program).
bool install_standin_loader(const std::wstring& folder);
// Copies `library` into `folder` under the client library's file name.
bool install_standin_client(const std::wstring& folder, StandinLibrary library);

// The EdgeUpdate client state is shared by every process in the Wine prefix,
// so a test that depends on it holds this lock: a named mutex taken across
// processes. While held, both hives' runtime records are moved aside (no
// runtime is installed) and they come back when the lock is released.
class RuntimeRegistryLock {
 public:
  RuntimeRegistryLock();
  ~RuntimeRegistryLock();
  RuntimeRegistryLock(const RuntimeRegistryLock&) = delete;
  RuntimeRegistryLock& operator=(const RuntimeRegistryLock&) = delete;
  bool held() const { return held_; }

 private:
  struct Saved {
    HKEY hive;
    std::optional<std::wstring> value;
  };
  HANDLE mutex_ = nullptr;
  bool held_ = false;
  std::vector<Saved> saved_;
};

// Records a stand-in runtime client in `hive` for the life of the object, the
// way EdgeUpdate records an installed runtime: the "EBWebView" value of
// SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-...} (32-bit view)
// names <scratch>\Application\<version>, whose EBWebView\x64 folder holds the
// client library. Requires a held RuntimeRegistryLock.
class RegistryRuntime {
 public:
  RegistryRuntime(const RuntimeRegistryLock& lock, HKEY hive, std::wstring version = L"120.0.1150.0",
                  StandinLibrary library = StandinLibrary::client);
  ~RegistryRuntime();
  RegistryRuntime(const RegistryRuntime&) = delete;
  RegistryRuntime& operator=(const RegistryRuntime&) = delete;
  bool ready() const { return ready_; }
  const std::wstring& install_folder() const { return install_folder_; }
  const std::wstring& client_path() const { return client_path_; }

 private:
  HKEY hive_;
  ScratchFolder scratch_;
  std::wstring install_folder_, client_path_;
  bool ready_ = false;
};

// Writes or removes the runtime record of one hive directly (for records the
// stand-in cannot express, such as a value of the wrong type).
bool write_runtime_record(HKEY hive, const std::wstring& install_folder);
bool remove_runtime_record(HKEY hive);

// Sets an environment variable of this process (inherited by children) and
// restores the previous state when destroyed.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::wstring& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

// Serves the stand-in's control pipe: every stand-in that connects (one per
// process that loaded it) is read on its own thread; control lines go to all.
class StandinControl {
 public:
  StandinControl();
  ~StandinControl();
  StandinControl(const StandinControl&) = delete;
  StandinControl& operator=(const StandinControl&) = delete;

  bool ready() const { return ready_; }
  const std::wstring& pipe_name() const { return pipe_name_; }
  // The value for MIRELO_STANDIN_CONTROL; set it with ScopedEnv before the
  // program starts, or pass it in the child's environment.
  std::wstring environment_value() const { return pipe_name_; }

  // The first report (from the start of the run) that has `keyword` and every
  // field of `fields` with exactly that value; nullopt at the deadline.
  std::optional<standin::Line> wait_for(std::string_view keyword,
                                        std::vector<std::pair<std::string, std::string>> fields = {},
                                        Duration deadline = kReportDeadline);
  std::optional<standin::Line> wait_for_if(const std::function<bool(const standin::Line&)>& match,
                                           Duration deadline = kReportDeadline);
  // Every report so far, in arrival order.
  std::vector<standin::Line> reports() const;
  // The reports quoted one per line, for failure messages.
  std::string describe() const;
  // Sends a control line to every connected stand-in; false when none took it.
  bool send(const standin::Line& line);

  // What the stand-in holds against its host, one text per fault: a call from
  // a thread other than the object's ("wrong-thread"), a released object
  // released or called again, objects still alive when a stand-in library went
  // ("leaks" with a total above 0), and a stand-in that went without counting
  // them (killed or crashed). Waits up to `deadline` for every stand-in that
  // connected to go first; one still connected then is a fault too. Each fault
  // is handed out once; the destructor fails the running test with those
  // nobody took, so every test that serves the channel is held to them.
  [[nodiscard]] std::vector<std::string> take_faults(Duration deadline = kReportDeadline);

 private:
  void read_client(HANDLE pipe);

  std::wstring pipe_name_;
  bool ready_ = false;
  HANDLE stop_ = nullptr;  // manual-reset: every thread ends on it
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<standin::Line> reports_;
  size_t examined_ = 0;  // reports_ before this were looked at by take_faults
  int connected_ = 0;    // stand-ins whose channel is still open, under lock_
  std::vector<HANDLE> clients_;
  std::mutex write_lock_;
  std::vector<std::thread> threads_;  // the accept loop
  std::vector<std::thread> readers_;  // one per client, under lock_
};

struct ProgramResult {
  bool finished = false;  // false: killed at the deadline
  DWORD exit_code = 0;
  std::string output;     // standard output and error, interleaved as written
};

// Runs `program` with `arguments` in `working_folder` (empty: ours), waits for
// it to end and returns what it wrote. At the deadline it is killed.
ProgramResult run_program(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          const std::wstring& working_folder = {}, Duration deadline = kProgramDeadline);

}  // namespace mirelo::standin_test
