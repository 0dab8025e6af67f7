#pragma once
// The DevTools relay (testsupport/cdp/relay.py) for Wine tests and
// benchmarks: starts it as a Linux process with headless chromium behind it,
// reads the loopback port it serves, and stops it. A program that sets
// MIRELO_STANDIN_CDP_PORT to port_text() gets the browser-backed stand-in.
//
// Browsers are heavy (about 400 MiB and ten processes each), so at most one
// relay of these runs at a time in the Wine prefix: the constructor waits for
// a named mutex that the destructor releases. The relay also holds on to a
// connection of ours and ends, with its browser, when that connection closes,
// so a test that dies leaves no browser behind.
#include <windows.h>

#include <chrono>
#include <string>

namespace mirelo::testsupport {

class BrowserRelay {
 public:
  // False when there is no chromium to run (scripts/setup.sh installs it).
  static bool browser_installed();

  BrowserRelay();
  ~BrowserRelay();
  BrowserRelay(const BrowserRelay&) = delete;
  BrowserRelay& operator=(const BrowserRelay&) = delete;

  // False when the relay did not come up; error() says why.
  bool ready() const { return port_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // The value for MIRELO_STANDIN_CDP_PORT.
  std::string port_text() const { return std::to_string(port_); }
  // Ends the relay and its browser and waits until they are gone (the relay
  // removes its port file last). Safe to call twice.
  void stop();

 private:
  HANDLE turn_ = nullptr;  // the one-relay-at-a-time mutex, held
  std::wstring folder_;    // scratch folder holding the port file
  std::wstring port_file_;
  uintptr_t hold_ = ~uintptr_t(0);
  int port_ = 0;
  long relay_pid_ = 0;
  std::string error_;
};

}  // namespace mirelo::testsupport
