// The stand-in backend: serves a pipe, starts a program (the launcher) with
// the pipe path among its arguments, sends it lines from a script or from
// standard input, answers its calls and questions, and prints the whole
// conversation: "<- line" for what arrives, "-> line" for what it sends.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"
#include "wire/unicode_win.h"

namespace {

using mirelo::narrow;
using mirelo::testsupport::AutoAnswers;
using mirelo::testsupport::BackendPeer;
using mirelo::testsupport::Duration;
using mirelo::testsupport::Traffic;

// Bounds each wait, waitfor and wait-standin line on its own; when the 20 s pass without a match,
// the script fails.
constexpr Duration kWaitDeadline{20000};
// Used twice at the end, first to let the program finish and then, with the pipe closed, before it
// is killed. A stuck program can therefore take 40 s.
constexpr Duration kExitDeadline{20000};

const char kUsage[] =
    "usage: backend.exe [--script FILE] [--answer-call JSON] [--answer-navq X] [--answer-popupq X]\n"
    "                   [--answer-quitq X] [--pipe NAME] [--standin-reports] -- <program> <args...>\n"
    "  Every \"{pipe}\" in an argument becomes the pipe path, e.g.\n"
    "    backend.exe -- launcher.exe page.html {pipe} Title\n"
    "  Lines come from FILE, or from standard input. In them:\n"
    "    wait <prefix>   waits for a received line beginning with prefix\n"
    "    waitfor <text>  waits for a received line holding text\n"
    "    standin <line>  sends a control line to the stand-in runtime (with --standin-reports;\n"
    "                    %NAME% is the environment variable's value)\n"
    "    wait-standin <keyword>  waits for the stand-in's report with that keyword\n"
    "    sleep <ms>      pauses\n"
    "    close           closes the pipe\n"
    "    send <line>     sends the line as it is (for lines that look like the above)\n"
    "    # ...           a comment; empty lines are skipped\n"
    "    anything else   is sent as one line\n"
    "  An answer \"-\" turns that automatic answer off. Defaults: CALL -> RET id 0 null,\n"
    "  NAVQ -> allow, POPUPQ and QUITQ unanswered.\n";

// Messages about the run itself go to standard error, so that standard output keeps to the
// conversation and the closing summary.
void say(const char* text) {
  std::fprintf(stderr, "backend: %s\n", text);
  std::fflush(stderr);
}

// Called from the peer's reader threads as well as from the main thread. The peer holds its
// observer lock around the call, so two entries never mix, and a call to send() from here would
// lock up on that same lock.
void print_traffic(Traffic kind, std::string_view text) {
  switch (kind) {
    case Traffic::received:
      // A string_view has no terminating NUL, so the length goes along as the precision, which
      // printf takes as an int.
      std::printf("<- %.*s\n", static_cast<int>(text.size()), text.data());
      break;
    case Traffic::sent:
      std::printf("-> %.*s\n", static_cast<int>(text.size()), text.data());
      break;
    case Traffic::extra_client:
      std::printf("<+ %.*s\n", static_cast<int>(text.size()), text.data());
      break;
    case Traffic::child_stdout:
      // The program's output comes in chunks that may start or end inside a line, so it is passed
      // on raw, without a prefix.
      std::fwrite(text.data(), 1, text.size(), stdout);
      break;
    case Traffic::child_stderr:
      // The launcher's diagnostics go where ours go, in the order they come.
      std::fflush(stdout);
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
      return;
  }
  std::fflush(stdout);
}

struct Options {
  std::wstring script;
  std::string pipe;
  AutoAnswers answers;
  std::wstring program;
  std::vector<std::string> arguments;
  bool standin_reports = false;
};

// An empty optional switches the answer off; an empty value is still an answer.
std::optional<std::string> answer_option(const std::wstring& value) {
  if (value == L"-") return std::nullopt;
  return narrow(value);
}

// Reads flags up to "--", then the program and its arguments. All flags but --standin-reports take
// the next argument as their value, so "--pipe --" makes "--" the pipe name and does not end the
// flags.
bool parse_options(int argc, wchar_t** argv, Options& options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::wstring flag = argv[i];
    if (flag == L"--") {
      ++i;
      break;
    }
    if (flag == L"--standin-reports") {
      options.standin_reports = true;
      continue;
    }
    // The last argument cannot be a flag that needs a value.
    if (i + 1 >= argc) return false;
    const std::wstring value = argv[++i];
    if (flag == L"--script") {
      options.script = value;
    } else if (flag == L"--pipe") {
      options.pipe = narrow(value);
    } else if (flag == L"--answer-call") {
      options.answers.call_result = answer_option(value);
    } else if (flag == L"--answer-navq") {
      options.answers.navq = answer_option(value);
    } else if (flag == L"--answer-popupq") {
      options.answers.popupq = answer_option(value);
    } else if (flag == L"--answer-quitq") {
      options.answers.quitq = answer_option(value);
    } else {
      return false;
    }
  }
  // Nothing is left for the program: "--" was missing or was the last argument.
  if (i >= argc) return false;
  options.program = argv[i++];
  // A bare file name is looked for beside this program, where the build puts both.
  if (options.program.find_first_of(L"\\/") == std::wstring::npos &&
      GetFileAttributesW(options.program.c_str()) == INVALID_FILE_ATTRIBUTES)
    options.program = mirelo::testsupport::beside_this_program(options.program.c_str());
  // "{pipe}" is still in place here; BackendPeer::start puts the path in, since only the peer
  // knows a name it made up itself.
  for (; i < argc; ++i) options.arguments.push_back(narrow(argv[i]));
  return true;
}

