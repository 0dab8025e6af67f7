// Page calls through a real browser: the launcher's main window on the
// browser-backed stand-in, its page calling the backend (which answers every
// CALL at once) one call at a time, and then with a thousand in flight. The
// baselines come from the same run and the same browser: the bare relay echo
// and the browser's own Runtime.evaluate round trip (both over one loopback
// connection to the relay), and the raw pipe's pipelined throughput. Prints
// figures and ratios; not a test.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/peer/backend_peer.h"
#include "testsupport/peer/browser_relay.h"
#include "testsupport/peer/webview2_standin.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/unicode_win.h"

using namespace mirelo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRoundTrips = 300;
constexpr int kInFlight = 1000;

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double p90(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() * 9 / 10];
}

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

// A blocking line client of the relay: one JSON message per line.
class RelayClient {
 public:
  explicit RelayClient(int port) {
    s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = s_ != INVALID_SOCKET && connect(s_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    BOOL no_delay = TRUE;
    setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
  }
  ~RelayClient() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  bool ok() const { return ok_; }

  // Sends a command and returns its reply line ("" when the link failed).
  std::string call(const std::string& method, const std::string& params, const std::string& session = {}) {
    const std::string id = std::to_string(++next_id_);
    std::string text = "{\"id\":" + id + ",\"method\":\"" + method + "\",\"params\":" + params;
    if (!session.empty()) text += ",\"sessionId\":\"" + session + "\"";
    text += "}\n";
    if (send(s_, text.data(), static_cast<int>(text.size()), 0) != static_cast<int>(text.size())) return {};
    const std::string marker = "{\"id\":" + id + ",";
    for (;;) {
      std::string line = read_line();
      if (line.empty() || line.rfind(marker, 0) == 0) return line;
    }
  }

  // The text of a string field in a reply (no escapes in ids).
  static std::string field(const std::string& line, const std::string& name) {
    const std::string marker = "\"" + name + "\":\"";
    const size_t at = line.find(marker);
    if (at == std::string::npos) return {};
    const size_t start = at + marker.size();
    return line.substr(start, line.find('"', start) - start);
  }

 private:
  std::string read_line() {
    for (;;) {
      const size_t lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string line = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        return line;
      }
      char buffer[65536];
      const int got = recv(s_, buffer, sizeof buffer, 0);
      if (got <= 0) return {};
      pending_.append(buffer, static_cast<size_t>(got));
    }
  }

  SOCKET s_ = INVALID_SOCKET;
  bool ok_ = false;
  long long next_id_ = 0;
  std::string pending_;
};

// The page measures its own calls and hands the figures back in a last call.
const char kPage[] = R"(<!doctype html><meta charset="utf-8"><script>
window.runBench = async (roundTrips, inFlight) => {
  const times = [];
  for (let i = 0; i < roundTrips; i++) {
    const start = performance.now();
    await mirelo.api.call('bench.one', {i});
    times.push(performance.now() - start);
  }
  const burstStart = performance.now();
  const calls = [];
  for (let i = 0; i < inFlight; i++) calls.push(mirelo.api.call('bench.many', {i}));
  await Promise.all(calls);
  const burst = performance.now() - burstStart;
  mirelo.api.call('bench.result', {times: times.join(' '), burst});
};
</script>)";

std::vector<double> numbers_after(const std::string& text, const std::string& marker) {
  std::vector<double> out;
  const size_t at = text.find(marker);
  if (at == std::string::npos) return out;
  const char* p = text.c_str() + at + marker.size();
  for (char* end = nullptr;; p = end) {
    const double value = std::strtod(p, &end);
    if (end == p) break;
    out.push_back(value);
  }
  return out;
}

}  // namespace

