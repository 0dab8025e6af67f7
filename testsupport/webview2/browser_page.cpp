// A page in a real browser: headless chromium behind the DevTools relay
// (testsupport/cdp/relay.py), one attached target per web view in flat mode,
// its events routed by session and handled on the UI thread. It reports the
// same requests as the scripted page, so tests read the same lines.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "testsupport/webview2/browser_downloads.h"
#include "testsupport/webview2/cdp_connection.h"
#include "testsupport/webview2/cookie_manager.h"
#include "testsupport/webview2/page_model.h"
#include "testsupport/webview2/standin_runtime.h"
#include "testsupport/webview2/whole_files.h"
#include "testsupport/webview2/wine_paths.h"
#include "wire/json_quote.h"

namespace mirelo::standin {
namespace {

// The page's end of chrome.webview: the binding below carries messages to
// the host, with the sending document's address; __mireloStandinDeliver hands
// the host's messages to the "message" listeners. Only the top document talks
// to the web view, as WebView2's WebMessageReceived hears only it.
constexpr char kBinding[] = "__mireloStandinPost";
// A right-click in the top document: its point in page coordinates, "x y".
constexpr char kContextMenuBinding[] = "__mireloStandinContextMenu";
constexpr char kWebviewScript[] = R"JS((() => {
  if (window !== window.top) return;
  let binding = null;
  const post = (text) => (binding || (binding = window.__mireloStandinPost))(text);
  const listeners = [];
  const webview = {
    postMessage(message) {
      const envelope = typeof message === 'string' ? {u: location.href, s: message}
                                                   : {u: location.href, j: message === undefined ? null : message};
      post(JSON.stringify(envelope));
    },
    // Files go by name; the stand-in knows the paths of the files it dropped.
    postMessageWithAdditionalObjects(message, objects) {
      const names = Array.prototype.map.call(objects || [], (o) => (o instanceof File ? o.name : ''));
      const envelope = typeof message === 'string' ? {u: location.href, s: message, f: names}
                                                   : {u: location.href, j: message === undefined ? null : message, f: names};
      post(JSON.stringify(envelope));
    },
    addEventListener(type, fn) {
      if (type === 'message' && typeof fn === 'function' && !listeners.includes(fn)) listeners.push(fn);
    },
    removeEventListener(type, fn) {
      const i = listeners.indexOf(fn);
      if (type === 'message' && i >= 0) listeners.splice(i, 1);
    },
  };
  Object.defineProperty(window, '__mireloStandinDeliver', {
    value: (data) => {
      const event = new MessageEvent('message', {data});
      for (const fn of listeners.slice()) {
        try { fn.call(webview, event); } catch (e) { setTimeout(() => { throw e; }); }
      }
    },
  });
  window.chrome = window.chrome || {};
  window.chrome.webview = webview;
  let contextMenu = null;
  window.addEventListener('contextmenu', (e) => {
    (contextMenu || (contextMenu = window.__mireloStandinContextMenu))(Math.round(e.clientX) + ' ' + Math.round(e.clientY));
  }, true);
})();)JS";

// NavigateToString has no counterpart in the protocol: the text is served
// from a made-up address through Fetch.
constexpr char kStringOrigin[] = "http://navigate-to-string.invalid";

std::string quote(const std::wstring& text) { return mirelo::json_quote(to_utf8(text)); }
std::string quote(const std::string& text) { return mirelo::json_quote(text); }

