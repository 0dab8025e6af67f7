// Page-call round trip through the real launcher and the stand-in runtime: a
// page message raised in the stand-in becomes a CALL line, the backend answers
// at once with RET, and the launcher's onReply script reaches the stand-in.
// The baseline, measured in the same run, is a raw pipe echo. Prints figures.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/webview2_standin.h"

using namespace mirelo;
using Clock = std::chrono::steady_clock;

namespace {

// The numbers also serve as call ids: the single calls use 0 to 199 and the burst 200 to 1199, so
// a reply from the first part cannot pass for one of the second.
constexpr int kRoundTrips = 200;
constexpr int kInFlight = 1000;

// Sorts its own copy, so the caller's samples keep their order. With 200 samples it takes index
// 100, the upper of the two middle values.
double median_us(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The id is eight hex digits, so call 200 carries "000000c8". params holds one string that is
// itself JSON, which is why its inner quotes are escaped.
std::string call_message(int i) {
  char id[32];
  std::snprintf(id, sizeof id, "%08x", i);
  return std::string(R"({"id":")") + id + R"(","method":"__invoke","params":["{\"method\":\"bench\"}"]})";
}

// Looks for the id together with its quotes, in the same format call_message writes. Other scripts
// the launcher runs are passed over, because they lack the id.
bool replied(const standin::Line& l, int i) {
  char id[32];
  std::snprintf(id, sizeof id, "\"%08x\"", i);
  return l.keyword == "execute-script" && l.get("text").find(id) != std::string::npos;
}

}  // namespace

int main() {
  // Baseline: a client that echoes every line.
  testsupport::BackendPeer echo;
  if (!echo.launch({"{pipe}"}, testsupport::beside_this_program(L"pipe_echo.exe"))) {
    std::fprintf(stderr, "bench: echo: %s\n", echo.error().c_str());
    return 1;
  }
  std::vector<double> echo_times;
  for (int i = 0; i < kRoundTrips; ++i) {
    // The next ping waits for the echo of this one, so each sample covers one full trip with
    // nothing else queued.
    const auto start = Clock::now();
    echo.send("ping " + std::to_string(i));
    if (!echo.expect_line("ping " + std::to_string(i))) return 1;
    echo_times.push_back(micros_since(start));
  }
  echo.close_pipe();

  standin_test::ScratchFolder folder;
  standin_test::StandinControl control;
  const std::wstring program = standin_test::copy_program(folder.path(), L"launcher.exe");
  if (program.empty() || !standin_test::install_standin_loader(folder.path()) || !control.ready()) return 1;
  testsupport::BackendPeer peer;
  testsupport::AutoAnswers answers;
  answers.call_result = "{}";
  // Set before the launch, so the answers are in place when the first CALL arrives.
  peer.set_answers(answers);
  const std::wstring control_name = control.environment_value();
  peer.set_env("MIRELO_STANDIN_CONTROL", std::string(control_name.begin(), control_name.end()));
  // The clock for the calls starts only after the launcher has navigated, which keeps start-up out
  // of the samples.
  if (!peer.launch({"https://bench.example/", "{pipe}"}, program) || !control.wait_for("navigate")) {
    std::fprintf(stderr, "bench: launcher did not start: %s\n", peer.error().c_str());
    return 1;
  }

  std::vector<double> call_times;
  for (int i = 0; i < kRoundTrips; ++i) {
    const auto start = Clock::now();
    control.send(standin::Line{"message", {{"string", call_message(i)}}});
    if (!control.wait_for_if([i](const standin::Line& l) { return replied(l, i); })) return 1;
    call_times.push_back(micros_since(start));
  }

  const auto burst_start = Clock::now();
  // Sends without waiting for any reply, so the calls overlap.
  for (int i = 0; i < kInFlight; ++i) control.send(standin::Line{"message", {{"string", call_message(kRoundTrips + i)}}});
  const int last = kRoundTrips + kInFlight - 1;
  // Waits for the reply to call 1199 alone. That stands for the whole burst as long as replies
  // come back in the order of the calls.
  if (!control.wait_for_if([last](const standin::Line& l) { return replied(l, last); })) return 1;
  const double burst_seconds = micros_since(burst_start) / 1e6;

  peer.send("QUIT");
  (void)peer.wait_exit();

  const double echo_median = median_us(echo_times), call_median = median_us(call_times);
  std::printf("raw pipe echo round trip:   median %8.1f us over %d\n", echo_median, kRoundTrips);
  std::printf("page call round trip:       median %8.1f us over %d (%.1fx the echo)\n", call_median, kRoundTrips,
              echo_median > 0 ? call_median / echo_median : 0.0);
  // A burst of 0.05 s gives 1000 / 0.05 = 20000 calls/s.
  std::printf("page calls with %d in flight: %.0f calls/s\n", kInFlight, kInFlight / burst_seconds);
  return 0;
}
