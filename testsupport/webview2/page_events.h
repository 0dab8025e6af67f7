#pragma once
// Event arguments for what a page asks of its host: web messages that carry
// dropped files, script dialogs and permission requests. Each records what
// the host answered, for the web view to report once the handlers return.
#include <windows.h>

#include <string>
#include <vector>

#include "webview/detail/backends/webview2_api_win.h"

namespace mirelo::standin {

// The additional objects of a web message: one ICoreWebView2File per path,
// and an object that is no file for every empty path.
ICoreWebView2ObjectCollectionView* make_object_collection(const std::vector<std::wstring>& paths);

class ScriptDialogAnswer {
 public:
  virtual ~ScriptDialogAnswer() = default;
  virtual bool accepted() const = 0;
  // Set when the host called put_ResultText.
  virtual bool has_result() const = 0;
  virtual const std::wstring& result() const = 0;
};
// The arguments, and the answer read from the same object.
ICoreWebView2ScriptDialogOpeningEventArgs* make_script_dialog_args(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                                   std::wstring uri, std::wstring message,
                                                                   std::wstring default_text,
                                                                   const ScriptDialogAnswer** answer);

ICoreWebView2PermissionRequestedEventArgs* make_permission_args(COREWEBVIEW2_PERMISSION_KIND kind, std::wstring uri,
                                                                const COREWEBVIEW2_PERMISSION_STATE** state);

}  // namespace mirelo::standin
