#pragma once
// The backend's end of the launcher pipe, for the Wine tests, the stand-in
// backend and the benchmarks: serves a fresh pipe, starts a program against it
// with its standard output and error captured, frames what arrives into lines
// and answers the launcher's calls and questions on its own.
//
// Nothing here synchronises by sleeping: every wait is on a handle or a
// condition with a deadline, and the deadlines are generous because Wine is
// slow to start a process.
#include <windows.h>

#include <atomic>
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

namespace mirelo::testsupport {

using Duration = std::chrono::milliseconds;
inline constexpr Duration kConnectDeadline{20000};
inline constexpr Duration kLineDeadline{15000};
inline constexpr Duration kExitDeadline{20000};

// Answers the reader writes as soon as the line arrives; an unset answer means
// the line is only recorded. The line itself is recorded in every case.
struct AutoAnswers {
  std::optional<std::string> call_result = "null";  // "CALL id args"  -> "RET id 0 <json>"
  std::optional<std::string> navq = "allow";        // "NAVQ id ..."    -> "NAVR id <answer>"
  std::optional<std::string> popupq;                // "POPUPQ id ..."  -> "POPUPR id <answer>"
  std::optional<std::string> quitq;                 // "QUITQ n reason" -> "QUITR n <answer>"
};

// What the peer saw or did, for a program that prints the conversation.
enum class Traffic { received, sent, child_stdout, child_stderr, extra_client };
// Called from the peer's threads, one call at a time.
using TrafficObserver = std::function<void(Traffic, std::string_view)>;

struct LineResult {
  bool ok = false;
  std::string line;   // the line found (without its LF; a CR stays)
  std::string error;  // when not ok: what was awaited and what did arrive
  explicit operator bool() const { return ok; }
};

struct ExitResult {
  bool ok = false;
  DWORD code = 0;
  std::string error;
  explicit operator bool() const { return ok; }
};

// A top-level window of a process by class ("MireloHost" for the hidden host
// window, "webview" for the engine's main window); null when none appears
// within about five seconds.
HWND find_window_of(DWORD process_id, const wchar_t* class_name = L"MireloHost");

// A program path beside the running executable (its folder + file name).
std::wstring beside_this_program(const wchar_t* file_name);

// argv[0] follows a simpler rule (no escapes): it is quoted when it holds a
// space or a tab, or when it is empty.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

// The environment block of another process ("NAME=value" entries), read from
// its process parameters; nullopt when it cannot be read.
std::optional<std::vector<std::string>> environment_of(HANDLE process);

class BackendPeer {
 public:
  // Serves a pipe at `pipe_path`, or at a fresh \\.\pipe\mirelo-test-... name.
  explicit BackendPeer(std::string pipe_path = {});
  ~BackendPeer();
  BackendPeer(const BackendPeer&) = delete;
  BackendPeer& operator=(const BackendPeer&) = delete;

  // False when the pipe could not be created; error() says why.
  bool ready() const { return pipe_ != INVALID_HANDLE_VALUE; }
  const std::string& error() const { return error_; }
  const std::string& pipe_path() const { return pipe_path_; }
  HANDLE pipe_handle() const { return pipe_; }

  // Before start(): the child's environment is ours with these changes.
  void set_env(std::string name, std::string value);
  void remove_env(std::string name);
  void set_answers(AutoAnswers answers);
  void set_observer(TrafficObserver observer);

  // Starts `program` (empty: launcher.exe beside this executable). Every
  // "{pipe}" inside an argument becomes the pipe path. Arguments are UTF-8.
  [[nodiscard]] bool start(const std::vector<std::string>& arguments, std::wstring program = {});
  // Waits for the child's connection, then reads the pipe on a thread and
  // keeps a spare instance listening for other clients (PIPELOCK, hand-offs).
  [[nodiscard]] bool accept(Duration deadline = kConnectDeadline);
  // start() and accept().
  [[nodiscard]] bool launch(const std::vector<std::string>& arguments, std::wstring program = {});

  // While held, the pipe is not read, so that the launcher's writes back up.
  void hold_reading(bool held);

  // Writes line + LF (the line may carry a CR of its own).
  bool send(std::string_view line);
  // Writes the bytes exactly as given.
  bool send_raw(std::string_view bytes);

  // The first line not yet taken that begins with `prefix` (or satisfies the
  // predicate); takes it. Fails at the deadline or as soon as the pipe has
  // closed with no such line, listing what arrived.
  LineResult expect_line(std::string_view prefix, Duration deadline = kLineDeadline);
  LineResult expect_line_if(const std::function<bool(const std::string&)>& match, std::string_view description,
                            Duration deadline = kLineDeadline);
  // Ok when no untaken line beginning with `prefix` arrives within `window`
  // (or before the pipe closes); otherwise the line that did.
  LineResult expect_no_line(std::string_view prefix, Duration window);

  // Every line received so far, in order.
  std::vector<std::string> lines() const;
  // Lines that other clients of the pipe (the spare instance) wrote.
  std::vector<std::string> extra_client_lines() const;
  // How many clients connected to the spare instance so far.
  int extra_client_count() const;
  bool pipe_closed() const;
  // Closes our end: the launcher's next read fails.
  void close_pipe();

  // The exit code; at the deadline the child is killed and the result fails.
  ExitResult wait_exit(Duration deadline = kExitDeadline);
  // True when the child is still running after `window`.
  bool still_running_after(Duration window);
  HANDLE process() const { return process_; }
  DWORD process_id() const { return process_id_; }
  std::string stderr_text() const;
  std::string stdout_text() const;
  // The lines received, quoted one per line, for failure messages.
  std::string describe_lines() const;

 private:
  void read_pipe();
  void read_output(HANDLE source, Traffic kind);
  void keep_spare_instance(HANDLE first);
  void answer(const std::string& line);
  void observe(Traffic kind, std::string_view text);
  bool write_bytes(std::string_view bytes);
  void stop_pipe_threads();
  void wait_output_drained(Duration deadline);

  std::string pipe_path_;
  std::string error_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE stop_ = nullptr;       // manual-reset: the output readers end on it
  HANDLE pipe_stop_ = nullptr;  // manual-reset: the pipe reader and the spare listener end on it
  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
  HANDLE stdout_read_ = INVALID_HANDLE_VALUE;
  HANDLE stderr_read_ = INVALID_HANDLE_VALUE;
  HANDLE stdout_done_ = nullptr;
  HANDLE stderr_done_ = nullptr;
  std::atomic<bool> child_exited_{false};
  std::vector<std::pair<std::string, std::string>> env_set_;
  std::vector<std::string> env_removed_;

  mutable std::mutex lock_;  // everything below
  std::condition_variable arrived_;
  struct Received {
    std::string text;
    bool taken = false;
  };
  std::vector<Received> received_;
  size_t first_untaken_ = 0;  // every line before it is taken
  std::vector<std::string> extra_lines_;
  int extra_clients_ = 0;
  bool closed_ = false;
  bool reading_held_ = false;
  std::condition_variable reading_released_;
  bool connected_ = false;
  std::string stdout_text_, stderr_text_;
  AutoAnswers answers_;

  std::mutex write_lock_;
  std::mutex observer_lock_;
  TrafficObserver observer_;

  std::thread pipe_reader_, stdout_reader_, stderr_reader_, spare_listener_;
};

}  // namespace mirelo::testsupport
