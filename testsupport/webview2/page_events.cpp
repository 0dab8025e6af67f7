/*
 * Builds the objects a host receives when the page posts files, opens a dialog or asks for a
 * permission. The factories at the end return each object with the reference it was created with,
 * for the caller to release. For dialogs and permissions they also hand out a plain pointer into
 * the same object: the handlers write their answer through the COM interface, and the caller reads
 * it through that pointer afterwards, before it drops its last reference.
 */
#include "testsupport/webview2/page_events.h"

#include "testsupport/webview2/com_object.h"

namespace mirelo::standin {
namespace {

class FileObject final : public ComObject<ICoreWebView2File> {
 public:
  explicit FileObject(std::wstring path) : ComObject("file"), path_(std::move(path)) {}
  STANDIN_GETTER(Path, LPWSTR, path_)

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2File; }
  std::wstring path_;
};

// What a page may post besides files (a port, a frame): answers no ICoreWebView2File.
class OtherObject final : public ComObject<IUnknown> {
 public:
  OtherObject() : ComObject("other-object") {}

 private:
  bool answers(REFIID) const override { return false; }
};

// Keeps only the paths; the objects for them are made on demand.
class ObjectCollection final : public ComObject<ICoreWebView2ObjectCollectionView> {
 public:
  explicit ObjectCollection(std::vector<std::wstring> paths)
      : ComObject("object-collection"), paths_(std::move(paths)) {}
  STANDIN_GETTER(Count, UINT32, static_cast<UINT32>(paths_.size()))
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) override {
    STANDIN_OWNER_THREAD_ONLY();
    if (!value) return E_POINTER;
    *value = nullptr;
    // Valid indexes run from 0 to Count - 1, so an empty collection refuses index 0 as well. The
    // null stored above is what the caller then finds in value.
    if (index >= paths_.size()) return E_INVALIDARG;
    // Each call creates a new object and passes its reference to the caller, so asking twice for
    // one index gives two different objects.
    if (paths_[index].empty()) {
      *value = new OtherObject();
    } else {
      *value = new FileObject(paths_[index]);
    }
    return S_OK;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2ObjectCollectionView; }
  std::vector<std::wstring> paths_;
};

// One object with two faces: the host sees the COM interface, the web view reads the outcome
// through ScriptDialogAnswer. That second face carries no reference of its own.
class ScriptDialogArgs final : public ComObject<ICoreWebView2ScriptDialogOpeningEventArgs>, public ScriptDialogAnswer {
 public:
  ScriptDialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring uri, std::wstring message,
                   std::wstring default_text)
      : ComObject("script-dialog-args"),
        kind_(kind),
        uri_(std::move(uri)),
        message_(std::move(message)),
        default_(std::move(default_text)) {}

  STANDIN_GETTER(Uri, LPWSTR, uri_)
  STANDIN_GETTER(Kind, COREWEBVIEW2_SCRIPT_DIALOG_KIND, kind_)
  STANDIN_GETTER(Message, LPWSTR, message_)
  HRESULT STDMETHODCALLTYPE Accept() override {
    STANDIN_OWNER_THREAD_ONLY();
    accepted_ = true;
    return S_OK;
  }
  STANDIN_GETTER(DefaultText, LPWSTR, default_)
  STANDIN_GETTER(ResultText, LPWSTR, result_)
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // Null is stored as an empty text, yet has_result_ still becomes true, so a null or empty
    // answer can be told from no call at all.
    result_ = value ? value : L"";
    has_result_ = true;
    return S_OK;
  }
  // There is no deferral here, so the host has to answer while its handlers run.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override STANDIN_UNSUPPORTED(GetDeferral);

  bool accepted() const override { return accepted_; }
  bool has_result() const override { return has_result_; }
  const std::wstring& result() const override { return result_; }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2ScriptDialogOpeningEventArgs; }
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::wstring uri_, message_, default_, result_;
  // Without a call to Accept the dialog counts as not accepted.
  bool accepted_ = false, has_result_ = false;
};

class PermissionArgs final : public ComObject<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionArgs(COREWEBVIEW2_PERMISSION_KIND kind, std::wstring uri)
      : ComObject("permission-args"), kind_(kind), uri_(std::move(uri)) {}

  STANDIN_GETTER(Uri, LPWSTR, uri_)
  STANDIN_GETTER(PermissionKind, COREWEBVIEW2_PERMISSION_KIND, kind_)
  STANDIN_GETTER(IsUserInitiated, BOOL, TRUE)
  STANDIN_GETTER(State, COREWEBVIEW2_PERMISSION_STATE, state_)
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    STANDIN_OWNER_THREAD_ONLY();
    // A later call overwrites an earlier one, so with several handlers the last to set the state
    // wins.
    state_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override STANDIN_UNSUPPORTED(GetDeferral);

  // Points at the live field instead of copying it, so a reader that got the pointer before the
  // handlers ran sees what they put. It is valid only as long as the arguments are.
  const COREWEBVIEW2_PERMISSION_STATE* state() const { return &state_; }

 private:
  bool answers(REFIID iid) const override { return iid == IID_ICoreWebView2PermissionRequestedEventArgs; }
  COREWEBVIEW2_PERMISSION_KIND kind_;
  std::wstring uri_;
  // What the caller reads when no handler sets a state.
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

}  // namespace

ICoreWebView2ObjectCollectionView* make_object_collection(const std::vector<std::wstring>& paths) {
  return new ObjectCollection(paths);
}

ICoreWebView2ScriptDialogOpeningEventArgs* make_script_dialog_args(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                                   std::wstring uri, std::wstring message,
                                                                   std::wstring default_text,
                                                                   const ScriptDialogAnswer** answer) {
  auto* args = new ScriptDialogArgs(kind, std::move(uri), std::move(message), std::move(default_text));
  // The conversion to the second base has to happen here, where the full type is known, since that
  // base sits at another address than the interface returned below.
  if (answer) *answer = args;
  return args;
}

ICoreWebView2PermissionRequestedEventArgs* make_permission_args(COREWEBVIEW2_PERMISSION_KIND kind, std::wstring uri,
                                                                const COREWEBVIEW2_PERMISSION_STATE** state) {
  auto* args = new PermissionArgs(kind, std::move(uri));
  // Both out pointers, this one and answer above, are optional; null means the caller does not
  // want to read the outcome.
  if (state) *state = args->state();
  return args;
}

}  // namespace mirelo::standin
