/*
 * Turns web view events into NAV reports and lets NAVQ questions decide http and https
 * navigations. A navigation cannot wait for its answer here, so the starting handler cancels it
 * and asks; an allowing answer or the time-out then issues it again, and a one-time entry in the
 * approved table lets that second start through unasked. The re-issue waits in the deferred table
 * until the cancelled navigation has completed, or until a timer gives up on that. A watch timer
 * repeats a re-issue that raised no start. All handlers and timer callbacks share one set of
 * tables.
 */
#include "events/navigation_win.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <map>
#include <string>

#include "events/event_handler_win.h"
#include "events/navigation.h"
#include "launcher/state_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/backends/webview2_environment_win.h"
#include "webview/webview_win.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// A question still open after this time is settled as allow, so silence delays a navigation but
// does not block it.
constexpr UINT kQuestionTimeoutMs = 400;
// Longest wait for the cancelled navigation's completion event before the allowed one is issued
// anyway.
constexpr UINT kDeferralMs = 2000;
// A re-issued navigation has this long to raise its starting event before it is issued again. Each
// retry stamps the approval anew, so kApprovalValidMs counts from the latest attempt.
constexpr UINT kApprovalWatchMs = 1000;
constexpr int kLastApprovalAttempt = 2;  // an approval is issued at most four times

// A question that has been sent and not yet settled. The reload flag decides between Reload and
// Navigate later; navigation_id is the cancelled navigation's id, 0 for an external scheme; timer
// is 0 when none could be set.
struct Question {
  std::string window, url;
  UINT_PTR timer = 0;
  bool reload = false, external = false;
  uint64_t navigation_id = 0;
};

// An allowed navigation on its way to being issued again. deferral_timer is non-zero only while it
// is parked in the deferred table with a running timer.
struct Approval {
  std::string window, url;
  bool reload = false, external = false;
  uint64_t navigation_id = 0;
  UINT_PTR deferral_timer = 0;
};

// Pass for one start in a window: it must carry the same address and come soon enough after the
// tick count in at.
struct Approved {
  std::string url;
  uint64_t at = 0;
};

// What the watch timer needs to judge a re-issue: the window's start counter just before it was
// issued, and the attempt number, 0 for the first.
struct Watch {
  Approval approval;
  uint32_t counter = 0;
  int attempt = 0;
};

// Process-wide; touched only on the UI thread.
struct NavigationTables {
  int32_t question_counter = 0;
  std::map<std::string, Question> questions;
  // Timer callbacks receive only the timer id, so this map and deferral_timers lead back to the
  // question or window. Each entry must go when its timer is killed, since Windows may hand out
  // the id again.
  std::map<UINT_PTR, std::string> question_timers;
  // Per window, the id of the navigation cancelled last for a question. The entry is present while
  // that navigation's completion is still awaited.
  std::map<std::string, uint64_t> last_asked;
  std::map<std::string, Approval> deferred;
  std::map<UINT_PTR, std::string> deferral_timers;
  std::map<std::string, Approved> approved;
  // Starting events seen per window, including re-issued ones; a watch compares against this.
  std::map<std::string, uint32_t> counters;
  std::map<UINT_PTR, Watch> watches;
  // The address last let through per window, used to name the page in a "fail" line. Cancelled
  // navigations do not change it.
  std::map<std::string, std::string> current_url;
};

NavigationTables& tables() {
  static NavigationTables t;
  return t;
}

