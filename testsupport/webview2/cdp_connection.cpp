/*
 * Multiplexes DevTools commands and events over one loopback socket. send numbers a command and
 * parks its callback in pending_; a detached reader thread cuts the incoming bytes into lines and
 * posts each to the UI thread, where dispatch matches it to a waiting callback or to a session's
 * listener. The maps are used on the UI thread alone and so have no lock. A 250 ms timer expires
 * overdue replies, and the reader's last post runs lost, which answers whatever still waits.
 */
#include "testsupport/webview2/cdp_connection.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "testsupport/webview2/standin_runtime.h"

namespace mirelo::standin {
namespace {

// A reply later than this counts as lost: the caller hears "timed out" and
// the reply, should it still come, finds no one waiting.
unsigned long long reply_timeout_ms() {
  // An unset variable, text that is not a number and values of zero or less all fall back to
  // 20000; "500" gives half a second.
  const std::string text = env_utf8(L"MIRELO_STANDIN_CDP_TIMEOUT_MS");
  const long long value = text.empty() ? 0 : std::atoll(text.c_str());
  return value > 0 ? static_cast<unsigned long long>(value) : 20000;
}

// Declared ahead of its body so that connect can pass it to SetTimer.
void CALLBACK sweep_timer(HWND, UINT, UINT_PTR, DWORD);

}  // namespace

CdpConnection* CdpConnection::shared() {
  // The initialiser runs once, so a failed connect is not tried again: later calls get the same
  // object with alive() false. The timer set in connect also calls shared(), but from the message
  // loop, after this initialiser has returned.
  static CdpConnection* connection = []() -> CdpConnection* {
    const std::string port = env_utf8(L"MIRELO_STANDIN_CDP_PORT");
    if (port.empty()) return nullptr;
    // Lives as long as the process: the reader thread and queued tasks use it.
    auto* made = new CdpConnection();
    if (!made->connect(std::atoi(port.c_str()))) {
      std::fprintf(stderr, "stand-in: cannot reach the DevTools relay on port %s\n", port.c_str());
      std::fflush(stderr);
    }
    return made;
  }();
  return connection;
}

bool CdpConnection::connect(int port) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  // Not inherited: a program the host starts must not keep the browser's link.
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(s);
    return false;
  }
  // Without this, Nagle's algorithm could hold a small command back until earlier data is
  // acknowledged.
  BOOL no_delay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
  socket_ = s;
  // Set before the reader starts, because its final post runs lost, which does nothing while
  // alive_ is false.
  alive_ = true;
  // With no window given, the timer belongs to the calling thread: connect must run on the UI
  // thread, and timeouts fire only while its message loop turns.
  SetTimer(nullptr, 0, 250, sweep_timer);
  std::thread(reader_loop, this, socket_).detach();
  return true;
}

// Runs on its own thread and keeps to its own buffers. pending carries an unfinished line over to
// the next recv: after "{a}\n{b" the first line is posted and "{b" stays.
void CdpConnection::reader_loop(CdpConnection* self, uintptr_t socket) {
  std::string pending;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const int got = recv(static_cast<SOCKET>(socket), buffer.data(), static_cast<int>(buffer.size()), 0);
    // Zero is an orderly close by the peer, a negative value an error; both end the connection.
    if (got <= 0) break;
    pending.append(buffer.data(), static_cast<size_t>(got));
    size_t start = 0;
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
      post_to_ui([self, text = pending.substr(start, lf - start)] { self->dispatch(text); });
    pending.erase(0, start);
  }
  post_to_ui([self] { self->lost(); });
}

