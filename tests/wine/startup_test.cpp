// The real launcher.exe on a real pipe, hosting without a main window: the
// command line, the greeting, how a run ends, and the replies that the
// reader thread writes itself.
#include <gtest/gtest.h>

#include <chrono>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "wire/unicode_win.h"

namespace mirelo::testsupport {
namespace {

const std::vector<std::string> kHostArgs = {"page.html", "{pipe}"};

constexpr char kUnsupported[] = R"({"ok":false,"error":"unsupported on windows"})";
constexpr char kStatusUnsupported[] = R"({"status":"unsupported"})";
constexpr char kNotBuiltIn[] = R"({"ok":false,"error":"not built in"})";

// No main window, and nothing from the test's own environment that would
// change what the launcher says.
void host_environment(BackendPeer& peer) {
  peer.set_env("MIRELO_NO_MAIN_WINDOW", "1");
  for (const char* name : {"MIRELO_PIPE_TOKEN", "MIRELO_LAUNCHER_DEBUG", "MIRELO_DEBUG", "MIRELO_ACTIVATION",
                           "MIRELO_DEFER_SHOW", "MIRELO_ICON", "MIRELO_APP_EXE", "MIRELO_TEST_AUTODLG"})
    peer.remove_env(name);
}

std::string launcher_path() { return narrow(beside_this_program(L"launcher.exe")); }

bool begins_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class HostedLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.ready()) << peer.error();
    host_environment(peer);
    ASSERT_TRUE(peer.launch(kHostArgs)) << peer.error();
    // Start-up is over once the theme is reported: the reader runs next.
    const LineResult theme = peer.expect_line("SYS theme ");
    ASSERT_TRUE(theme) << theme.error;
  }

  // A line the reader answers at once, to know that everything sent before
  // it has been read and dispatched.
  void round_trip(const std::string& id) {
    ASSERT_TRUE(peer.send("AI available " + id));
    const LineResult got = peer.expect_line("GOT " + id + " ");
    ASSERT_TRUE(got) << got.error;
  }

  void quit_and_expect_zero() {
    ASSERT_TRUE(peer.send("QUIT"));
    const ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
  }

  BackendPeer peer;
};

TEST(LauncherCommandLine, TooFewArgumentsPrintTheUsageAndExitWith1) {
  const std::string program = launcher_path();
  const std::string usage = "usage: " + program + " <html-file-or-url> <pipe-name> [title] [WxH] [version]\n       " +
                            program + " --embed-icon <exe> <png>\n";
  const std::vector<std::vector<std::string>> cases = {{}, {"page.html"}};
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.size());
    BackendPeer peer;
    host_environment(peer);
    ASSERT_TRUE(peer.start(arguments)) << peer.error();
    const ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 1u);
    EXPECT_EQ(peer.stderr_text(), usage);
    EXPECT_TRUE(peer.lines().empty());
  }
}

TEST(LauncherCommandLine, TheDebugSwitchCountsInEveryMode) {
  // A program that cannot be started is named only with the switch present.
  for (const bool debug : {true, false}) {
    SCOPED_TRACE(debug ? "with MIRELO_LAUNCHER_DEBUG" : "without");
    BackendPeer peer;
    host_environment(peer);
    if (debug) peer.set_env("MIRELO_LAUNCHER_DEBUG", "");
    ASSERT_TRUE(peer.start({"--spawn", "C:\\nowhere\\missing.exe", "x"})) << peer.error();
    const ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 1u);
    EXPECT_EQ(peer.stderr_text().find("launcher: --spawn: CreateProcessW failed ("), debug ? 0u : std::string::npos)
        << peer.stderr_text();
  }
}

// Runs the launcher on a desktop of a window station of its own, which is not
// the interactive one; returns what it wrote to standard error and its code.
std::optional<std::pair<std::string, DWORD>> run_in_hidden_station(const std::string& pipe) {
  const std::wstring station_name = L"mirelo-test-hidden-" + std::to_wstring(GetCurrentProcessId());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HWINSTA station = CreateWindowStationW(station_name.c_str(), 0, WINSTA_ALL_ACCESS, &inherit);
  if (station == nullptr) return std::nullopt;
  HWINSTA ours = GetProcessWindowStation();
  HDESK desktop = nullptr;
  if (SetProcessWindowStation(station)) {
    desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, &inherit);
    SetProcessWindowStation(ours);
  }
  HANDLE read_end = nullptr, write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring desktop_path = station_name + L"\\Default";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop_path.data();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  const std::wstring program = beside_this_program(L"launcher.exe");
  std::wstring command = L"\"" + program + L"\" page.html " + widen(pipe);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write_end);
  std::optional<std::pair<std::string, DWORD>> result;
  if (started) {
    // The few lines expected fit the pipe's buffer: wait first, read after.
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code)) {
      std::string output;
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
      result.emplace(output, code);
    } else {
      TerminateProcess(process.hProcess, 1);  // the child we started, by its handle
      WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(read_end);
  if (desktop) CloseDesktop(desktop);
  CloseWindowStation(station);
  return result;
}