// Takes over a string allocated by WebView2 and frees it. Callers check for null first and must
// not touch the pointer afterwards.
std::string take_string(LPWSTR text) {
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

// Empty when there is no sender or the call fails; an empty address still passes nav_line, so the
// report is sent without a URL.
std::string source_of(ICoreWebView2* sender) {
  LPWSTR source = nullptr;
  if (!sender || FAILED(sender->get_Source(&source)) || !source) return {};
  return take_string(source);
}

// Sends nothing when nav_line rejects the address, for example a data: page.
void send_nav(const std::string& window, const char* kind, const std::string& url, const std::string& error = {}) {
  if (auto line = nav_line(window, kind, url, error)) send_line(*line);
}

void open_with_shell(const std::string& url) {
  ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void approve(const Approval& approval, int attempt);

// Example: the counter was 5 when the navigation was issued. If it is 6 now, some navigation has
// started and nothing is left to do; if it is still 5, the approval is issued again with attempt +
// 1. Attempts 0, 1 and 2 can be repeated, attempt 3 is the last.
void CALLBACK on_watch_timer(HWND, UINT, UINT_PTR timer, DWORD) {
  // SetTimer timers repeat until killed, so every callback here ends its own timer first.
  KillTimer(nullptr, timer);
  NavigationTables& t = tables();
  auto it = t.watches.find(timer);
  if (it == t.watches.end()) return;
  // Copied because the entry is erased here and approve adds a new one to the same map.
  const Watch watch = it->second;
  t.watches.erase(it);
  const auto counter = t.counters.find(watch.approval.window);
  const uint32_t now = counter == t.counters.end() ? 0 : counter->second;
  if (now == watch.counter && watch.attempt <= kLastApprovalAttempt) approve(watch.approval, watch.attempt + 1);
}

// Issues an allowed navigation. The pass and the watch are both stored before Reload or Navigate,
// so that the starting event finds the pass and is counted after the watch took its counter value.
// When the window has no web view any more, nothing is recorded.
void approve(const Approval& approval, int attempt) {
  ICoreWebView2* webview = webview_for_window_id(approval.window);
  if (!webview) return;
  NavigationTables& t = tables();
  t.approved[approval.window] = Approved{approval.url, GetTickCount64()};
  const UINT_PTR timer = SetTimer(nullptr, 0, kApprovalWatchMs, &on_watch_timer);
  if (timer) {
    const auto counter = t.counters.find(approval.window);
    t.watches[timer] = Watch{approval, counter == t.counters.end() ? 0u : counter->second, attempt};
  }
  if (approval.reload)
    webview->Reload();
  else
    webview->Navigate(widen(approval.url).c_str());
}

// Drops a parked approval together with its timer and the timer's map entry; does nothing when the
// window has none.
void cancel_deferred(const std::string& window) {
  NavigationTables& t = tables();
  auto it = t.deferred.find(window);
  if (it == t.deferred.end()) return;
  if (it->second.deferral_timer) {
    KillTimer(nullptr, it->second.deferral_timer);
    t.deferral_timers.erase(it->second.deferral_timer);
  }
  t.deferred.erase(it);
}

void run_deferred(const std::string& window) {
  auto it = tables().deferred.find(window);
  if (it == tables().deferred.end()) return;
  // Copied first, because cancel_deferred erases the entry it comes from.
  const Approval approval = it->second;
  cancel_deferred(window);
  approve(approval, 0);
}

// The cancelled navigation's completion did not arrive in time, so the parked approval is issued
// without it.
void CALLBACK on_deferral_timer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  NavigationTables& t = tables();
  auto it = t.deferral_timers.find(timer);
  if (it == t.deferral_timers.end()) return;
  const std::string window = it->second;
  t.deferral_timers.erase(it);
  auto deferred = t.deferred.find(window);
  // This timer is already dead; zeroing its id keeps cancel_deferred from killing a timer that may
  // have received the same id since.
  if (deferred != t.deferred.end()) deferred->second.deferral_timer = 0;
  // Forgotten so that a completion arriving after all no longer counts as the awaited one.
  t.last_asked.erase(window);
  run_deferred(window);
}

// Settles a question once, for a NAVR line as well as for the time-out. The entry is removed
// before acting, so whichever comes second finds nothing.
void answer_question(const std::string& question_id, NavAnswer answer) {
  NavigationTables& t = tables();
  auto it = t.questions.find(question_id);
  if (it == t.questions.end()) return;  // late, repeated or never asked
  const Question question = it->second;
  t.questions.erase(it);
  if (question.timer) {
    KillTimer(nullptr, question.timer);
    t.question_timers.erase(question.timer);
  }
  // An external scheme was cancelled for good when it was asked. Only the "external" answer opens
  // it; allow, and with it the time-out, does nothing.
  if (question.external) {
    if (answer == NavAnswer::open_externally) open_with_shell(question.url);
    return;
  }
  switch (answer) {
    case NavAnswer::deny:
      return;
    case NavAnswer::open_externally:
      open_with_shell(question.url);
      return;
    case NavAnswer::allow:
      break;
  }
  const Approval approval{question.window, question.url, question.reload, false, question.navigation_id, 0};
  const auto last = t.last_asked.find(question.window);
  // Example: navigation 7 was cancelled and asked. If its completion has already removed 7 from
  // last_asked, the re-issue goes out at once; if 7 is still there, the approval is parked below
  // until that completion.
  if (last == t.last_asked.end() || last->second != question.navigation_id) {
    approve(approval, 0);
    return;
  }
  // The cancelled navigation may still be finishing; re-issuing it now would
  // be cancelled with it.
  cancel_deferred(question.window);
  Approval deferred = approval;
  // If no timer can be set, the id is 0 and only the completion event releases the approval.
  deferred.deferral_timer = SetTimer(nullptr, 0, kDeferralMs, &on_deferral_timer);
  if (deferred.deferral_timer) t.deferral_timers[deferred.deferral_timer] = question.window;
  t.deferred[question.window] = deferred;
}

void CALLBACK on_question_timer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  NavigationTables& t = tables();
  auto it = t.question_timers.find(timer);
  if (it == t.question_timers.end()) return;
  const std::string question_id = it->second;
  t.question_timers.erase(it);
  answer_question(question_id, NavAnswer::allow);
}