// ---- Wine paths ----

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string percent_encode_path(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// file:///Z:/tmp/x.html as the Linux browser must see it (file:///tmp/x.html).
std::string browser_url(const std::string& uri) {
  if (!starts_with_nocase(uri, "file:///") || uri.size() < 10 || uri[9] != ':') return uri;
  const size_t end = uri.find_first_of("?#", 8);
  const std::string path = percent_decode(std::string_view(uri).substr(8, end == std::string::npos ? end : end - 8));
  std::wstring windows = to_utf16(path);
  for (auto& c : windows)
    if (c == L'/') c = L'\\';
  const std::string linux_path = wine_unix_path(windows);
  if (linux_path.empty()) return uri;
  return "file://" + percent_encode_path(linux_path) + (end == std::string::npos ? "" : uri.substr(end));
}

// ---- Served origins ----

// MIRELO_STANDIN_SERVE: "origin=folder;origin=folder", e.g.
// "https://app.test=C:\pages": made-up hosts answered from folders, as
// SetVirtualHostNameToFolderMapping answers them in WebView2.
struct ServedOrigin {
  std::string origin;
  std::wstring folder;
};

std::vector<ServedOrigin> served_origins() {
  std::vector<ServedOrigin> out;
  const std::string spec = env_utf8(L"MIRELO_STANDIN_SERVE");
  size_t start = 0;
  while (start < spec.size()) {
    size_t end = spec.find(';', start);
    if (end == std::string::npos) end = spec.size();
    const std::string entry = spec.substr(start, end - start);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) out.push_back({entry.substr(0, eq), to_utf16(entry.substr(eq + 1))});
    start = end + 1;
  }
  return out;
}

std::string content_type(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "png") return "image/png";
  if (ext == "svg") return "image/svg+xml";
  return {};  // the browser sniffs the type, as it does for a server that names none
}

// Pages read the platform from the user agent (the client shim's
// mirelo.system.os among them): the browser's own, but as it reads on Windows.
std::string windows_user_agent(std::string text) {
  const size_t open = text.find('('), close = text.find(')');
  if (open != std::string::npos && close != std::string::npos && open < close)
    text.replace(open, close - open + 1, "(Windows NT 10.0; Win64; x64)");
  const size_t headless = text.find("HeadlessChrome/");
  if (headless != std::string::npos) text.erase(headless, 8);
  return text;
}

// ---- The page ----

class BrowserPage final : public PageModel {
 public:
  BrowserPage(PageHost& host, CdpConnection& cdp) : host_(host), cdp_(cdp), served_(served_origins()) {
    lost_token_ = cdp_.on_lost([this] {
      fail_waiting("the relay went away");
      host_.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    });
    if (!cdp_.alive()) {
      // No relay at all: the page's process is as gone as a crashed one, and
      // the host hears it as soon as it can listen.
      auto alive = alive_;
      post_to_ui([this, alive] {
        if (*alive) host_.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
      });
      return;
    }
    attach();
  }

  ~BrowserPage() override {
    *alive_ = false;
    cdp_.forget_lost(lost_token_);
    if (!session_.empty()) cdp_.forget(session_);
    if (!target_.empty()) remove_download_page(target_);
    if (!target_.empty()) cdp_.send("Target.closeTarget", "{\"targetId\":" + quote(target_) + "}", {}, nullptr);
    // Every script still running is answered, so no completion is left waiting.
    auto running = std::move(running_);
    for (auto& [id, done] : running) done(E_ABORT, L"null");
  }

  bool raises_navigation_events() const override { return true; }

