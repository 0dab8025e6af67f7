/*
 * Chains an availability check and, on the UI thread, a verification prompt into one answer. The
 * closures of the steps share the request and each failure path answers false; answer_once lets
 * only the first of several answers through.
 */
#include "services/auth_flow.h"

namespace mirelo {

void AuthRequest::answer_once(bool ok) {
  bool expected = false;
  // Only one caller can swap false to true, whichever thread it is on.
  if (answered_.compare_exchange_strong(expected, true)) send_(id_, ok);
}

void start_auth(const std::shared_ptr<AuthPlatform>& platform, const std::string& id, const std::string& reason,
                std::function<void(const std::string& id, bool ok)> send) {
  constexpr int kAvailable = 0, kVerified = 0;
  auto request = std::make_shared<AuthRequest>(id, std::move(send));
  if (!platform->open()) {
    request->answer_once(false);
    return;
  }
  const std::string message = reason.empty() ? "authenticate" : reason;
  const bool started = platform->check_availability([platform, request, message](bool completed, int availability) {
    if (!completed || availability != kAvailable) {
      request->answer_once(false);
      return;
    }
    // The prompt belongs to the thread that owns the application's windows.
    platform->post_to_ui([platform, request, message] {
      const bool verifying = platform->request_verification(
          message, [request](bool done, int result) { request->answer_once(done && result == kVerified); });
      if (!verifying) request->answer_once(false);
    });
  });
  // The callback may have run already although the start reports failure; answer_once then drops
  // this second answer.
  if (!started) request->answer_once(false);
}

}  // namespace mirelo
