// The reader thread on a real pipe: the real launcher.exe (without a main
// window) connects to a pipe this test serves, and the test speaks the wire.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::wstring launcher_path() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"launcher.exe";
}

// One backend end of the pipe and the launcher process connected to it.
class Backend {
 public:
  ~Backend() {
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
    close_pipe();
    if (event_ != nullptr) CloseHandle(event_);
  }

  // Serves the pipe, starts the launcher and waits for it to connect.
  ::testing::AssertionResult start() {
    static int counter = 0;
    const std::wstring name = L"\\\\.\\pipe\\mirelo-reader-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    pipe_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE) return ::testing::AssertionFailure() << "CreateNamedPipeW " << GetLastError();
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    OVERLAPPED connect{};
    connect.hEvent = event_;
    const bool connected_early = !ConnectNamedPipe(pipe_, &connect) && GetLastError() == ERROR_PIPE_CONNECTED;

    SetEnvironmentVariableW(L"MIRELO_NO_MAIN_WINDOW", L"1");
    SetEnvironmentVariableW(L"MIRELO_PIPE_TOKEN", nullptr);
    std::wstring command = L"\"" + launcher_path() + L"\" page.html " + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      return ::testing::AssertionFailure() << "CreateProcessW " << GetLastError();
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    if (connected_early) return ::testing::AssertionSuccess();
    if (WaitForSingleObject(event_, 15000) != WAIT_OBJECT_0) {
      CancelIo(pipe_);
      return ::testing::AssertionFailure() << "the launcher did not connect";
    }
    DWORD ignored = 0;
    if (!GetOverlappedResult(pipe_, &connect, &ignored, FALSE)) {
      return ::testing::AssertionFailure() << "ConnectNamedPipe " << GetLastError();
    }
    return ::testing::AssertionSuccess();
  }

  bool write(const std::string& bytes) {
    OVERLAPPED o{};
    o.hEvent = event_;
    DWORD done = 0;
    if (!WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &o) &&
        GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    return GetOverlappedResult(pipe_, &o, &done, TRUE) && done == bytes.size();
  }

  // The next line from the launcher without its LF; empty optional on time-out.
  std::optional<std::string> read_line(DWORD timeout_ms = 10000) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
      size_t lf = received_.find('\n');
      if (lf != std::string::npos) {
        std::string line = received_.substr(0, lf);
        received_.erase(0, lf + 1);
        return line;
      }
      DWORD available = 0;
      if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
      if (available == 0) {
        if (GetTickCount64() > deadline) return std::nullopt;
        Sleep(5);
        continue;
      }
      std::string chunk(available, '\0');
      OVERLAPPED o{};
      o.hEvent = event_;
      DWORD got = 0;
      if (!ReadFile(pipe_, chunk.data(), available, nullptr, &o) && GetLastError() != ERROR_IO_PENDING) {
        return std::nullopt;
      }
      if (!GetOverlappedResult(pipe_, &o, &got, TRUE)) return std::nullopt;
      received_.append(chunk.data(), got);
    }
  }

  // The exit code, or STILL_ACTIVE when the launcher is still running after timeout_ms.
  DWORD wait_exit(DWORD timeout_ms) {
    if (WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

  void close_pipe() {
    if (pipe_ != INVALID_HANDLE_VALUE) {
      DisconnectNamedPipe(pipe_);
      CloseHandle(pipe_);
      pipe_ = INVALID_HANDLE_VALUE;
    }
  }

 private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  HANDLE process_ = nullptr;
  std::string received_;
};

TEST(Reader, QuitEndsTheLauncherWithCodeZero) {
  Backend backend;
  ASSERT_TRUE(backend.start());
  ASSERT_TRUE(backend.write("QUIT\n"));
  EXPECT_EQ(backend.wait_exit(10000), 0u);
}

TEST(Reader, EndOfThePipeEndsTheLauncherWithCodeZero) {
  Backend backend;
  ASSERT_TRUE(backend.start());
  backend.close_pipe();
  EXPECT_EQ(backend.wait_exit(10000), 0u);
}

TEST(Reader, QuitWithACarriageReturnIsNotQuit) {
  Backend backend;
  ASSERT_TRUE(backend.start());
  ASSERT_TRUE(backend.write("QUIT\r\nQUIT \n"));
  EXPECT_EQ(backend.wait_exit(500), STILL_ACTIVE);
  // Still reading: the next command is answered.
  ASSERT_TRUE(backend.write("LOGIN r1\n"));
  EXPECT_EQ(backend.read_line(), std::optional<std::string>(R"(GOT r1 {"status":"unsupported"})"));
  ASSERT_TRUE(backend.write("QUIT\n"));
  EXPECT_EQ(backend.wait_exit(10000), 0u);
}

TEST(Reader, AnswersWhatWindowsLacksAtOnceAndInOrder) {
  Backend backend;
  ASSERT_TRUE(backend.start());
  // One write with many lines, a line split over two writes, and commands that
  // must not be answered by the reader (posted ones, malformed ones).
  ASSERT_TRUE(backend.write(
      "OSA o1 tell app\nAI available r3\nAI chat r4 hi\nLOGIN r5 get\nAI available\nLOGIN r2\nRECORD r6 x\n"
      "WINCTRL w1 x\nSPOTLIGHT s1 q\nPICKCOLOR p1\nOCR c1\nAI av"));
  Sleep(50);
  ASSERT_TRUE(backend.write("ailable r7\n"));
  const std::vector<std::string> expected = {
      R"(GOT o1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT r3 {"status":"unsupported"})",
      R"(GOT r4 {"ok":false,"error":"not built in"})",
      R"(GOT r2 {"status":"unsupported"})",
      R"(GOT r6 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT w1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT s1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT p1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT c1 {"ok":false,"error":"unsupported on windows"})",
      R"(GOT r7 {"status":"unsupported"})",
  };
  for (const auto& line : expected) EXPECT_EQ(backend.read_line(), std::optional<std::string>(line));
  ASSERT_TRUE(backend.write("QUIT\n"));
  EXPECT_EQ(backend.wait_exit(10000), 0u);
}

TEST(Reader, BlocksAndUnknownLinesDoNotStopTheReader) {
  Backend backend;
  ASSERT_TRUE(backend.start());
  // Posted commands (their handlers are not built yet), a block left open and
  // unknown lines: none of them writes anything, and the reader keeps going.
  std::string lines = "MENUBEGIN\nMENU File\nITEM a\tA\nSUB s\nCTXBEGIN\nITEM b\nCTXEND\nTRAYBEGIN T\nTRAYEND\n"
                      "EVAL@side x\nTITLE t\nSIZE 1 2\nUNKNOWN\n\n\r\nQUITHOOK 1\nCTXSUPPRESS 1\n";
  lines += std::string(100000, 'x') + "\n";  // one line far longer than a read
  lines += "LOGIN r9\n";
  ASSERT_TRUE(backend.write(lines));
  EXPECT_EQ(backend.read_line(), std::optional<std::string>(R"(GOT r9 {"status":"unsupported"})"));
  ASSERT_TRUE(backend.write("QUIT\n"));
  EXPECT_EQ(backend.wait_exit(10000), 0u);
}

}  // namespace