TEST(LauncherStartup, WithoutAVisibleWindowStationItSaysSoAndExits3) {
  HWINSTA ours = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  if (ours == nullptr || !GetUserObjectInformationW(ours, UOI_FLAGS, &flags, sizeof flags, nullptr) ||
      (flags.dwFlags & WSF_VISIBLE) == 0)
    GTEST_SKIP() << "this session's own window station does not report itself visible";
  // A served pipe, so that an unchecked start-up would connect and stay.
  BackendPeer peer;
  ASSERT_TRUE(peer.ready()) << peer.error();
  const auto run = run_in_hidden_station(peer.pipe_path());
  ASSERT_TRUE(run.has_value()) << "the launcher could not be run in a window station of its own, or did not end";
  EXPECT_EQ(run->second, 3u);
  EXPECT_EQ(run->first,
            "mirelo: cannot create the webview window: this process has no visible window station "
            "(service/CI/sandbox session?).\nmirelo: the app code is likely fine; run from an interactive desktop "
            "session.\n");
}

TEST(LauncherStartup, AnUnservedPipeIsTriedFiftyTimesThenExit1) {
  const std::string absent = "\\\\.\\pipe\\mirelo-test-nobody-" + std::to_string(GetCurrentProcessId());
  BackendPeer peer;
  host_environment(peer);
  LARGE_INTEGER frequency{}, before{}, after{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&before);
  ASSERT_TRUE(peer.start({"page.html", absent})) << peer.error();
  const ExitResult exited = peer.wait_exit(Duration(60000));
  QueryPerformanceCounter(&after);
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 1u);
  EXPECT_EQ(peer.stderr_text(), "launcher: cannot connect to " + absent + "\n");
  // Fifty attempts with a 100 ms pause after each: a lower bound that a
  // slow machine only makes longer (with slack for a coarse sleep).
  const double seconds = double(after.QuadPart - before.QuadPart) / double(frequency.QuadPart);
  EXPECT_GE(seconds, 4.0);
}

TEST(LauncherStartup, GreetsWithATokenOfUpTo127Characters) {
  std::string token127;
  for (int i = 0; i < 127; ++i) token127.push_back("abcXYZ019-_.~"[i % 13]);
  const struct {
    const char* name;
    std::optional<std::string> token;
    bool greets;
  } cases[] = {
      {"one character", "t", true},
      {"127 characters", token127, true},
      {"128 characters", token127 + "z", false},
      {"empty", "", false},
      {"unset", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackendPeer peer;
    host_environment(peer);
    if (c.token) peer.set_env("MIRELO_PIPE_TOKEN", *c.token);
    ASSERT_TRUE(peer.launch(kHostArgs)) << peer.error();
    const LineResult theme = peer.expect_line("SYS theme ");
    ASSERT_TRUE(theme) << theme.error;
    ASSERT_TRUE(peer.send("QUIT"));
    const ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 0u);

    // The greeting is the very first line, ahead of the theme report.
    const std::vector<std::string> lines = peer.lines();
    ASSERT_FALSE(lines.empty());
    if (c.greets) {
      EXPECT_EQ(lines.front(), "HELLO " + *c.token);
    } else {
      for (const std::string& line : lines) EXPECT_FALSE(begins_with(line, "HELLO")) << line;
    }
  }
}

