/*
 * Raises one new-window request from a control line and follows it to its end. raise_new_window
 * builds the arguments object, runs the handlers over it and gives up its own reference; what the
 * host decides meanwhile is only recorded there. The request ends straight after the handlers or,
 * when one of them took a deferral, in that deferral's Complete, and the deferral keeps the
 * arguments alive until then. Both ways lead through end(), which opens the new view first and
 * reports the outcome after it.
 */
#include "testsupport/webview2/new_window.h"

#include <cstdlib>
#include <string>

#include "testsupport/webview2/com_object.h"

namespace mirelo::standin {
namespace {

std::string bool_text(BOOL value) { return value ? "1" : "0"; }

// What the runtime answers a call made at the wrong moment (E_ILLEGAL_METHOD_CALL).
constexpr HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000EL);

// An absent or non-numeric field reads as 0. The unsigned parse lets 4294967295 through whole,
// where a signed 32-bit one would clamp it to 2147483647.
UINT32 feature(const Line& line, const char* key) {
  return static_cast<UINT32>(std::strtoul(line.get(key, "0").c_str(), nullptr, 10));
}

class WindowFeatures final : public ComObject<ICoreWebView2WindowFeatures> {
 public:
  // One field is enough for its pair: a line with only width=300 gives HasSize TRUE, Width 300 and
  // Height 0.
  explicit WindowFeatures(const Line& line)
      : ComObject("window-features"),
        has_size_(line.has("width") || line.has("height")),
        has_position_(line.has("left") || line.has("top")),
        width_(feature(line, "width")),
        height_(feature(line, "height")),
        left_(feature(line, "left")),
        top_(feature(line, "top")) {}

// The getters answer what the constructor read from the line, except the four ShouldDisplay ones,
// which are TRUE whatever the line says.
#define STANDIN_FEATURE(Name, Type, member)                    \
  HRESULT STDMETHODCALLTYPE get_##Name(Type* value) override { \
    STANDIN_OWNER_THREAD_ONLY();                               \
    if (!value) return E_POINTER;                              \
    *value = member;                                           \
    return S_OK;                                               \
  }
  STANDIN_FEATURE(HasPosition, BOOL, has_position_)
  STANDIN_FEATURE(HasSize, BOOL, has_size_)
  STANDIN_FEATURE(Left, UINT32, left_)
  STANDIN_FEATURE(Top, UINT32, top_)
  STANDIN_FEATURE(Height, UINT32, height_)
  STANDIN_FEATURE(Width, UINT32, width_)
  STANDIN_FEATURE(ShouldDisplayMenuBar, BOOL, TRUE)
  STANDIN_FEATURE(ShouldDisplayStatus, BOOL, TRUE)
  STANDIN_FEATURE(ShouldDisplayToolbar, BOOL, TRUE)
  STANDIN_FEATURE(ShouldDisplayScrollBars, BOOL, TRUE)
#undef STANDIN_FEATURE

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2WindowFeatures; }
  BOOL has_size_, has_position_;
  UINT32 width_, height_, left_, top_;
};

// Deferral and NewWindowArgs use each other, so Deferral's bodies are defined below, once
// NewWindowArgs is complete.
class NewWindowArgs;

class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(NewWindowArgs* args);
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  ~Deferral() override;
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2Deferral; }
  NewWindowArgs* args_;  // one reference until completed
};

class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(int view, const Line& line, OpenInNewView open)
      : ComObject("new-window-args"),
        view_(view),
        uri_(to_utf16(line.get("uri"))),
        user_initiated_(line.get("user", "1") != "0"),
        features_fail_(line.get("features") == "fail"),
        line_(line),
        open_(std::move(open)) {}

  STANDIN_GETTER(Uri, LPWSTR, uri_)
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (ended_) return kIllegalMethodCall;  // as the runtime: too late once the request ended
    // The new reference is taken before the old one is dropped, so that putting the same view
    // again cannot destroy it in between. A null value just clears the view.
    if (value) value->AddRef();
    if (new_window_) new_window_->Release();
    new_window_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    // The caller gets a reference of its own; with no view put so far the answer is S_OK and null.
    if (new_window_) new_window_->AddRef();
    *value = new_window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    STANDIN_OWNER_THREAD_ONLY();
    handled_ = value ? TRUE : FALSE;
    return S_OK;
  }
  STANDIN_GETTER(Handled, BOOL, handled_)
  STANDIN_GETTER(IsUserInitiated, BOOL, user_initiated_)
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = nullptr;
    // A request gives out one deferral at most, and none once it has ended.
    if (ended_ || deferred_) return kIllegalMethodCall;
    // Stays true after Complete, so handlers_done() leaves the request alone even when the host
    // completed the deferral inside a handler.
    deferred_ = true;
    *value = new Deferral(this);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = nullptr;
    if (features_fail_) return E_FAIL;
    *value = new WindowFeatures(line_);
    return S_OK;
  }

  // The handlers have run: a request without a deferral ends now.
  void handlers_done() {
    if (!deferred_) end();
  }
  // The request ends once: the new view (when given) loads the address.
  void end() {
    if (ended_) return;
    // Set before open_ runs, so that a call coming back into this object from there finds the
    // request ended.
    ended_ = true;
    // The view is opened whenever one was put, whatever handled_ says; without one new_view is
    // reported as 0.
    const int new_view = new_window_ ? open_(new_window_, uri_) : 0;
    report(Line{"new-window-done", {}}
               .add("view", std::to_string(view_))
               .add("uri", to_utf8(uri_))
               .add("handled", bool_text(handled_))
               .add("deferred", deferred_ ? "1" : "0")
               .add("new_view", std::to_string(new_view)));
  }

 private:
  ~NewWindowArgs() override {
    if (new_window_) new_window_->Release();
  }
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2NewWindowRequestedEventArgs; }

  int view_;
  std::wstring uri_;
  BOOL user_initiated_;
  bool features_fail_;
  // A copy, because with a deferral the host may ask for the window features after
  // raise_new_window has returned.
  Line line_;
  OpenInNewView open_;
  ICoreWebView2* new_window_ = nullptr;
  BOOL handled_ = FALSE;
  bool deferred_ = false, ended_ = false;
};

Deferral::Deferral(NewWindowArgs* args) : ComObject("deferral"), args_(args) { args_->AddRef(); }

Deferral::~Deferral() {
  // Still set only when Complete was not called; the reference is given back without ending the
  // request, so no new-window-done is reported.
  if (args_) args_->Release();
}

HRESULT STDMETHODCALLTYPE Deferral::Complete() {
  STANDIN_OWNER_THREAD_ONLY();
  if (!args_) return kIllegalMethodCall;  // completed already
  NewWindowArgs* args = args_;
  // Cleared first, so a second Complete, even one made while end() runs, is refused and the
  // destructor does not release again.
  args_ = nullptr;
  args->end();
  // Comes after end(), as this may be the last reference to the arguments.
  args->Release();
  return S_OK;
}

}  // namespace

// Each handler arrives with a reference that is given up here after its call, so the caller must
// not release the handlers again.
void raise_new_window(ICoreWebView2* sender, int view,
                      const std::vector<ICoreWebView2NewWindowRequestedEventHandler*>& handlers, const Line& line,
                      OpenInNewView open) {
  auto* args = new NewWindowArgs(view, line, std::move(open));
  for (auto* handler : handlers) {
    handler->Invoke(sender, args);
    handler->Release();
  }
  args->handlers_done();
  args->Release();
}

}  // namespace mirelo::standin