// Reads one line (without its LF, and without a CR before it) from `file`.
bool read_line(FILE* file, std::string& line) {
  line.clear();
  // An int, because EOF must stay distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // A last line without an LF still counts; only an end of file with nothing before it ends the
  // reading.
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Starting rfind at 0 tests just the front of the text instead of searching all of it.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Returns false in every case, so that callers can write "succeeded || script_failed(...)".
bool script_failed(int number, const std::string& why) {
  const std::string text = "script line " + std::to_string(number) + ": " + why;
  say(text.c_str());
  return false;
}

// %NAME% becomes the variable's value, escaped as a control line's value
// (a Windows path keeps its backslashes); an unknown name stays as it is.
std::string expand_environment(const std::string& text) {
  // With X set to 1, "a%X%b" gives "a", then the value, and goes on at "b", so the result is
  // "a1b". An unpaired % is copied with all that follows it.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // Without an opening %, close becomes npos as well, so one test covers both missing signs.
    const size_t open = text.find('%', i), close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    const std::string name = text.substr(open + 1, close - open - 1);
    const std::wstring wide = mirelo::widen(name);
    // With no buffer the call returns the size including the NUL, and 0 for an unknown name. A
    // variable that is set but empty gives 1 and is replaced by nothing.
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (name.empty() || n == 0) {
      out += text.substr(open, close - open + 1);
    } else {
      std::wstring value(n, L'\0');
      // The second call returns the length without the NUL, so the resize drops it.
      value.resize(GetEnvironmentVariableW(wide.c_str(), value.data(), n));
      out += mirelo::standin::escape_value(narrow(value));
    }
    // Goes on behind the closing %, so a % inside an inserted value is not expanded again.
    i = close + 1;
  }
  return out;
}

// Carries out one script line; false when the script cannot go on.
bool run_line(BackendPeer& peer, mirelo::standin_test::StandinControl* standin, const std::string& line, int number) {
  if (line.empty() || line[0] == '#') return true;
  // The space belongs to the command: a bare "wait" matches nothing here and is sent to the
  // program as a line.
  if (starts_with(line, "wait ")) {
    // The line found is used up, so two equal waits need two such lines. A line that came before
    // the wait counts too.
    const auto got = peer.expect_line(line.substr(5), kWaitDeadline);
    return got.ok || script_failed(number, got.error);
  }
  if (starts_with(line, "waitfor ")) {
    const std::string text = line.substr(8);
    const auto got = peer.expect_line_if([&](const std::string& l) { return l.find(text) != std::string::npos; },
                                         "a line holding " + text, kWaitDeadline);
    return got.ok || script_failed(number, got.error);
  }
  if (starts_with(line, "standin ") || starts_with(line, "wait-standin ")) {
    if (!standin) return script_failed(number, "the stand-in's reports are off (--standin-reports)");
    // The first letter tells the two commands apart; 13 and 8 are the lengths of "wait-standin "
    // and "standin ".
    if (line[0] == 'w') {
      const std::string keyword = line.substr(13);
      return standin->wait_for(keyword, {}, kWaitDeadline).has_value() ||
             script_failed(number, "no stand-in report " + keyword);
    }
    return standin->send(mirelo::standin::parse_line(expand_environment(line.substr(8)))) ||
           script_failed(number, "no stand-in took the control line");
  }
  if (starts_with(line, "sleep ")) {
    // Text that is not a number counts as 0.
    Sleep(static_cast<DWORD>(std::strtoul(line.c_str() + 6, nullptr, 10)));
    return true;
  }
  // Later lines to send fail the script, while waits can still find lines received before the
  // close.
  if (line == "close") {
    peer.close_pipe();
    return true;
  }
  // Only one "send " is removed, so "send send x" sends "send x".
  const std::string text = starts_with(line, "send ") ? line.substr(5) : line;
  return peer.send(text) || script_failed(number, "the pipe is closed");
}

}  // namespace