TEST(LauncherStartup, TheTokenLeavesTheLaunchersEnvironmentSentOrNot) {
  // Also a token too long to be sent: no child may inherit it either way.
  for (const std::string& token : {std::string("secret-token"), std::string(128, 's'), std::string(300, 'l')}) {
    SCOPED_TRACE(token.size());
    BackendPeer peer;
    host_environment(peer);
    peer.set_env("MIRELO_PIPE_TOKEN", token);
    peer.set_env("MIRELO_PEER_MARKER", "still here");
    ASSERT_TRUE(peer.launch(kHostArgs)) << peer.error();
    // The theme report comes after the token is gone; whatever the launcher
    // starts from now on inherits the block read below.
    ASSERT_TRUE(peer.expect_line("SYS theme "));
    const std::vector<std::string> lines = peer.lines();
    ASSERT_FALSE(lines.empty());
    if (token.size() <= 127) {
      EXPECT_EQ(lines.front(), "HELLO " + token);
    } else {
      for (const std::string& line : lines) EXPECT_FALSE(begins_with(line, "HELLO")) << line;
    }
    const auto environment = environment_of(peer.process());
    ASSERT_TRUE(environment.has_value()) << "the launcher's environment block could not be read";
    bool marker = false;
    for (const std::string& entry : *environment) {
      marker = marker || entry == "MIRELO_PEER_MARKER=still here";
      EXPECT_FALSE(begins_with(entry, "MIRELO_PIPE_TOKEN=")) << entry.substr(0, 40);
    }
    EXPECT_TRUE(marker) << "the block read is not the launcher's";
    ASSERT_TRUE(peer.send("QUIT"));
    EXPECT_TRUE(peer.wait_exit());
  }
}


