/*
 * Keeps the newest web messages with their sources in one process-wide queue, oldest at the front.
 */
#include "webview/detail/recent_web_messages.hh"

namespace webview::detail {

std::deque<recent_web_message>& recent_web_messages() {
  // Never deleted, so it stays usable during static destruction.
  static auto* const queue = new std::deque<recent_web_message>();
  return *queue;
}

void record_web_message(std::string message, std::wstring source) {
  auto& queue = recent_web_messages();
  while (queue.size() >= recent_web_messages_limit) queue.pop_front();
  queue.push_back({std::move(message), std::move(source)});
}

}  // namespace webview::detail
