#pragma once
// The stand-in's link to the DevTools relay (testsupport/cdp/relay.py): one
// loopback TCP connection per process, one JSON message per line each way.
// Commands are sent from the UI thread and their replies come back on it,
// keyed by id; events are handed, on the UI thread too, to the listener of
// the session they name. Nothing here ever waits for the browser: a command
// whose reply does not come in time gets an error and its reply, should it
// still come, is dropped.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "testsupport/webview2/cdp_json.h"

namespace mirelo::standin {

class CdpConnection {
 public:
  // `result` is the reply's result, or null with `error` set (the browser's
  // error message, "timed out", or "the relay went away").
  using Reply = std::function<void(const Json* result, const std::string& error)>;
  using EventListener = std::function<void(const std::string& method, const Json& params)>;
  using LostListener = std::function<void()>;

  // The process's connection to the relay at MIRELO_STANDIN_CDP_PORT, made on
  // first use (UI thread only); null when the variable is not set.
  static CdpConnection* shared();

  // UI thread only. `params` is a JSON object text; `session` empty for the
  // browser.
  void send(const std::string& method, const std::string& params, const std::string& session, Reply reply);
  // Events of one session (empty: the browser's own events).
  void listen(const std::string& session, EventListener listener);
  void forget(const std::string& session);
  // Called once when the relay or the browser goes away.
  int on_lost(LostListener listener);
  void forget_lost(int token);
  bool alive() const { return alive_; }
  // Gives every reply that is overdue its "timed out" error; a UI timer calls
  // it.
  void expire_overdue();

  // The user agent every page gets: the browser's own, as on Windows.
  const std::string& user_agent() const { return user_agent_; }
  void set_user_agent(std::string text) { user_agent_ = std::move(text); }

  // Every page of the process lives in this browser context.
  const std::string& browser_context() const { return browser_context_; }
  void set_browser_context(std::string id) { browser_context_ = std::move(id); }

 private:
  CdpConnection() = default;
  bool connect(int port);
  void dispatch(const std::string& text);
  void lost();
  static void reader_loop(CdpConnection* self, uintptr_t socket);

  struct Pending {
    Reply reply;
    unsigned long long deadline;
  };
  uintptr_t socket_ = ~uintptr_t(0);
  bool alive_ = false;
  long long next_id_ = 1;
  std::map<long long, Pending> pending_;
  std::map<std::string, EventListener> listeners_;
  std::map<int, LostListener> lost_listeners_;
  int next_lost_token_ = 1;
  std::string browser_context_;
  std::string user_agent_;
};

}  // namespace mirelo::standin