TEST(LauncherStartup, WithoutAMainWindowAHiddenToolWindowCarriesTheTitle) {
  const struct {
    std::vector<std::string> arguments;
    std::wstring title;
  } cases[] = {
      {{"page.html", "{pipe}"}, L"mirelo"},
      {{"page.html", "{pipe}", "Caf\xC3\xA9 \xE2\x82\xAC", "10x10"}, L"Caf\u00e9 \u20ac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.title));
    BackendPeer peer;
    host_environment(peer);
    ASSERT_TRUE(peer.launch(c.arguments)) << peer.error();
    ASSERT_TRUE(peer.expect_line("SYS theme "));
    HWND host = find_window_of(peer.process_id());
    ASSERT_NE(host, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(host, caption, 64);
    EXPECT_EQ(std::wstring(caption), c.title);
    EXPECT_FALSE(IsWindowVisible(host));
    EXPECT_NE(GetWindowLongPtrW(host, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    ASSERT_TRUE(peer.send("QUIT"));
    const ExitResult exited = peer.wait_exit();
    ASSERT_TRUE(exited) << exited.error;
    EXPECT_EQ(exited.code, 0u);
  }
}

TEST_F(HostedLauncher, QuitEndsTheRunWithExitCode0) { quit_and_expect_zero(); }

TEST_F(HostedLauncher, ClosingThePipeEndsTheRunWithExitCode0) {
  peer.close_pipe();
  const ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u) << peer.stderr_text();
}

TEST_F(HostedLauncher, OnlyTheExactWordQuitEndsTheRun) {
  // A CR before the LF stays part of the line, so none of these is QUIT.
  const char* near_misses[] = {"QUIT\r", "QUIT ", " QUIT", "quit", "QUITS", "QUIT\t"};
  for (const char* line : near_misses) ASSERT_TRUE(peer.send(line));
  round_trip("q1");
  // QUIT is carried out on the UI thread: give a wrongly queued one time to act.
  EXPECT_TRUE(peer.still_running_after(Duration(500))) << "the launcher ended on a near miss of QUIT";
  peer.close_pipe();
  const ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u);
}

TEST_F(HostedLauncher, ReaderAnswersWhatThisPlatformLacks) {
  const struct {
    const char* command;
    std::string reply;
  } cases[] = {
      {"OSA r1 tell application \"Finder\"", std::string("GOT r1 ") + kUnsupported},
      {"OCR r2 C:\\shot.png", std::string("GOT r2 ") + kUnsupported},
      {"RECORD r3 start\t{}", std::string("GOT r3 ") + kUnsupported},
      {"WINCTRL r4 main minimize", std::string("GOT r4 ") + kUnsupported},
      {"PICKCOLOR r5", std::string("GOT r5 ") + kUnsupported},
      {"SPOTLIGHT r6 query", std::string("GOT r6 ") + kUnsupported},
      {"AI available r7", std::string("GOT r7 ") + kStatusUnsupported},
      {"AI available r8 more words", std::string("GOT r8 ") + kStatusUnsupported},
      {"AI chat r9 hello", std::string("GOT r9 ") + kNotBuiltIn},
      {"AI availablex r10", std::string("GOT r10 ") + kNotBuiltIn},
      {"LOGIN r11", std::string("GOT r11 ") + kStatusUnsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(peer.send(c.command));
    const LineResult got = peer.expect_line(c.reply.substr(0, c.reply.find(' ', 4) + 1));
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.line, c.reply);
  }
  // Lines that only look like them get no reply at all.
  for (const char* ignored : {"AI available", "AI", "osa r12 x", "OSAr13 x", "LOGINr14"}) ASSERT_TRUE(peer.send(ignored));
  round_trip("last");
  int replies = 0;
  for (const std::string& line : peer.lines()) replies += begins_with(line, "GOT ") ? 1 : 0;
  EXPECT_EQ(replies, static_cast<int>(std::size(cases)) + 1) << peer.describe_lines();
  quit_and_expect_zero();
}

std::string pipe_dacl(HANDLE pipe) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return {};
  LPWSTR text = nullptr;
  std::string sddl;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    sddl = narrow(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

TEST_F(HostedLauncher, PipelockOnItsOwnPipeKeepsTheConnectionAndSaysNothing) {
  const std::string before = pipe_dacl(peer.pipe_handle());
  ASSERT_TRUE(peer.send("PIPELOCK " + peer.pipe_path()));
  round_trip("k1");
  // The launcher opened the pipe itself to change it (a second client); the
  // peer's spare listener counts that client on its own thread.
  const auto counted_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (peer.extra_client_count() < 1 && std::chrono::steady_clock::now() < counted_by) Sleep(10);
  EXPECT_GE(peer.extra_client_count(), 1);
  // ...and the DACL now denies network logons. Wine stores the DACL without
  // enforcing it, so the call is what can be checked here, not the protection.
  const std::string after = pipe_dacl(peer.pipe_handle());
  EXPECT_EQ(before.find(";;;NU)"), std::string::npos) << before;
  EXPECT_NE(after.find("(D;;"), std::string::npos) << after;
  EXPECT_NE(after.find(";;;NU)"), std::string::npos) << after;
  EXPECT_NE(after.find(";;;SY)"), std::string::npos) << after;
  round_trip("k2");
  quit_and_expect_zero();
  EXPECT_EQ(peer.stderr_text().find("PIPELOCK"), std::string::npos) << peer.stderr_text();
}

TEST_F(HostedLauncher, PipelockOnAnAbsentPipeNamesTheError) {
  const std::string absent = "\\\\.\\pipe\\mirelo-test-nobody-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(peer.send("PIPELOCK " + absent));
  round_trip("k1");
  quit_and_expect_zero();
  EXPECT_EQ(peer.stderr_text(), "launcher: PIPELOCK " + absent + " failed (2)\n");
}

// launcher_refusing.exe is the launcher in a system where every pipe's server
// runs as another user (Wine has only one); MIRELO_TEST_OWN_USER_CHECKS lets
// the first checks still see our own user.
std::wstring refusing_launcher() { return beside_this_program(L"launcher_refusing.exe"); }

TEST(LauncherPipeSecurity, APipeServedByAnotherUserIsRefusedBeforeTheGreeting) {
  BackendPeer peer;
  ASSERT_TRUE(peer.ready()) << peer.error();
  host_environment(peer);
  peer.set_env("MIRELO_PIPE_TOKEN", "secret-token");
  ASSERT_TRUE(peer.launch(kHostArgs, refusing_launcher())) << peer.error();
  const ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 1u);
  EXPECT_EQ(peer.stderr_text(),
            "launcher: the pipe " + peer.pipe_path() + " is served by another user's process; not connecting\n");
  EXPECT_TRUE(peer.lines().empty()) << peer.describe_lines();
}

TEST(LauncherPipeSecurity, PipelockOnAPipeOfAnotherUserFailsWith5AndLeavesItAlone) {
  BackendPeer peer;
  ASSERT_TRUE(peer.ready()) << peer.error();
  host_environment(peer);
  peer.set_env("MIRELO_TEST_OWN_USER_CHECKS", "1");  // the connection at start-up is ours
  ASSERT_TRUE(peer.launch(kHostArgs, refusing_launcher())) << peer.error();
  const LineResult theme = peer.expect_line("SYS theme ");
  ASSERT_TRUE(theme) << theme.error;
  const std::string before = pipe_dacl(peer.pipe_handle());
  ASSERT_TRUE(peer.send("PIPELOCK " + peer.pipe_path()));
  ASSERT_TRUE(peer.send("AI available k1"));
  const LineResult got = peer.expect_line("GOT k1 ");
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(pipe_dacl(peer.pipe_handle()), before);
  ASSERT_TRUE(peer.send("QUIT"));
  const ExitResult exited = peer.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 0u);
  EXPECT_EQ(peer.stderr_text(), "launcher: PIPELOCK " + peer.pipe_path() + " failed (5)\n");
}

}  // namespace
}  // namespace mirelo::testsupport
