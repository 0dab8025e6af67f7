#pragma once
// The page messages seen lately, newest last, so that the page bridge can tell
// which page made a call. Bounded, so calls that are never looked up do not
// pile up. UI thread only: it has no lock.
#include <cstddef>
#include <deque>
#include <string>

namespace webview::detail {

struct recent_web_message {
  std::string message;  // UTF-8
  std::wstring source;  // the sending document's URL, empty when unknown
};

inline constexpr std::size_t recent_web_messages_limit = 64;

// The queue itself; the page bridge searches and prunes it.
std::deque<recent_web_message>& recent_web_messages();

// Appends one message, dropping the oldest when the queue is full.
void record_web_message(std::string message, std::wstring source);

}  // namespace webview::detail
