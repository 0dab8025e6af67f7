// Lines per second through the reader's framing and command parsing, for a mix
// of commands like a busy backend sends, fed in 4096-byte reads. Baselines from
// the same run: counting line feeds with memchr over the same bytes, and the
// framing alone.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "wire/commands.h"

namespace {

using Clock = std::chrono::steady_clock;

// Appends the whole mix again and again until the text reaches target_bytes. The size is checked
// only between passes, so the stream ends on a full mix and overshoots by less than one. lines
// starts from zero here and counts one per line feed.
std::string build_stream(std::size_t target_bytes, std::size_t& lines) {
  const std::vector<std::string> mix = {
      "RET 1a2b 0 {\"ok\":true,\"value\":[1,2,3],\"name\":\"settings\"}",
      "EVAL window.__emit(\"tick\",{\"n\":42})",
      "EVAL@side document.title = \"x\"",
      "TITLE Mirelo \xE2\x80\x94 Documents",
      "SIZE@w 800 600",
      "WINOP@w show",
      "GET g17 win:main",
      "GET g18 screens",
      "CLIPWRITE hello\\tworld\t<b>hello</b>\t\t\tC:\\\\Users\\\\me\\\\a.txt",
      "NOTIFY n3\tBuild finished\tAll 12 tasks passed\t\t1\t",
      "MENUBEGIN",
      "MENU File",
      "ITEM open\tOpen\u2026\tCtrl+O",
      "ITEM save\tSave\tCtrl+S\tc",
      "SUB recent\tRecent",
      "ITEM r1\tnotes.md",
      "SUBEND",
      "SEP",
      "ROLEITEM quit",
      "MENUEND",
      "MENUUPD save\tSave\t1\t1",
      "SHELL s4 open\thttps://example.com/",
      "FIND f2 needle\t1\t0",
      "NAVR q9 allow",
      "PROGRESS 0.42",
      "WINOPEN w2\tpage.html\tSecond\t640x480\t1\t\t0\t\t0\t\t100\t120\t1\t\tmain\t\t1",
      "UNKNOWN command that matches nothing",
  };
  std::string s;
  lines = 0;
  while (s.size() < target_bytes) {
    for (const auto& l : mix) {
      s += l;
      s += '\n';
      ++lines;
    }
  }
  return s;
}

// Keeps the shortest of the runs, since interruptions by other work only ever add time. The
// starting value of 1e30 is above any real run, so the first run replaces it.
template <class Fn>
double best_seconds(int runs, Fn&& fn) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    fn();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// A write to a volatile must really happen, so the compiler cannot drop the loops whose counts end
// up here.
volatile std::size_t g_sink;

}  // namespace

int main() {
  std::size_t lines = 0;
  // 32u << 20 is 33,554,432 bytes, or 32 MiB. bytes only points into stream, which therefore has
  // to stay alive and unchanged through all three measurements.
  const std::string stream = build_stream(32u << 20, lines);
  const std::string_view bytes(stream);
  constexpr std::size_t kRead = 4096;
  constexpr int kRuns = 5;

  double memchr_s = best_seconds(kRuns, [&] {
    std::size_t n = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++n;
      // Steps past the line feed just found. The stream ends in one, so the last step lands on
      // end, the next search covers zero bytes and the loop stops.
      p = static_cast<const char*>(lf) + 1;
    }
    g_sink = n;
  });

  double framing_s = best_seconds(kRuns, [&] {
    // A new framer for each run, so that no run starts with bytes left from the one before.
    mirelo::LineFramer framer;
    std::size_t n = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kRead) {
      // substr shortens the last read to what remains. The reads ignore line ends, so a line may
      // be split over two of them and comes out only after the second append.
      framer.append(bytes.substr(at, kRead));
      std::string_view line;
      while (framer.next_line(line)) n += line.size() + 1;
    }
    g_sink = n;
  });

  std::size_t commands = 0;
  double parsing_s = best_seconds(kRuns, [&] {
    mirelo::ReaderState state;
    std::size_t n = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kRead) {
      state.receive.append(bytes.substr(at, kRead));
      std::string_view line;
      while (state.receive.next_line(line)) {
        if (mirelo::parse_line(state, line)) ++n;
      }
    }
    // Overwritten by each run, not added up: the printed number of commands is that of one pass
    // over the stream.
    commands = n;
    g_sink = n;
  });

  const double mb = static_cast<double>(bytes.size()) / (1 << 20);
  std::printf("command_parse_bench: %zu lines, %.1f MiB, %zu-byte reads, best of %d runs\n", lines, mb, kRead, kRuns);
  std::printf("  memchr line count     %10.0f lines/s  %8.1f MiB/s\n", lines / memchr_s, mb / memchr_s);
  std::printf("  framing only          %10.0f lines/s  %8.1f MiB/s\n", lines / framing_s, mb / framing_s);
  std::printf("  framing + parse_line  %10.0f lines/s  %8.1f MiB/s  (%zu commands)\n", lines / parsing_s,
              mb / parsing_s, commands);
  // The ratios divide times, not rates: 0.40 s against 0.10 s prints 4.00x slower.
  std::printf("  ratio framing / memchr          %.2fx slower\n", framing_s / memchr_s);
  std::printf("  ratio framing+parse / framing   %.2fx slower\n", parsing_s / framing_s);
  std::printf("  ratio framing+parse / memchr    %.2fx slower\n", parsing_s / memchr_s);
  return 0;
}
