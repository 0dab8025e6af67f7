// Handlers of commands whose feature is not built yet. A command that
// carries a request id is answered at once with {"ok":false,"error":"not
// built in"}, so that no backend request or page promise waits for ever;
// the others do nothing. The feature that owns a command replaces its
// handler here when it lands, and with it this answer.
#include <string>

#include "wire/command_handlers_win.h"
#include "wire/page_bridge_win.h"
#include "wire/reply_bodies.h"
#include "wire/transport_win.h"

namespace mirelo {
namespace {

// Dialogs and find take page call ids as well as backend ones: their answer
// goes through answer_request, which knows all three id forms.
void answer_not_built_in(const std::string& id) { answer_request(id, false, std::string(kNotBuiltIn)); }

}  // namespace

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

// page dialogs and permissions: PERMCHK, PERMREQ
void run_command(Engine*, PermissionRecord& rec) { send_not_built_in(rec.id); }
// secrets and cookies: SECRET, COOKIES
void run_command(Engine*, SecretRecord& rec) { send_not_built_in(rec.id); }
void run_command(Engine*, CookiesRecord& rec) { send_not_built_in(rec.id); }
// speech: VOICES, SAYSTOP, SAY
void run_command(Engine*, VoicesRecord& rec) { send_not_built_in(rec.id); }
void run_command(Engine*, SayStopRecord&) {}
void run_command(Engine*, SayRecord& rec) { send_not_built_in(rec.id); }
// capture, thumbnails, printing and find: PDF, CAPTURE, THUMB, FIND, STOPFIND
void run_command(Engine*, PdfRecord& rec) { send_not_built_in(rec.id); }
void run_command(Engine*, CaptureRecord& rec) { send_not_built_in(rec.id); }
void run_command(Engine*, ThumbRecord& rec) { send_not_built_in(rec.id); }
void run_command(Engine*, FindRecord& rec) { answer_not_built_in(rec.id); }
void run_command(Engine*, StopFindRecord& rec) { answer_not_built_in(rec.id); }
// drag-out: DRAGOUT
void run_command(Engine*, DragOutRecord&) {}
// user verification: AUTH
void run_command(Engine*, AuthRecord& rec) { send_not_built_in(rec.id); }

// popups: POPUPR
void run_command(Engine*, PopupAnswerRecord&) {}

// audio tap: AUDIOTAP, AUDIOTAP STOP
// On the reader thread, like the tap it stands for.
void audiotap_start(AudioTapRecord& rec) { send_not_built_in(rec.id); }
void audiotap_stop() {}

}  // namespace mirelo
