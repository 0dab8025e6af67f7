// Round trips through the launcher against a raw pipe echo, in one run.
//
// The launcher's figure is a line that its reader thread answers itself
// ("AI available id" -> "GOT id ..."): read, frame, match, write. The
// baseline is pipe_echo.exe, a client that only writes each line back, on
// the same kind of pipe, through the same fixture. The ratio is what the
// launcher's reading and dispatching add to the cost of the pipe itself.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"

using mirelo::testsupport::BackendPeer;
using mirelo::testsupport::beside_this_program;

namespace {

constexpr int kWarmUp = 100;
constexpr int kRoundTrips = 2000;
constexpr int kPipelined = 5000;

double now_us() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * 1e6 / frequency;
}

struct Figures {
  double median_us = 0, p90_us = 0, p99_us = 0, lines_per_s = 0;
  bool ok = false;
};

// `request(i)` is the line to send, `reply(i)` the prefix of its answer.
template <typename Request, typename Reply>
Figures measure(BackendPeer& peer, Request request, Reply reply) {
  Figures f;
  for (int i = 0; i < kWarmUp; ++i) {
    if (!peer.send(request(i)) || !peer.expect_line(reply(i))) return f;
  }
  std::vector<double> samples;
  samples.reserve(kRoundTrips);
  for (int i = kWarmUp; i < kWarmUp + kRoundTrips; ++i) {
    const double start = now_us();
    if (!peer.send(request(i))) return f;
    const auto got = peer.expect_line(reply(i));
    if (!got) {
      std::fprintf(stderr, "%s\n", got.error.c_str());
      return f;
    }
    samples.push_back(now_us() - start);
  }
  std::sort(samples.begin(), samples.end());
  f.median_us = samples[samples.size() / 2];
  f.p90_us = samples[samples.size() * 9 / 10];
  f.p99_us = samples[samples.size() * 99 / 100];

  // Pipelined: everything sent at once, then the last answer awaited.
  const int first = kWarmUp + kRoundTrips;
  std::string batch;
  for (int i = first; i < first + kPipelined; ++i) batch += request(i) + "\n";
  const double start = now_us();
  if (!peer.send_raw(batch)) return f;
  for (int i = first; i < first + kPipelined; ++i)
    if (!peer.expect_line(reply(i))) return f;
  f.lines_per_s = kPipelined / ((now_us() - start) / 1e6);
  f.ok = true;
  return f;
}

void print(const char* name, const Figures& f) {
  std::printf("%-22s median %8.1f us   p90 %8.1f us   p99 %8.1f us   pipelined %9.0f lines/s\n", name, f.median_us,
              f.p90_us, f.p99_us, f.lines_per_s);
}

}  // namespace

int main() {
  BackendPeer launcher;
  launcher.set_env("MIRELO_NO_MAIN_WINDOW", "1");
  launcher.remove_env("MIRELO_PIPE_TOKEN");
  launcher.remove_env("MIRELO_LAUNCHER_DEBUG");
  if (!launcher.launch({"bench.html", "{pipe}"}) || !launcher.expect_line("SYS theme ")) {
    std::fprintf(stderr, "roundtrip_bench: the launcher did not start: %s\n", launcher.error().c_str());
    return 1;
  }
  const Figures through_launcher = measure(
      launcher, [](int i) { return "AI available b" + std::to_string(i); },
      [](int i) { return "GOT b" + std::to_string(i) + " "; });
  launcher.send("QUIT");
  (void)launcher.wait_exit();

  BackendPeer echo;
  if (!echo.launch({"{pipe}"}, beside_this_program(L"pipe_echo.exe"))) {
    std::fprintf(stderr, "roundtrip_bench: pipe_echo did not start: %s\n", echo.error().c_str());
    return 1;
  }
  const Figures through_echo = measure(
      echo, [](int i) { return "ping " + std::to_string(i); }, [](int i) { return "ping " + std::to_string(i); });
  echo.close_pipe();
  (void)echo.wait_exit();

  if (!through_launcher.ok || !through_echo.ok) {
    std::fprintf(stderr, "roundtrip_bench: a run did not complete (launcher %d, echo %d)\n", through_launcher.ok,
                 through_echo.ok);
    return 1;
  }
  std::printf("%d round trips after %d warm-up, then %d pipelined lines\n", kRoundTrips, kWarmUp, kPipelined);
  print("launcher reader reply", through_launcher);
  print("raw pipe echo", through_echo);
  std::printf("ratio launcher/echo: median %.2f, pipelined throughput %.2f\n",
              through_launcher.median_us / through_echo.median_us,
              through_launcher.lines_per_s / through_echo.lines_per_s);
  return 0;
}