int main() {
  if (!testsupport::BrowserRelay::browser_installed()) {
    std::fprintf(stderr, "bench: chromium is not installed (scripts/setup.sh installs it)\n");
    return 1;
  }
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  testsupport::BrowserRelay relay;
  if (!relay.ready()) {
    std::fprintf(stderr, "bench: relay: %s\n", relay.error().c_str());
    return 1;
  }

  // Baselines over one connection to the relay: its bare echo, then the
  // browser's own evaluation in a page of its own.
  RelayClient client(relay.port());
  if (!client.ok()) return 1;
  std::vector<double> echo_times, evaluate_times;
  for (int i = 0; i < kRoundTrips; ++i) {
    const auto start = Clock::now();
    if (client.call("Relay.echo", "{\"n\":" + std::to_string(i) + "}").empty()) return 1;
    echo_times.push_back(millis_since(start));
  }
  const std::string context = RelayClient::field(client.call("Target.createBrowserContext", "{}"), "browserContextId");
  const std::string target = RelayClient::field(
      client.call("Target.createTarget", "{\"url\":\"about:blank\",\"browserContextId\":\"" + context + "\"}"),
      "targetId");
  const std::string session = RelayClient::field(
      client.call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}"), "sessionId");
  if (session.empty()) {
    std::fprintf(stderr, "bench: no page of our own in the browser\n");
    return 1;
  }
  for (int i = 0; i < kRoundTrips; ++i) {
    const auto start = Clock::now();
    if (client
            .call("Runtime.evaluate", "{\"expression\":\"" + std::to_string(i) + "+1\",\"returnByValue\":true}",
                  session)
            .empty())
      return 1;
    evaluate_times.push_back(millis_since(start));
  }
  client.call("Target.closeTarget", "{\"targetId\":\"" + target + "\"}");

  // Baseline for throughput: a thousand lines pipelined through the raw pipe.
  testsupport::BackendPeer echo;
  if (!echo.launch({"{pipe}"}, testsupport::beside_this_program(L"pipe_echo.exe"))) return 1;
  std::string lines;
  for (int i = 0; i < kInFlight; ++i) lines += "ping " + std::to_string(i) + "\n";
  const auto pipe_start = Clock::now();
  if (!echo.send_raw(lines)) return 1;
  // The echo keeps the order: the last line back means all are back.
  if (!echo.expect_line("ping " + std::to_string(kInFlight - 1))) return 1;
  const double pipe_ms = millis_since(pipe_start);
  echo.close_pipe();

  // The launcher with its page in the browser; every call is answered at once.
  standin_test::ScratchFolder folder;
  const std::wstring program = standin_test::copy_program(folder.path(), L"launcher.exe");
  const std::wstring page = folder.path() + L"bench.html";
  if (program.empty() || !standin_test::install_standin_loader(folder.path()) ||
      !standin::write_whole_file(page, kPage))
    return 1;
  testsupport::BackendPeer peer;
  testsupport::AutoAnswers answers;
  answers.call_result = "{}";
  peer.set_answers(answers);
  peer.set_env("MIRELO_STANDIN_CDP_PORT", relay.port_text());
  if (!peer.launch({narrow(page), "{pipe}"}, program) ||
      !peer.expect_line_if([](const std::string& l) { return l.find("client.hello") != std::string::npos; },
                           "client.hello", testsupport::Duration(60000))) {
    std::fprintf(stderr, "bench: the launcher's page did not start: %s\n", peer.error().c_str());
    return 1;
  }
  peer.send("EVAL runBench(" + std::to_string(kRoundTrips) + ", " + std::to_string(kInFlight) + ")");
  const auto result =
      peer.expect_line_if([](const std::string& l) { return l.find("bench.result") != std::string::npos; },
                          "bench.result", testsupport::Duration(120000));
  peer.send("QUIT");
  (void)peer.wait_exit();
  if (!result) {
    std::fprintf(stderr, "bench: %s\n", result.error.substr(0, 2000).c_str());
    return 1;
  }
  const std::vector<double> call_times = numbers_after(result.line, R"(\"times\":\")");
  const std::vector<double> burst = numbers_after(result.line, R"(\"burst\":)");
  if (call_times.size() != static_cast<size_t>(kRoundTrips) || burst.empty()) {
    std::fprintf(stderr, "bench: unreadable figures: %s\n", result.line.substr(0, 400).c_str());
    return 1;
  }

  const double echo_ms = median(echo_times), evaluate_ms = median(evaluate_times), call_ms = median(call_times);
  std::printf("bare relay echo round trip:        median %7.3f ms, p90 %7.3f ms over %d\n", echo_ms, p90(echo_times),
              kRoundTrips);
  std::printf("browser Runtime.evaluate round trip: median %7.3f ms, p90 %7.3f ms (%.1fx the echo)\n", evaluate_ms,
              p90(evaluate_times), ratio(evaluate_ms, echo_ms));
  std::printf("page call round trip (real page):  median %7.3f ms, p90 %7.3f ms (%.1fx the evaluate, %.1fx the echo)\n",
              call_ms, p90(call_times), ratio(call_ms, evaluate_ms), ratio(call_ms, echo_ms));
  const double calls_per_s = kInFlight / (burst[0] / 1000), lines_per_s = kInFlight / (pipe_ms / 1000);
  std::printf("page calls with %d in flight:    %8.0f calls/s\n", kInFlight, calls_per_s);
  std::printf("raw pipe, %d lines pipelined:     %8.0f lines/s (page calls reach %.3fx of it)\n", kInFlight,
              lines_per_s, ratio(calls_per_s, lines_per_s));
  return 0;
}