// Numbers the question ("n1", "n2", ...), starts its time-out and stores it; the caller sends the
// NAVQ line with the returned id. The timer cannot fire before the question is stored, as its
// callback runs only from the message loop.
std::string ask(Question question) {
  NavigationTables& t = tables();
  std::string id = std::to_string(++t.question_counter);
  id.insert(id.begin(), 'n');
  question.timer = SetTimer(nullptr, 0, kQuestionTimeoutMs, &on_question_timer);
  if (question.timer) t.question_timers[question.timer] = id;
  t.questions[id] = question;
  return id;
}

void on_navigation_starting(const std::string& window, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri)) || !uri) return;
  const std::string url = take_string(uri);
  NavigationTables& t = tables();
  // Counted before any decision, so that a re-issued navigation shows its watch that it has
  // started.
  ++t.counters[window];

  if (auto approved = t.approved.find(window); approved != t.approved.end()) {
    const Approved was = approved->second;
    // The pass is used up by the next start even when the address differs or it is too old; such a
    // start is then handled like any other.
    t.approved.erase(approved);
    if (was.url == url && approval_still_valid(was.at, GetTickCount64())) {
      t.current_url[window] = url;
      send_nav(window, "start", url);
      return;
    }
  }
  // A newer navigation replaces an allowed one that is still waiting to be issued.
  cancel_deferred(window);

  // Without the newer arguments interface the kind stays "new document": back and forward steps
  // are then asked too, and a reload is re-issued with Navigate.
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  ICoreWebView2NavigationStartingEventArgs3* args3 = nullptr;
  if (SUCCEEDED(
          args->QueryInterface(IID_ICoreWebView2NavigationStartingEventArgs3, reinterpret_cast<void**>(&args3))) &&
      args3) {
    if (FAILED(args3->get_NavigationKind(&kind))) kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    args3->Release();
  }
  if (!navigation_is_asked(url, kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD)) {
    t.current_url[window] = url;
    send_nav(window, "start", url);
    return;
  }
  args->put_Cancel(TRUE);
  UINT64 navigation_id = 0;
  args->get_NavigationId(&navigation_id);
  // Must be stored before the answer can arrive, since answer_question uses it to tell whether the
  // cancelled navigation is still finishing.
  t.last_asked[window] = navigation_id;
  Question question{window, url, 0, kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD, false, navigation_id};
  const std::string id = ask(question);
  send_line(navq_line(id, window, url, "main"));
}

void on_external_scheme(const std::string& window, ICoreWebView2*,
                        ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
  args->put_Cancel(TRUE);  // before anything, so the browser's own prompt never shows
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri)) || !uri) return;
  const std::string url = take_string(uri);
  const std::string id = ask(Question{window, url, 0, false, true, 0});
  send_line(navq_line(id, window, url, ""));
}

// Content has begun to load, so the web view's source is reported as the committed address.
void on_content_loading(const std::string& window, ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs*) {
  send_nav(window, "commit", source_of(sender));
}

void on_navigation_completed(const std::string& window, ICoreWebView2* sender,
                             ICoreWebView2NavigationCompletedEventArgs* args) {
  NavigationTables& t = tables();
  UINT64 navigation_id = 0;
  args->get_NavigationId(&navigation_id);
  // The awaited end of a cancelled navigation. The id is cleared first; a parked approval is
  // issued only when it belongs to this same navigation, otherwise its answer is still pending or
  // it was replaced.
  if (auto last = t.last_asked.find(window); last != t.last_asked.end() && last->second == navigation_id) {
    t.last_asked.erase(last);
    auto deferred = t.deferred.find(window);
    if (deferred != t.deferred.end() && deferred->second.navigation_id == navigation_id) run_deferred(window);
  }
  BOOL success = FALSE;
  args->get_IsSuccess(&success);
  if (success) {
    send_nav(window, "finish", source_of(sender));
    return;
  }
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  args->get_WebErrorStatus(&status);
  const std::string error = nav_error_text(status);
  // Cancelled navigations end here without a report, so a question does not show up as a failed
  // load.
  if (error.empty()) return;
  const auto current = t.current_url.find(window);
  send_nav(window, "fail", current == t.current_url.end() ? std::string() : current->second, error);
}

