#pragma once
// alert, confirm, prompt and leave-page questions of every web view as native
// dialogs owned by the page's own window and titled with its origin, and the
// clipboard-read grant of the main web view. UI thread only.

namespace mirelo {

// Sets the script-dialog registration of every web view and the main web
// view's clipboard-read rule; call once at start-up, before the first web
// view is set up.
void install_page_dialog_hooks();

}  // namespace mirelo