// method and session are pasted in unescaped, so they must hold nothing that JSON would escape.
// params must not contain a raw line feed, since that ends the message.
void CdpConnection::send(const std::string& method, const std::string& params, const std::string& session,
                         Reply reply) {
  // The callback runs inside this call, before send returns; callers must be ready for that.
  if (!alive_) {
    if (reply) reply(nullptr, "the relay went away");
    return;
  }
  const long long id = next_id_++;
  std::string text =
      "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + (params.empty() ? "{}" : params);
  if (!session.empty()) text += ",\"sessionId\":\"" + session + "\"";
  text += "}\n";
  pending_[id] = Pending{std::move(reply), GetTickCount64() + reply_timeout_ms()};
  // Loopback and small: a blocking send does not hold the UI thread for long.
  const char* at = text.data();
  size_t left = text.size();
  // One call may take only part of the text. If the write stops early, the entry stays in pending_
  // and gets its error from lost or from the sweep.
  while (left > 0) {
    const int sent = ::send(static_cast<SOCKET>(socket_), at, static_cast<int>(left), 0);
    if (sent <= 0) break;
    at += sent;
    left -= static_cast<size_t>(sent);
  }
}

void CdpConnection::listen(const std::string& session, EventListener listener) {
  listeners_[session] = std::move(listener);
}

void CdpConnection::forget(const std::string& session) { listeners_.erase(session); }

// The map is ordered by token, so lost runs the listeners in the order they were registered.
int CdpConnection::on_lost(LostListener listener) {
  lost_listeners_[next_lost_token_] = std::move(listener);
  return next_lost_token_++;
}

void CdpConnection::forget_lost(int token) { lost_listeners_.erase(token); }

// A message with an id is a reply, one without is an event. Text that does not parse is dropped.
void CdpConnection::dispatch(const std::string& text) {
  Json message;
  if (!parse_json(text, message)) return;
  if (const Json* id = message.get("id")) {
    auto it = pending_.find(std::strtoll(id->text.c_str(), nullptr, 10));
    if (it == pending_.end()) return;  // timed out: nobody waits for it any more
    // Taken out of the map before the call: if the callback runs a message loop, the sweep cannot
    // answer the same command twice.
    Reply reply = std::move(it->second.reply);
    pending_.erase(it);
    if (!reply) return;
    if (const Json* error = message.get("error")) {
      reply(nullptr, error->string_at("message", "error"));
    } else {
      // A reply without a result becomes an empty object, so a null result means an error and
      // nothing else.
      static const Json empty{Json::Type::object};
      const Json* result = message.get("result");
      reply(result ? result : &empty, {});
    }
    return;
  }
  const std::string method = message.string_at("method");
  auto it = listeners_.find(message.string_at("sessionId"));
  if (it == listeners_.end()) return;
  static const Json no_params{Json::Type::object};
  const Json* params = message.get("params");
  // A copy: the listener may forget itself.
  EventListener listener = it->second;
  listener(method, params ? *params : no_params);
}

void CdpConnection::lost() {
  if (!alive_) return;
  // Cleared before any callback runs, so a command sent from one of them is refused at once
  // instead of waiting on a dead link.
  alive_ = false;
  closesocket(static_cast<SOCKET>(socket_));
  // Walked as a local copy, since callbacks may call send, on_lost or forget_lost, which work on
  // the members.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [id, entry] : pending)
    if (entry.reply) entry.reply(nullptr, "the relay went away");
  auto listeners = std::move(lost_listeners_);
  lost_listeners_.clear();
  for (auto& [token, listener] : listeners) listener();
}

void CdpConnection::expire_overdue() {
  const unsigned long long now = GetTickCount64();
  // Collected first and called after the walk, because a callback may change pending_ under the
  // iterator. A deadline equal to now already counts as overdue.
  std::vector<Reply> overdue;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.deadline > now) {
      ++it;
      continue;
    }
    overdue.push_back(std::move(it->second.reply));
    it = pending_.erase(it);
  }
  for (auto& reply : overdue)
    if (reply) reply(nullptr, "timed out");
}

namespace {
void CALLBACK sweep_timer(HWND, UINT, UINT_PTR, DWORD) {
  if (CdpConnection* connection = CdpConnection::shared()) connection->expire_overdue();
}
}  // namespace

}  // namespace mirelo::standin