void on_process_failed(const std::string& window, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs*) {
  send_nav(window, "crash", source_of(sender));
}

using StartHandler =
    WindowEventHandler<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
                       ICoreWebView2, ICoreWebView2NavigationStartingEventArgs>;
using ExternalHandler = WindowEventHandler<ICoreWebView2LaunchingExternalUriSchemeEventHandler,
                                           IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler, ICoreWebView2,
                                           ICoreWebView2LaunchingExternalUriSchemeEventArgs>;
using ContentHandler =
    WindowEventHandler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
                       ICoreWebView2, ICoreWebView2ContentLoadingEventArgs>;
using DoneHandler =
    WindowEventHandler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
                       ICoreWebView2, ICoreWebView2NavigationCompletedEventArgs>;
using FailHandler =
    WindowEventHandler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                       ICoreWebView2, ICoreWebView2ProcessFailedEventArgs>;

void register_starting(ICoreWebView2* webview, const std::string& window) {
  add_window_event<StartHandler>(window, &on_navigation_starting,
                                 [&](auto* h, auto* token) { webview->add_NavigationStarting(h, token); });
}
// The event exists only from ICoreWebView2_18 on; with an older runtime no handler is added and
// external schemes are not asked. QueryInterface added a reference, which is released at the end.
void register_external(ICoreWebView2* webview, const std::string& window) {
  ICoreWebView2_18* webview18 = nullptr;
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_18, reinterpret_cast<void**>(&webview18))) || !webview18) return;
  add_window_event<ExternalHandler>(window, &on_external_scheme,
                                    [&](auto* h, auto* token) { webview18->add_LaunchingExternalUriScheme(h, token); });
  webview18->Release();
}
void register_content(ICoreWebView2* webview, const std::string& window) {
  add_window_event<ContentHandler>(window, &on_content_loading,
                                   [&](auto* h, auto* token) { webview->add_ContentLoading(h, token); });
}
void register_done(ICoreWebView2* webview, const std::string& window) {
  add_window_event<DoneHandler>(window, &on_navigation_completed,
                                [&](auto* h, auto* token) { webview->add_NavigationCompleted(h, token); });
}
void register_failed(ICoreWebView2* webview, const std::string& window) {
  add_window_event<FailHandler>(window, &on_process_failed,
                                [&](auto* h, auto* token) { webview->add_ProcessFailed(h, token); });
}

}  // namespace

ICoreWebView2* webview_for_window_id(const std::string& window) {
  if (window.empty() || window == "main") return state().core_webview;
  WindowEntry* entry = lookup_window(window);
  return entry ? entry->webview : nullptr;
}

void install_navigation_hooks() {
  webview::detail::webview_event_hooks& hooks = webview::detail::event_hooks();
  hooks.navigation_starting = &register_starting;
  hooks.launching_external_uri_scheme = &register_external;
  hooks.content_loading = &register_content;
  hooks.navigation_completed = &register_done;
  hooks.process_failed = &register_failed;
}

void forget_window_navigation(const std::string& window_id) {
  cancel_deferred(window_id);
  NavigationTables& t = tables();
  t.last_asked.erase(window_id);
  t.counters.erase(window_id);
  // Watches are keyed by timer, so the window's own are found by scanning. There can be several,
  // as each approval adds one that lives for a second.
  for (auto it = t.watches.begin(); it != t.watches.end();) {
    if (it->second.approval.window == window_id) {
      KillTimer(nullptr, it->first);
      it = t.watches.erase(it);
    } else {
      ++it;
    }
  }
}

void run_command(Engine*, NavAnswerRecord& rec) { answer_question(rec.id, parse_nav_answer(rec.decision)); }

// Prefers the main web view, then a script reload through the engine, and without either reloads
// every registered window. A reload of an http or https page raises a starting event and is asked
// like any other.
void run_command(Engine* engine, ReloadRecord&) {
  if (ICoreWebView2* webview = state().core_webview) {
    webview->Reload();
  } else if (engine) {
    webview::eval(engine, "location.reload()");
  } else {
    for (auto& [id, entry] : window_registry())
      if (entry.webview) entry.webview->Reload();
  }
}

}  // namespace mirelo
