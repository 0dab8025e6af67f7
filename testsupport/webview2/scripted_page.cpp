#include <cstdlib>
#include <memory>
#include <vector>

#include "testsupport/webview2/page_model.h"
#include "testsupport/webview2/standin_runtime.h"
#include "testsupport/webview2/whole_files.h"
#include "wire/json_quote.h"

namespace mirelo::standin {
namespace {

class ScriptedPage final : public PageModel {
 public:
  explicit ScriptedPage(PageHost& host) : host_(host) {}

  ~ScriptedPage() override { *alive_ = false; }

  // As the runtime: the document stays what it was until the navigation
  // commits, later from the message loop; a script run before then runs in
  // the old document (about:blank for a new web view) and is lost with it.
  void navigate(const std::wstring& uri) override {
    report(view_line("navigate").add("uri", to_utf8(uri)));
    if (manual_navigation_) {
      // The test raises every navigation event itself (nav-start ... nav-complete).
      source_ = uri;
      return;
    }
    const unsigned number = ++navigations_;
    post_to_ui([this, uri, number, alive = alive_] {
      if (!*alive || number != navigations_) return;
      source_ = uri;
      report(view_line("navigation-committed").add("uri", to_utf8(uri)));
      host_.navigation_completed(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    });
  }

  void navigate_to_string(const std::wstring& html) override {
    source_ = L"about:blank";
    report(view_line("navigate-to-string").add("html", to_utf8(html)));
  }

  std::wstring source() const override { return source_; }

  std::wstring add_script(const std::wstring& text) override {
    std::wstring id = std::to_wstring(++script_counter_);
    scripts_.push_back({id, text});
    report(view_line("script-added").add("id", to_utf8(id)).add("text", to_utf8(text)));
    return id;
  }

  void remove_script(const std::wstring& id) override {
    std::erase_if(scripts_, [&](const Script& s) { return s.id == id; });
    report(view_line("script-removed").add("id", to_utf8(id)));
  }

  void execute_script(const std::wstring& text, ScriptDone done) override {
    report(view_line("execute-script").add("text", to_utf8(text)).add("document", to_utf8(source_)));
    done(S_OK, script_result_);
  }

  // The web view reports it; no script here listens.
  void post_web_message(const std::wstring&, bool) override {}

  // A small PDF; the test can make the next prints fail with "pdf-fail".
  void print_to_pdf(const std::wstring& path, PdfDone done) override {
    Line line = view_line("print-to-pdf").add("path", to_utf8(path));
    bool written = false;
    if (!pdf_failures_left_) {
      written = write_whole_file(path, "%PDF-1.4\n% stand-in page\n%%EOF\n");
    } else {
      --pdf_failures_left_;
    }
    report(line.add("written", written ? "1" : "0"));
    done(S_OK, written);
  }

  // One entry per control keyword: a new event is one more row.
  void control(const Line& line) override {
    if (line.keyword == "message") {
      std::wstring source = line.has("source") ? to_utf16(line.get("source")) : source_;
      if (line.has("json")) {
        host_.deliver_web_message(source, to_utf16(line.get("json")), std::nullopt);
      } else {
        std::string text = line.get("string");
        host_.deliver_web_message(source, to_utf16(mirelo::json_quote(text)), to_utf16(text));
      }
    } else if (line.keyword == "pdf-fail") {
      pdf_failures_left_ = std::atoi(line.get("count", "1").c_str());
    } else if (line.keyword == "script-result") {
      script_result_ = to_utf16(line.get("value", "null"));
    } else {
      report(view_line("unknown-control").add("keyword", line.keyword));
    }
  }

 private:
  struct Script {
    std::wstring id, text;
  };

  Line view_line(const char* keyword) const {
    return Line{keyword, {}}.add("view", std::to_string(host_.view_number()));
  }

  PageHost& host_;
  std::wstring source_ = L"about:blank";
  unsigned navigations_ = 0;
  // MIRELO_STANDIN_NAVIGATION=manual: navigations commit at once and raise no
  // NavigationCompleted of their own, for tests that drive the events.
  const bool manual_navigation_ = env_utf8(L"MIRELO_STANDIN_NAVIGATION") == "manual";
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<Script> scripts_;
  std::wstring script_result_ = L"null";
  int pdf_failures_left_ = 0;
  // Ids are unique per process, as the runtime's are.
  static inline int script_counter_ = 0;
};

}  // namespace

std::unique_ptr<PageModel> make_scripted_page(PageHost& host) { return std::make_unique<ScriptedPage>(host); }

}  // namespace mirelo::standin
