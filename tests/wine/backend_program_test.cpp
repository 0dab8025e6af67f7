// backend.exe, the stand-in backend that the main job runs: its scripts, the
// conversation it prints and the exit code it passes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "wire/unicode_win.h"

namespace mirelo::testsupport {
namespace {

// Runs backend.exe as a child of a BackendPeer and checks its standard output, its errors and its
// exit code. Apart from the usage test, each test goes through run_backend, which puts the real
// launcher behind the program and collects the results once it has exited. Scripts are temporary
// files from write_script, passed with --script and deleted by the test after the run. In the
// printed conversation "<- " marks lines from the launcher and "-> " lines sent to it, and the
// launcher's exit code comes last.
std::vector<std::string> output_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  return lines;
}

// Returns an empty path when the file cannot be opened, which callers check before running. The
// process id keeps test programs running side by side apart, but a second script of the same name
// in one process overwrites the first. The caller deletes the file.
std::wstring write_script(const std::string& name, const std::string& text) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path =
      std::wstring(folder) + L"mirelo-" + widen(name) + L"-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  // Binary mode keeps the line ends as given, so a script can mix CR LF and LF.
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return {};
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return path;
}

// Runs backend.exe with the launcher behind it, without a main window.
struct BackendRun {
  ExitResult exit;
  std::vector<std::string> out;
  std::string err;
};

// Builds the command line as --pipe, the pipe, the backend's own options, --, launcher.exe and its
// arguments, where the word PIPE stands for the pipe's path. So {"page.html", "PIPE"} gives the
// launcher the same pipe that backend.exe serves.
BackendRun run_backend(const std::vector<std::string>& backend_arguments, const std::vector<std::string>& launcher_args) {
  // backend.exe serves the launcher's pipe itself; this peer only runs it.
  BackendPeer runner;
  runner.set_env("MIRELO_NO_MAIN_WINDOW", "1");
  // The launcher sends this back in its first line, seen below as HELLO tok.
  runner.set_env("MIRELO_PIPE_TOKEN", "tok");
  // A value in our own environment would otherwise be inherited.
  runner.remove_env("MIRELO_LAUNCHER_DEBUG");
  const std::string pipe = "\\\\.\\pipe\\mirelo-test-backend-" + std::to_string(GetCurrentProcessId());
  std::vector<std::string> arguments = {"--pipe", pipe};
  arguments.insert(arguments.end(), backend_arguments.begin(), backend_arguments.end());
  arguments.push_back("--");
  arguments.push_back(narrow(beside_this_program(L"launcher.exe")));
  for (const std::string& a : launcher_args) arguments.push_back(a == "PIPE" ? pipe : a);
  BackendRun run;
  if (!runner.start(arguments, beside_this_program(L"backend.exe"))) {
    // A failed start is reported through exit, so the callers' check of run.exit prints the
    // reason.
    run.exit.error = runner.error();
    return run;
  }
  run.exit = runner.wait_exit(Duration(60000));
  // Read only after the exit, when the output is whole.
  run.out = output_lines(runner.stdout_text());
  run.err = runner.stderr_text();
  return run;
}

TEST(BackendProgram, RunsAScriptAndPrintsTheConversation) {
  // The space that ends a wait line belongs to the awaited prefix. "send" passes on the rest of
  // its line, which is how a line starting with "wait" can be sent at all. The last line has no LF
  // and must still run.
  const std::wstring script = write_script("script",
                                           "# a comment, then an empty line\r\n"
                                           "\r\n"
                                           "wait SYS theme \r\n"
                                           "AI available a1\n"
                                           "wait GOT a1 \n"
                                           "sleep 1\n"
                                           "send wait is sent as it is\n"
                                           "LOGIN a2\n"
                                           "wait GOT a2 \n"
                                           "QUIT");
  ASSERT_FALSE(script.empty());
  const BackendRun run = run_backend({"--script", narrow(script)}, {"page.html", "PIPE"});
  DeleteFileW(script.c_str());
  ASSERT_TRUE(run.exit) << run.exit.error;
  EXPECT_EQ(run.exit.code, 0u) << run.err;

  // The theme's value depends on the prefix; everything else is fixed.
  std::vector<std::string> out = run.out;
  // out[1] is read and changed below, so a short conversation has to stop the test here.
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[1].rfind("<- SYS theme ", 0), 0u) << out[1];
  out[1] = "<- SYS theme";
  const std::vector<std::string> expected = {
      "<- HELLO tok",
      "<- SYS theme",
      "-> AI available a1",
      R"(<- GOT a1 {"status":"unsupported"})",
      "-> wait is sent as it is",
      "-> LOGIN a2",
      R"(<- GOT a2 {"status":"unsupported"})",
      "-> QUIT",
      "launcher exited with code 0",
  };
  EXPECT_EQ(out, expected) << run.err;
}

TEST(BackendProgram, AWaitThatCannotBeMetEndsTheScriptWithCode1) {
  // Once the launcher has quit the pipe is closed, so the wait fails at once.
  const std::wstring script = write_script("failing", "QUIT\nwait NEVER\nAI available x1\n");
  ASSERT_FALSE(script.empty());
  const BackendRun run = run_backend({"--script", narrow(script)}, {"page.html", "PIPE"});
  DeleteFileW(script.c_str());
  ASSERT_TRUE(run.exit) << run.exit.error;
  // The script's failure decides the code here, although the launcher itself ended with 0.
  EXPECT_EQ(run.exit.code, 1u);
  EXPECT_NE(run.err.find("backend: script line 2: expected a line beginning with \"NEVER\""), std::string::npos)
      << run.err;
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), "launcher exited with code 0");
  // The line after the failed wait must not have been sent.
  for (const std::string& line : run.out) EXPECT_NE(line, "-> AI available x1");
}

TEST(BackendProgram, PassesTheLaunchersExitCodeOn) {
  // Too few arguments: the launcher prints its usage and exits with 1.
  const BackendRun run = run_backend({}, {});
  ASSERT_TRUE(run.exit) << run.exit.error;
  EXPECT_EQ(run.exit.code, 1u);
  EXPECT_NE(run.err.find("usage: "), std::string::npos) << run.err;
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), "launcher exited with code 1");
}

TEST(BackendProgram, TheEndOfStandardInputClosesThePipe) {
  // The runner gives backend.exe an empty standard input.
  const BackendRun run = run_backend({}, {"page.html", "PIPE"});
  ASSERT_TRUE(run.exit) << run.exit.error;
  EXPECT_EQ(run.exit.code, 0u) << run.err;
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), "launcher exited with code 0");
}

TEST(BackendProgram, WrongOptionsPrintItsUsage) {
  BackendPeer runner;
  // Started directly, because run_backend would put a valid --pipe option in front.
  ASSERT_TRUE(runner.start({"--no-such-option", "x", "--", "launcher.exe"}, beside_this_program(L"backend.exe")));
  const ExitResult exited = runner.wait_exit();
  ASSERT_TRUE(exited) << exited.error;
  EXPECT_EQ(exited.code, 2u);
  EXPECT_EQ(runner.stderr_text().rfind("usage: backend.exe ", 0), 0u) << runner.stderr_text();
}

}  // namespace
}  // namespace mirelo::testsupport