  // The browser's error text of a failed navigation as the runtime's status.
  static COREWEBVIEW2_WEB_ERROR_STATUS error_status(const std::string& text) {
    if (text.find("ERR_NAME_NOT_RESOLVED") != std::string::npos)
      return COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
    if (text.find("ERR_CONNECTION_REFUSED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
    if (text.find("ERR_TIMED_OUT") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
    if (text.find("ERR_ABORTED") != std::string::npos) return COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  }

  void navigate(const std::wstring& uri) override {
    source_ = uri;
    navigated_host_uri_ = to_utf8(uri);
    navigated_browser_url_ = browser_url(navigated_host_uri_);
    report(view_line("navigate").add("uri", navigated_host_uri_));
    after_scripts_registered([this, url = navigated_browser_url_] {
      command("Page.navigate", "{\"url\":" + quote(url) + "}", [this](const Json* result, const std::string& error) {
        std::string failure = result ? result->string_at("errorText") : error;
        if (failure.empty()) return;
        report(view_line("navigation-failed").add("error", failure));
        host_.navigation_completed(false, error_status(failure));
      });
    });
  }

  void navigate_to_string(const std::wstring& html) override {
    source_ = L"about:blank";
    const std::string url = std::string(kStringOrigin) + "/" + std::to_string(++string_pages_);
    strings_[url] = to_utf8(html);
    report(view_line("navigate-to-string").add("html", to_utf8(html)));
    after_scripts_registered([this, url] { command("Page.navigate", "{\"url\":" + quote(url) + "}", nullptr); });
  }

  std::wstring source() const override { return source_; }

  std::wstring add_script(const std::wstring& text) override {
    const std::wstring id = std::to_wstring(++script_counter_);
    report(view_line("script-added").add("id", to_utf8(id)).add("text", to_utf8(text)));
    ++scripts_in_flight_;
    command("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + quote(text) + "}",
            [this, id](const Json* result, const std::string&) {
              script_registered();
              if (!result) return;
              const std::string identifier = result->string_at("identifier");
              if (removed_before_known_.erase(id)) {
                remove_identifier(identifier);
              } else {
                identifiers_[id] = identifier;
              }
            });
    return id;
  }

  void remove_script(const std::wstring& id) override {
    report(view_line("script-removed").add("id", to_utf8(id)));
    auto it = identifiers_.find(id);
    if (it == identifiers_.end()) {
      removed_before_known_.insert(id);
      return;
    }
    remove_identifier(it->second);
    identifiers_.erase(it);
  }

  void execute_script(const std::wstring& text, ScriptDone done) override {
    report(view_line("execute-script").add("text", to_utf8(text)));
    const int id = ++next_running_;
    running_[id] = std::move(done);
    command("Runtime.evaluate", "{\"expression\":" + quote(text) + ",\"returnByValue\":true}",
            [this, id](const Json* result, const std::string&) {
              auto it = running_.find(id);
              if (it == running_.end()) return;
              ScriptDone finish = std::move(it->second);
              running_.erase(it);
              if (!result) return finish(E_FAIL, L"null");
              // As the runtime: a value that has no JSON form, or a script
              // that threw, gives "null".
              const Json* value = result->get("result") ? result->get("result")->get("value") : nullptr;
              finish(S_OK, value && !result->get("exceptionDetails") ? to_utf16(value->raw) : L"null");
            });
  }

  void post_web_message(const std::wstring& json, bool as_string) override {
    const std::string data = as_string ? quote(json) : to_utf8(json);
    command("Runtime.evaluate",
            "{\"expression\":" +
                quote("window.__mireloStandinDeliver && "
                      "window.__mireloStandinDeliver(" +
                      data + ")") +
                "}",
            nullptr);
  }

  void control(const Line& line) override {
    if (line.keyword == "evaluate") {
      // A test reads the page: the value comes back as a "script-value" report.
      command("Runtime.evaluate",
              "{\"expression\":" + quote(line.get("text")) + ",\"returnByValue\":true,\"awaitPromise\":true" +
                  (line.get("gesture") == "1" ? ",\"userGesture\":true}" : "}"),
              [this, tag = line.get("tag")](const Json* result, const std::string& error) {
                const Json* value = result && result->get("result") ? result->get("result")->get("value") : nullptr;
                Line out = view_line("script-value").add("tag", tag);
                if (value) out.add("value", value->raw);
                if (!result) out.add("error", error);
                if (result && result->get("exceptionDetails"))
                  out.add("error", result->get("exceptionDetails")->string_at("text", "exception"));
                report(out);
              });
    } else if (line.keyword == "right-click") {
      // The browser's own right button: the page sees mousedown, contextmenu, mouseup.
      for (const char* type : {"mousePressed", "mouseReleased"})
        command("Input.dispatchMouseEvent",
                std::string("{\"type\":\"") + type + "\",\"x\":" + std::to_string(std::atoi(line.get("x").c_str())) +
                    ",\"y\":" + std::to_string(std::atoi(line.get("y").c_str())) +
                    ",\"button\":\"right\",\"buttons\":2,\"clickCount\":1}",
                nullptr);
    } else if (line.keyword == "drag-files") {
      drag_files(line);
    } else if (line.keyword == "crash") {
      command("Page.crash", "{}", nullptr);
    } else if (line.keyword == "screenshot") {
      screenshot(line);
    } else {
      report(view_line("unknown-control").add("keyword", line.keyword));
    }
  }

 private:
  using Reply = CdpConnection::Reply;

  Line view_line(const char* keyword) const {
    return Line{keyword, {}}.add("view", std::to_string(host_.view_number()));
  }

  // The browser takes a navigation at once but hands a new-document script to
  // the page's renderer on its own time: a navigation sent while a script is
  // unconfirmed can load its document without it. As the runtime, whose
  // scripts apply to every navigation started after they were added, a
  // navigation waits for the scripts added before it.
  // Before the page is attached its own set-up script is still to come, so
  // a navigation asked for then waits as well.
  void after_scripts_registered(std::function<void()> start) {
    if (scripts_in_flight_ == 0 && (!session_.empty() || !attach_error_.empty() || !cdp_.alive())) return start();
    after_scripts_.push_back(std::move(start));
  }
  void script_registered() {
    if (--scripts_in_flight_ > 0) return;
    auto ready = std::move(after_scripts_);
    after_scripts_.clear();
    for (auto& start : ready) start();
  }

  // Commands wait for the session, in order; replies reach a live page only.
  void command(const std::string& method, std::string params, Reply reply) {
    auto alive = alive_;
    Reply guarded = [alive, reply = std::move(reply)](const Json* result, const std::string& error) {
      if (*alive && reply) reply(result, error);
    };
    if (!attach_error_.empty()) return guarded(nullptr, attach_error_);
    if (session_.empty() && cdp_.alive()) {
      waiting_.push_back({method, std::move(params), std::move(guarded)});
      return;
    }
    cdp_.send(method, params, session_, std::move(guarded));
  }

  void browser_command(const std::string& method, const std::string& params, Reply reply) {
    auto alive = alive_;
    cdp_.send(method, params, {}, [alive, reply = std::move(reply)](const Json* result, const std::string& error) {
      if (*alive) reply(result, error);
    });
  }

  // One browser context per process, then a target in it, attached flat.
  void attach() {
    if (cdp_.user_agent().empty()) {
      browser_command("Browser.getVersion", "{}", [this](const Json* result, const std::string& error) {
        if (!result) return fail_attach(error);
        if (cdp_.user_agent().empty()) cdp_.set_user_agent(windows_user_agent(result->string_at("userAgent")));
        attach();
      });
      return;
    }
    if (cdp_.browser_context().empty()) {
      browser_command("Target.createBrowserContext", "{}", [this](const Json* result, const std::string& error) {
        if (!result) return fail_attach(error);
        if (cdp_.browser_context().empty()) cdp_.set_browser_context(result->string_at("browserContextId"));
        create_target();
      });
      return;
    }
    create_target();
  }

  void create_target() {
    browser_command("Target.createTarget",
                    "{\"url\":\"about:blank\",\"browserContextId\":" + quote(cdp_.browser_context()) + "}",
                    [this](const Json* result, const std::string& error) {
                      if (!result) return fail_attach(error);
                      target_ = result->string_at("targetId");
                      browser_command("Target.attachToTarget", "{\"targetId\":" + quote(target_) + ",\"flatten\":true}",
                                      [this](const Json* attached, const std::string& why) {
                                        if (!attached) return fail_attach(why);
                                        attached_to(attached->string_at("sessionId"));
                                      });
                    });
  }

  void fail_attach(const std::string& error) {
    report(view_line("browser-failed").add("error", error));
    attach_error_ = error.empty() ? "no page in the browser" : error;
    fail_waiting(attach_error_);
    // Navigations held for the set-up now fail as every other command does.
    auto held = std::move(after_scripts_);
    after_scripts_.clear();
    for (auto& start : held) start();
  }

  // Commands that waited for a session that will not come.
  void fail_waiting(const std::string& error) {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& w : waiting)
      if (w.reply) w.reply(nullptr, error);
  }

  void attached_to(const std::string& session) {
    session_ = session;
    cdp_.listen(session_, [this](const std::string& method, const Json& params) { on_event(method, params); });
    add_download_page(cdp_, target_, host_, alive_);
    // The page's own set-up goes first, so chrome.webview exists before any
    // script the host added, and those before the host's first navigation.
    cdp_.send("Emulation.setUserAgentOverride", "{\"userAgent\":" + quote(cdp_.user_agent()) + "}", session_, nullptr);
    cdp_.send("Page.enable", "{}", session_, nullptr);
    cdp_.send("Inspector.enable", "{}", session_, nullptr);
    cdp_.send("Runtime.enable", "{}", session_, nullptr);
    cdp_.send("Runtime.addBinding", std::string("{\"name\":\"") + kBinding + "\"}", session_, nullptr);
    cdp_.send("Runtime.addBinding", std::string("{\"name\":\"") + kContextMenuBinding + "\"}", session_, nullptr);
    ++scripts_in_flight_;
    auto alive = alive_;
    cdp_.send("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + quote(std::string(kWebviewScript)) + "}",
              session_, [this, alive](const Json*, const std::string&) {
                if (*alive) script_registered();
              });
    std::string patterns = std::string("[{\"urlPattern\":") + quote(std::string(kStringOrigin) + "/*") + "}";
    for (const auto& served : served_) patterns += ",{\"urlPattern\":" + quote(served.origin + "/*") + "}";
    cdp_.send("Fetch.enable", "{\"patterns\":" + patterns + "]}", session_, nullptr);
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& w : waiting) cdp_.send(w.method, w.params, session_, std::move(w.reply));
  }

  void on_event(const std::string& method, const Json& params) {
    if (method == "Runtime.bindingCalled") {
      if (params.string_at("name") == kBinding) page_message(params.string_at("payload"));
      if (params.string_at("name") == kContextMenuBinding) {
        const std::string payload = params.string_at("payload");
        char* rest = nullptr;
        const long x = std::strtol(payload.c_str(), &rest, 10);
        host_.context_menu_requested(POINT{x, std::strtol(rest, nullptr, 10)});
      }
    } else if (method == "Page.frameNavigated") {
      const Json* frame = params.get("frame");
      if (frame && !frame->get("parentId")) {
        source_ = to_utf16(host_url(frame->string_at("url")));
        host_.content_loading();
      }
    } else if (method == "Page.loadEventFired") {
      report(view_line("page-loaded").add("uri", to_utf8(source_)));
      host_.navigation_completed(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    } else if (method == "Fetch.requestPaused") {
      answer_request(params);
    } else if (method == "Runtime.exceptionThrown") {
      // What the page did wrong shows in the test's reports.
      const Json* details = params.get("exceptionDetails");
      const Json* exception = details ? details->get("exception") : nullptr;
      report(view_line("page-error")
                 .add("text", exception ? exception->string_at("description")
                              : details ? details->string_at("text")
                                        : ""));
    } else if (method == "Runtime.consoleAPICalled") {
      std::string text;
      if (const Json* args = params.get("args"))
        for (const Json& arg : args->items)
          text += (text.empty() ? "" : " ") + arg.string_at("value", arg.string_at("description"));
      report(view_line("console").add("type", params.string_at("type")).add("text", text));
    } else if (method == "Page.windowOpen") {
      window_open(params);
    } else if (method == "Page.javascriptDialogOpening") {
      open_dialog(params);
    } else if (method == "Inspector.targetCrashed") {
      host_.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    }
  }

  // The page asked for a window: the host hears of it with the features the
  // page gave ("width=640" and the like). The browser's own window for the
  // request is left to the browser; the host's answer decides what the
  // stand-in's web views do.
  void window_open(const Json& params) {
    Line request{"new-window", {}};
    request.add("uri", host_url(params.string_at("url")));
    if (const Json* features = params.get("windowFeatures")) {
      for (const Json& feature : features->items) {
        const size_t equals = feature.text.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = feature.text.substr(0, equals);
        if (key == "width" || key == "height" || key == "left" || key == "top")
          request.add(key, feature.text.substr(equals + 1));
      }
    }
    host_.new_window_requested(request);
  }

  // The browser's address of a document as the host would see it: the file
  // the host navigated to under its own name, other Linux files on drive Z:.
  std::string host_url(const std::string& url) const {
    if (url == navigated_browser_url_) return navigated_host_uri_;
    if (url.rfind(kStringOrigin, 0) == 0) return "about:blank";
    if (url.rfind("file:///", 0) == 0 && !(url.size() > 9 && url[9] == ':')) return "file:///Z:" + url.substr(7);
    return url;
  }

  // The page waits inside alert, confirm or prompt until the host's answer
  // goes back with Page.handleJavaScriptDialog.
  void open_dialog(const Json& params) {
    const std::string type = params.string_at("type");
    const COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = type == "confirm"        ? COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM
                                                 : type == "prompt"       ? COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT
                                                 : type == "beforeunload" ? COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD
                                                                          : COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    host_.script_dialog(
        kind, to_utf16(host_url(params.string_at("url"))), to_utf16(params.string_at("message")),
        to_utf16(params.string_at("defaultPrompt")), [this](bool accepted, const std::wstring& text) {
          command("Page.handleJavaScriptDialog",
                  std::string("{\"accept\":") + (accepted ? "true" : "false") + ",\"promptText\":" + quote(text) + "}",
                  nullptr);
        });
  }

  // Drags files (Windows paths, separated by "|") from the desktop onto the
  // page at (x, y) and drops them there, as a user would; reports "dragged"
  // once the drop was dispatched (with "error" when the browser refused).
  void drag_files(const Line& line) {
    std::string linux_paths;
    const std::wstring all = to_utf16(line.get("files"));
    for (size_t start = 0; start <= all.size();) {
      size_t bar = all.find(L'|', start);
      if (bar == std::wstring::npos) bar = all.size();
      const std::wstring path = all.substr(start, bar - start);
      dropped_files_[to_utf8(path.substr(path.find_last_of(L'\\') + 1))] = path;
      if (!linux_paths.empty()) linux_paths += ',';
      linux_paths += quote(wine_unix_path(path));
      start = bar + 1;
    }
    const std::string at = ",\"x\":" + line.get("x", "20") + ",\"y\":" + line.get("y", "20");
    const std::string data = ",\"data\":{\"items\":[],\"files\":[" + linux_paths + "],\"dragOperationsMask\":1}";
    for (const char* type : {"dragEnter", "dragOver"})
      command("Input.dispatchDragEvent", std::string("{\"type\":\"") + type + "\"" + at + data + "}", nullptr);
    command("Input.dispatchDragEvent", "{\"type\":\"drop\"" + at + data + "}",
            [this](const Json* result, const std::string& error) {
              Line out = view_line("dragged");
              if (!result) out.add("error", error);
              report(out);
            });
  }

  void page_message(const std::string& payload) {
    Json envelope;
    if (!parse_json(payload, envelope)) return;
    const std::wstring source = to_utf16(host_url(envelope.string_at("u")));
    std::vector<std::wstring> files;
    if (const Json* names = envelope.get("f")) {
      for (const Json& name : names->items) {
        const auto dropped = dropped_files_.find(name.text);
        files.push_back(dropped == dropped_files_.end() ? std::wstring() : dropped->second);
      }
    }
    if (const Json* text = envelope.get("s")) {
      host_.deliver_web_message_with_files(source, to_utf16(text->raw), to_utf16(text->text), files);
    } else if (const Json* value = envelope.get("j")) {
      host_.deliver_web_message_with_files(source, to_utf16(value->raw), std::nullopt, files);
    }
  }

  void answer_request(const Json& params) {
    const std::string request = params.string_at("requestId");
    const Json* what = params.get("request");
    const std::string url = what ? what->string_at("url") : std::string();
    auto strings = strings_.find(url);
    if (strings != strings_.end()) return fulfill(request, 200, "text/html; charset=utf-8", strings->second);
    for (const auto& served : served_) {
      if (url.rfind(served.origin + "/", 0) != 0) continue;
      std::string path = url.substr(served.origin.size() + 1);
      path = percent_decode(path.substr(0, path.find_first_of("?#")));
      if (path.empty() || path.back() == '/') path += "index.html";
      std::string body;
      std::wstring file = served.folder;
      for (wchar_t c : to_utf16(path)) file += c == L'/' ? L'\\' : c;
      // Nothing outside the folder is served.
      if (path.find("..") != std::string::npos || !read_whole_file(file, body))
        return fulfill(request, 404, "text/plain", "");
      return fulfill(request, 200, content_type(path), body);
    }
    cdp_.send("Fetch.continueRequest", "{\"requestId\":" + quote(request) + "}", session_, nullptr);
  }

  void fulfill(const std::string& request, int status, const std::string& type, const std::string& body) {
    const std::string headers = type.empty() ? "[]" : "[{\"name\":\"Content-Type\",\"value\":" + quote(type) + "}]";
    cdp_.send("Fetch.fulfillRequest",
              "{\"requestId\":" + quote(request) + ",\"responseCode\":" + std::to_string(status) +
                  ",\"responseHeaders\":" + headers + ",\"body\":\"" + base64_encode(body) + "\"}",
              session_, nullptr);
  }

  void remove_identifier(const std::string& identifier) {
    command("Page.removeScriptToEvaluateOnNewDocument", "{\"identifier\":" + quote(identifier) + "}", nullptr);
  }

  CookieJar* cookie_jar() override { return &cookies_; }

  // PrintToPdf: the browser's own print to PDF, written where the host asked.
  void print_to_pdf(const std::wstring& path, PdfDone done) override {
    command("Page.printToPDF", "{}", [this, path, done](const Json* result, const std::string& error) {
      std::string pdf;
      Line out = view_line("print-to-pdf").add("path", to_utf8(path));
      const bool written =
          result && base64_decode(result->string_at("data"), pdf) && !pdf.empty() && write_whole_file(path, pdf);
      report(written ? out.add("bytes", std::to_string(pdf.size())) : out.add("error", result ? "not written" : error));
      done(S_OK, written);
    });
  }

  // The page as the browser rendered it, as a PNG file: path (a Windows path),
  // and optionally width and height of the viewport in CSS pixels.
  void screenshot(const Line& line) {
    const std::string width = line.get("width"), height = line.get("height");
    if (!width.empty() && !height.empty())
      command("Emulation.setDeviceMetricsOverride",
              "{\"width\":" + std::to_string(std::atoi(width.c_str())) + ",\"height\":" +
                  std::to_string(std::atoi(height.c_str())) + ",\"deviceScaleFactor\":1,\"mobile\":false}",
              nullptr);
    command("Page.captureScreenshot", "{\"format\":\"png\"}",
            [this, path = line.get("path")](const Json* result, const std::string& error) {
              std::string png;
              Line out = view_line("screenshot").add("path", path);
              if (!result || !base64_decode(result->string_at("data"), png) || png.empty()) {
                report(out.add("error", result ? "no image" : error));
                return;
              }
              if (!write_whole_file(to_utf16(path), png)) {
                report(out.add("error", "cannot write " + path));
                return;
              }
              report(out.add("bytes", std::to_string(png.size())));
            });
  }

  // The browser's cookies through the Network domain of the page's session.
  class Cookies final : public CookieJar {
   public:
    explicit Cookies(BrowserPage& page) : page_(page) {}
    void list(const std::wstring& uri, Listed done) override {
      // The browser may answer a list before a change asked for earlier is
      // in (a delete looks the cookie up first): a list waits for them, as
      // the runtime's own calls are served in order.
      if (writes_in_flight_ > 0) {
        after_writes_.push_back([this, uri, done = std::move(done)]() mutable { list(uri, std::move(done)); });
        return;
      }
      const bool all = uri.empty();
      page_.command(all ? "Network.getAllCookies" : "Network.getCookies",
                    all ? "{}" : "{\"urls\":[" + quote(to_utf8(uri)) + "]}",
                    [done](const Json* result, const std::string&) {
                      const Json* cookies = result ? result->get("cookies") : nullptr;
                      if (!cookies) return done(E_FAIL, {});
                      std::vector<CookieData> listed;
                      for (const Json& c : cookies->items) listed.push_back(from_browser(c));
                      done(S_OK, std::move(listed));
                    });
    }
    void add(const CookieData& c) override {
      std::string params = "{\"name\":" + quote(to_utf8(c.name)) + ",\"value\":" + quote(to_utf8(c.value)) +
                           ",\"domain\":" + quote(to_utf8(c.domain)) + ",\"path\":" + quote(to_utf8(c.path)) +
                           ",\"secure\":" + (c.secure ? "true" : "false") +
                           ",\"httpOnly\":" + (c.http_only ? "true" : "false") + ",\"sameSite\":\"" +
                           (c.same_site == COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT ? "Strict"
                            : c.same_site == COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX  ? "Lax"
                                                                                     : "None") +
                           "\"";
      if (c.expires >= 0) {
        char expires[64];
        std::snprintf(expires, sizeof(expires), "%.17g", c.expires);
        params += std::string(",\"expires\":") + expires;
      }
      params += "}";
      write("Network.setCookie", params);
      report(cookie_line("cookie-added", c));
    }
    void remove(const CookieData& c) override {
      write("Network.deleteCookies", "{\"name\":" + quote(to_utf8(c.name)) + ",\"domain\":" +
                                         quote(to_utf8(c.domain)) + ",\"path\":" + quote(to_utf8(c.path)) + "}");
      report(cookie_line("cookie-deleted", c));
    }

   private:
    void write(const std::string& method, const std::string& params) {
      ++writes_in_flight_;
      page_.command(method, params, [this](const Json*, const std::string&) {
        if (--writes_in_flight_ > 0) return;
        auto waiting = std::move(after_writes_);
        after_writes_.clear();
        for (auto& run : waiting) run();
      });
    }

    static CookieData from_browser(const Json& c) {
      CookieData out;
      out.name = to_utf16(c.string_at("name"));
      out.value = to_utf16(c.string_at("value"));
      out.domain = to_utf16(c.string_at("domain"));
      out.path = to_utf16(c.string_at("path"));
      const bool session = c.string_at("session") == "true";
      out.expires = session ? -1 : std::atof(c.string_at("expires", "-1").c_str());
      out.secure = c.string_at("secure") == "true";
      out.http_only = c.string_at("httpOnly") == "true";
      const std::string same_site = c.string_at("sameSite");
      out.same_site = same_site == "Strict" ? COREWEBVIEW2_COOKIE_SAME_SITE_KIND_STRICT
                      : same_site == "Lax"  ? COREWEBVIEW2_COOKIE_SAME_SITE_KIND_LAX
                                            : COREWEBVIEW2_COOKIE_SAME_SITE_KIND_NONE;
      return out;
    }
    BrowserPage& page_;
    int writes_in_flight_ = 0;
    std::vector<std::function<void()>> after_writes_;
  };

  struct Waiting {
    std::string method, params;
    Reply reply;
  };

  PageHost& host_;
  CdpConnection& cdp_;
  const std::vector<ServedOrigin> served_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int lost_token_ = 0;
  std::string target_, session_;
  std::string attach_error_;  // set when no page could be made: every command fails with it
  std::vector<Waiting> waiting_;
  std::wstring source_ = L"about:blank";
  std::string navigated_host_uri_, navigated_browser_url_;
  std::map<std::wstring, std::string> identifiers_;
  std::set<std::wstring> removed_before_known_;
  int scripts_in_flight_ = 0;                         // added, not yet confirmed by the browser
  std::vector<std::function<void()>> after_scripts_;  // navigations waiting for them
  std::map<int, ScriptDone> running_;
  int next_running_ = 0;
  std::map<std::string, std::string> strings_;
  std::map<std::string, std::wstring> dropped_files_;  // file name -> Windows path of files dragged onto the page
  int string_pages_ = 0;
  // Ids are unique per process, as the runtime's are.
  static inline int script_counter_ = 0;
  Cookies cookies_{*this};
};

}  // namespace

std::unique_ptr<PageModel> make_browser_page(PageHost& host) {
  CdpConnection* cdp = CdpConnection::shared();
  if (!cdp) return nullptr;
  return std::make_unique<BrowserPage>(host, *cdp);
}

}  // namespace mirelo::standin
