/*
 * Delivers a right-click to a list of handlers and reports the outcome. One arguments object
 * carries the location to the handlers in turn and gathers what they set, so a later handler sees
 * an earlier one's choice. The report reads that same object once the last handler has returned.
 */
#include "testsupport/webview2/context_menu_args.h"

#include <cstdlib>
#include <string>

#include "testsupport/webview2/com_object.h"

namespace mirelo::standin {
namespace {

class ContextMenuArgs final : public ComObject<ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  explicit ContextMenuArgs(POINT location) : ComObject("context-menu-args"), location_(location) {}

  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Cleared before the unsupported result, so a caller that ignores the failure finds null and
    // not an uninitialised pointer.
    if (value) *value = nullptr;
    STANDIN_UNSUPPORTED(get_MenuItems)
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (value) *value = nullptr;
    STANDIN_UNSUPPORTED(get_ContextMenuTarget)
  }
  STANDIN_GETTER(Location, POINT, location_)
  HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32 value) override {
    STANDIN_OWNER_THREAD_ONLY();
    selected_ = value;
    return S_OK;
  }
  STANDIN_GETTER(SelectedCommandId, INT32, selected_)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Any nonzero value is stored as TRUE, so putting 5 reads back as 1.
    handled_ = value ? TRUE : FALSE;
    return S_OK;
  }
  STANDIN_GETTER(Handled, BOOL, handled_)
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (value) *value = nullptr;
    STANDIN_UNSUPPORTED(GetDeferral)
  }
  BOOL handled() const { return handled_; }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2ContextMenuRequestedEventArgs; }
  POINT location_;
  // Stays -1 until a handler picks a command; the pick can be read back but is not reported.
  INT32 selected_ = -1;
  BOOL handled_ = FALSE;
};

}  // namespace

POINT context_menu_location(const Line& line) {
  // Missing or non-numeric text counts as 0: x=12 with no y gives {12, 0}.
  return {std::atoi(line.get("x", "0").c_str()), std::atoi(line.get("y", "0").c_str())};
}

void raise_context_menu(int view, ICoreWebView2* sender, POINT location,
                        const std::vector<ICoreWebView2ContextMenuRequestedEventHandler*>& handlers) {
  auto* args = new ContextMenuArgs(location);
  for (auto* handler : handlers) {
    // The result is ignored, so a failing handler neither stops the later ones nor skips its own
    // release.
    handler->Invoke(sender, args);
    handler->Release();
  }
  report(Line{"context-menu", {}}
             .add("view", std::to_string(view))
             .add("x", std::to_string(location.x))
             .add("y", std::to_string(location.y))
             .add("handled", args->handled() ? "1" : "0"));
  // Must follow the report, which still reads handled() from the object.
  args->Release();
}

}  // namespace mirelo::standin
