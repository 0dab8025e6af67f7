// Line writes to the backend pipe: send_line, send_reply and send_unsupported
// writing into a pipe pair of this process that the test reads, and the
// dropped-line notice of the real launcher.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "launcher/state_win.h"
#include "testsupport/peer/backend_peer.h"
#include "wire/transport_win.h"

namespace mirelo {
namespace {

class PipeWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_pipe_ = state().pipe;
    const std::wstring name = L"\\\\.\\pipe\\mirelo-transport-" + std::to_wstring(GetCurrentProcessId());
    // A small buffer, so that a long line needs the reader to drain it.
    server_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               4096, 4096, 0, nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    client_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                          nullptr);
    ASSERT_NE(client_, INVALID_HANDLE_VALUE);
    state().pipe = client_;
  }

  void TearDown() override {
    state().pipe = saved_pipe_;
    if (client_ != INVALID_HANDLE_VALUE) CloseHandle(client_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }

  // Reads until `bytes` bytes have arrived (or the pipe fails).
  std::string read_bytes(size_t bytes) {
    std::string out;
    std::vector<char> buffer(65536);
    while (out.size() < bytes) {
      DWORD got = 0;
      if (!pipe_io(server_, PipeDirection::read, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) break;
      out.append(buffer.data(), got);
    }
    return out;
  }

  HANDLE server_ = INVALID_HANDLE_VALUE, client_ = INVALID_HANDLE_VALUE, saved_pipe_ = INVALID_HANDLE_VALUE;
};

TEST_F(PipeWrites, ATextWithALineBreakIsDroppedAndTheNextLineIsWritten) {
  for (const char* broken : {"a\rb", "a\nb", "\r", "\n", "end\r", "GOT r1\r {}"}) send_line(broken);
  send_line("next");
  send_reply("abc-1", R"({"ok":true,"n":1})");
  send_unsupported("u 2");
  send_line("");
  const std::string expected =
      "next\nGOT abc-1 {\"ok\":true,\"n\":1}\nGOT u 2 {\"ok\":false,\"error\":\"unsupported on windows\"}\n\n";
  EXPECT_EQ(read_bytes(expected.size()), expected);
  // Nothing of the dropped texts arrives later either.
  DWORD available = 1;
  ASSERT_TRUE(PeekNamedPipe(server_, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(available, 0u);
}

TEST_F(PipeWrites, LongLinesFromTwoThreadsArriveWholeOneAfterTheOther) {
  // Each line is many times the pipe's buffer, so every write waits for the
  // reader part-way through. Wine keeps one WriteFile together, so what this
  // catches is a line that leaves in more than one write outside the lock.
  constexpr size_t kLength = 200000;
  constexpr int kLinesEach = 4;
  const std::string a(kLength, 'a'), b(kLength, 'b');
  std::thread first([&] {
    for (int i = 0; i < kLinesEach; ++i) send_line(a);
  });
  std::thread second([&] {
    for (int i = 0; i < kLinesEach; ++i) send_line(b);
  });
  const std::string received = read_bytes(2 * kLinesEach * (kLength + 1));
  first.join();
  second.join();
  int as = 0, bs = 0;
  size_t start = 0;
  for (size_t lf; (lf = received.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::string line = received.substr(start, lf - start);
    if (line == a) {
      ++as;
    } else if (line == b) {
      ++bs;
    } else {
      ADD_FAILURE() << "a mixed or cut line of " << line.size() << " bytes at offset " << start;
    }
  }
  EXPECT_EQ(start, received.size());
  EXPECT_EQ(as, kLinesEach);
  EXPECT_EQ(bs, kLinesEach);
}

TEST_F(PipeWrites, NothingIsWrittenWithoutAPipe) {
  state().pipe = INVALID_HANDLE_VALUE;
  send_line("lost");
  state().pipe = client_;
  send_line("kept");
  EXPECT_EQ(read_bytes(5), "kept\n");
}

// The real launcher: a reply whose id ends with the CR of a CR LF line cannot
// be written; with the debug switch the launcher says so, and goes on.
TEST(LauncherTransport, ADroppedLineIsNamedOnlyWithTheDebugSwitch) {
  for (const bool debug : {true, false}) {
    SCOPED_TRACE(debug ? "with MIRELO_LAUNCHER_DEBUG" : "without");
    testsupport::BackendPeer peer;
    ASSERT_TRUE(peer.ready()) << peer.error();
    peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
    peer.remove_env("MIRELO_PIPE_TOKEN");
    if (debug) {
      peer.set_env("MIRELO_LAUNCHER_DEBUG", "1");
    } else {
      peer.remove_env("MIRELO_LAUNCHER_DEBUG");
    }
    ASSERT_TRUE(peer.launch({"page.html", "{pipe}"})) << peer.error();
    ASSERT_TRUE(peer.send("LOGIN r1\r"));
    ASSERT_TRUE(peer.send("LOGIN r2"));
    const testsupport::LineResult reply = peer.expect_line("GOT ");
    ASSERT_TRUE(reply) << reply.error;
    EXPECT_EQ(reply.line, R"(GOT r2 {"status":"unsupported"})");
    ASSERT_TRUE(peer.send("QUIT"));
    const testsupport::ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 0u);
    const std::string notice = "launcher: dropped a wire line with a raw line break\n";
    if (debug) {
      EXPECT_NE(peer.stderr_text().find(notice), std::string::npos) << peer.stderr_text();
    } else {
      EXPECT_EQ(peer.stderr_text().find("dropped"), std::string::npos) << peer.stderr_text();
    }
  }
}

}  // namespace
}  // namespace mirelo