// Exit code 2 means that the options, the script file or the pipe failed before the launch. After
// that the program's own code is passed on, with 1 for a program that had to be killed or a failed
// script whose program returned 0.
int wmain(int argc, wchar_t** argv) {
  // The conversation and the launcher's diagnostics pass through unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
  // Text mode would write each LF as CR LF.
  _setmode(_fileno(stderr), _O_BINARY);
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  FILE* input = stdin;
  if (!options.script.empty()) {
    // In text mode a Ctrl+Z byte would end the script early; read_line removes the CRs itself.
    input = _wfopen(options.script.c_str(), L"rb");
    if (input == nullptr) {
      const std::string text = "cannot open the script " + narrow(options.script);
      say(text.c_str());
      return 2;
    }
  }

  // The pipe has to exist before the program starts, because the program connects to it by name.
  BackendPeer peer(options.pipe);
  if (!peer.ready()) {
    say(peer.error().c_str());
    return 2;
  }
  // Answers and observer are set before the launch, since the reader threads use them from the
  // first byte on.
  peer.set_answers(options.answers);
  peer.set_observer(print_traffic);
  // The stand-in WebView2 runtime reports what the launcher asked of it.
  std::optional<mirelo::standin_test::StandinControl> standin;
  if (options.standin_reports) {
    standin.emplace();
    const std::wstring name = standin->environment_value();
    // Has to come before launch, which builds the child's environment from what is set by then.
    peer.set_env("MIRELO_STANDIN_CONTROL", narrow(name));
  }
  if (!peer.launch(options.arguments, options.program)) {
    say(peer.error().c_str());
    // A zero deadline only asks whether the program has ended already. One that is still running
    // without having connected is killed here, and the result is 1.
    auto exited = peer.wait_exit(Duration(0));
    if (exited) std::printf("launcher exited with code %lu\n", exited.code);
    return exited ? static_cast<int>(exited.code) : 1;
  }

  bool script_ok = true;
  std::string line;
  // Comments and empty lines are counted too, so the number in a message fits the script file.
  for (int number = 1; read_line(input, line); ++number) {
    if (!run_line(peer, standin ? &*standin : nullptr, line, number)) {
      script_ok = false;
      break;
    }
  }
  if (input != stdin) std::fclose(input);

  // At the end of standard input the session is over, as when a backend
  // exits; a script that ends (or fails) first lets the program finish.
  if (input == stdin || !script_ok) peer.close_pipe();
  // This wait leaves the program alive, so that closing the pipe can still end it in the normal
  // way; wait_exit below kills it.
  if (peer.still_running_after(kExitDeadline)) {
    say("the program is still running after the script; closing the pipe");
    peer.close_pipe();
  }
  const auto exited = peer.wait_exit(kExitDeadline);
  if (!exited) {
    say(exited.error.c_str());
    return 1;
  }
  if (standin) {
    // Long values (whole scripts) are cut: the tour shows what was asked, not every byte.
    for (const auto& report : standin->reports()) {
      std::string text = report.text();
      // 157 characters and the three dots make 160.
      if (text.size() > 160) text = text.substr(0, 157) + "...";
      std::printf("stand-in: %s\n", text.c_str());
    }
  }
  std::printf("launcher exited with code %lu\n", exited.code);
  std::fflush(stdout);
  // A failed script must not look like success, so a program code of 0 becomes 1.
  if (!script_ok) return exited.code != 0 ? static_cast<int>(exited.code) : 1;
  return static_cast<int>(exited.code);
}
