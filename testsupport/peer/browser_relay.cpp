#include "testsupport/peer/browser_relay.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/webview2/wine_paths.h"
#include "wire/unicode_win.h"

namespace mirelo::testsupport {
namespace {

constexpr wchar_t kPython[] = L"Z:\\usr\\bin\\python3";
constexpr wchar_t kChromium[] = L"Z:\\usr\\bin\\chromium";
// A browser starts in about a second, much more under load.
constexpr ULONGLONG kStartDeadlineMs = 90000;
constexpr ULONGLONG kStopDeadlineMs = 20000;
// Waiting our turn: the other relay's test has to finish first.
constexpr DWORD kTurnDeadlineMs = 240000;

bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Wine runs a Linux program given by its Windows path as a native process,
// but gives back no handle that can be waited on: what it does is seen only
// through the files and sockets it makes.
bool start_linux_program(const std::wstring& command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring line = command_line;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  return true;
}

std::wstring quoted(const std::string& text) { return L"\"" + widen(text) + L"\""; }

}  // namespace

bool BrowserRelay::browser_installed() { return file_exists(kChromium) && file_exists(kPython); }

BrowserRelay::BrowserRelay() {
  turn_ = CreateMutexW(nullptr, FALSE, L"Local\\mirelo-browser-relay");
  if (turn_) {
    const DWORD got = WaitForSingleObject(turn_, kTurnDeadlineMs);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
      CloseHandle(turn_);
      turn_ = nullptr;
      error_ = "another browser relay did not end in time";
      return;
    }
  }
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  folder_ = std::wstring(temp) + L"mirelo-relay-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
  CreateDirectoryW(folder_.c_str(), nullptr);
  port_file_ = folder_ + L"\\cdp-port";
  const std::string linux_port_file = standin::wine_unix_path(port_file_);
  // The source tree's own path, as Linux names it.
  const std::string relay = std::string(MIRELO_SOURCE_DIR) + "/testsupport/cdp/relay.py";
  if (linux_port_file.empty() || relay.empty()) {
    error_ = "no Wine path mapping (not running under Wine?)";
    return;
  }
  if (!start_linux_program(std::wstring(kPython) + L" " + quoted(relay) + L" --port-file " + quoted(linux_port_file))) {
    error_ = "cannot start " + narrow(kPython) + " (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  const ULONGLONG deadline = GetTickCount64() + kStartDeadlineMs;
  int port = 0;
  while (GetTickCount64() < deadline) {
    if (FILE* f = _wfopen(port_file_.c_str(), L"r")) {
      const int read = std::fscanf(f, "%d %ld", &port, &relay_pid_);
      std::fclose(f);
      if (read == 2 && port > 0) break;
      port = 0;
    }
    Sleep(50);  // a Linux process's file: nothing to wait on but the file itself
  }
  if (port == 0) {
    error_ = "the relay wrote no port within " + std::to_string(kStartDeadlineMs / 1000) + " s";
    return;
  }
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  // Not inherited: a launcher started later would keep the relay alive.
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const char hold[] = "{\"id\":1,\"method\":\"Relay.hold\"}\n";
  char answer[256];
  if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      send(s, hold, sizeof hold - 1, 0) != static_cast<int>(sizeof hold - 1) ||
      recv(s, answer, sizeof answer, 0) <= 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    error_ = "the relay on port " + std::to_string(port) + " does not answer";
    return;
  }
  hold_ = s;
  port_ = port;
}

void BrowserRelay::stop() {
  if (hold_ != ~uintptr_t(0)) {
    closesocket(static_cast<SOCKET>(hold_));
    hold_ = ~uintptr_t(0);
  }
  if (!port_file_.empty()) {
    ULONGLONG deadline = GetTickCount64() + kStopDeadlineMs;
    bool killed = false;
    while (file_exists(port_file_)) {
      if (GetTickCount64() >= deadline) {
        if (killed || relay_pid_ <= 0) {
          std::fprintf(stderr, "browser relay: pid %ld did not end\n", relay_pid_);
          break;
        }
        // The relay did not hear us: end it by its process id (it still ends its browser).
        start_linux_program(L"Z:\\bin\\kill -TERM " + std::to_wstring(relay_pid_));
        killed = true;
        deadline = GetTickCount64() + kStopDeadlineMs;
      }
      Sleep(50);
    }
    RemoveDirectoryW(folder_.c_str());
    port_file_.clear();
  }
  port_ = 0;
  if (turn_) {
    ReleaseMutex(turn_);
    CloseHandle(turn_);
    turn_ = nullptr;
  }
}

BrowserRelay::~BrowserRelay() { stop(); }

}  // namespace mirelo::testsupport
