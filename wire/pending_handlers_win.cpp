// Handlers of commands whose feature is not built yet. A command that
// carries a request id is answered at once with {"ok":false,"error":"not
// built in"}, so that no backend request or page promise waits for ever;
// the others do nothing. The feature that owns a command replaces its
// handler here when it lands, and with it this answer.
#include <string>

#include "wire/command_handlers_win.h"
#include "wire/reply_bodies.h"
#include "wire/transport_win.h"

namespace mirelo {
// window chrome and dragging: CHROME, DRAGWIN, RESIZEWIN
void run_command(Engine*, ChromeRecord&) {}
void run_command(Engine*, DragRequest&) {}

// context menus: CTXEND, CTXCLEAR, CTXSUPPRESS
void run_command(Engine*, ContextMenuRequest&) {}
void run_command(Engine*, ContextSuppressRecord&) {}

// hotkeys and keystrokes: HKREG, HKUNREG, KEYSTROKE
void run_command(Engine*, HotkeyRecord& rec) {
  if (!rec.reqid.empty()) send_not_built_in(rec.reqid);  // HKUNREG carries none
}
void run_command(Engine*, KeystrokeRecord& rec) { send_not_built_in(rec.id); }

// popups: POPUPR
void run_command(Engine*, PopupAnswerRecord&) {}

}  // namespace mirelo
