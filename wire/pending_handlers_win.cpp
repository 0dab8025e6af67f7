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

// window state and geometry: TITLE, SIZE
void run_command(Engine*, TitleRecord&) {}
void run_command(Engine*, SizeRecord&) {}

// window registry: WINOPEN, WINCLOSE
void run_command(Engine*, WinOpenRecord&) {}
void run_command(Engine*, WinCloseRecord&) {}
// window operations: WINOP
void run_command(Engine*, WinOpRecord&) {}
// window chrome and dragging: CHROME, DRAGWIN, RESIZEWIN
void run_command(Engine*, ChromeRecord&) {}
void run_command(Engine*, DragRequest&) {}

// menus: MENURESET, MENUEND, MENUUPD
void run_command(Engine*, MenuResetRecord&) {}
void run_command(Engine*, MenuBarRequest&) {}
void run_command(Engine*, MenuUpdateRecord&) {}
// tray: TRAYEND, TRAYREMOVE
void run_command(Engine*, TrayRequest&) {}
// context menus: CTXEND, CTXCLEAR, CTXSUPPRESS
void run_command(Engine*, ContextMenuRequest&) {}
void run_command(Engine*, ContextSuppressRecord&) {}

// hotkeys and keystrokes: HKREG, HKUNREG, KEYSTROKE
void run_command(Engine*, HotkeyRecord& rec) {
  if (!rec.reqid.empty()) send_not_built_in(rec.reqid);  // HKUNREG carries none
}
void run_command(Engine*, KeystrokeRecord& rec) { send_not_built_in(rec.id); }

// dialogs: DLG
void run_command(Engine*, DialogRecord& rec) { answer_not_built_in(rec.id); }
// clipboard: CLIPWRITE, CLIPWATCH
void run_command(Engine*, ClipWriteRecord&) {}
void run_command(Engine*, ClipWatchRecord&) {}
// system queries: GET
void run_command(Engine*, QueryRecord& rec) { send_not_built_in(rec.id); }
// notifications: NOTIFY
void run_command(Engine*, NotifyRecord&) {}

// page dialogs and permissions: PERMCHK, PERMREQ
void run_command(Engine*, PermissionRecord& rec) { send_not_built_in(rec.id); }
// shell, power, sound, login and taskbar: SHELL, POWER, SOUND, ATTENTION, BADGE, PROGRESS, APPICON, LOGIN
void run_command(Engine*, ShellRecord& rec) { send_not_built_in(rec.id); }
void run_command(Engine*, PowerRecord& rec) { send_not_built_in(rec.id); }
// The bare word SOUND is answered too, to the empty id.
void run_command(Engine*, SoundRecord& rec) { send_not_built_in(rec.id); }
void run_command(Engine*, AttentionRecord&) {}
void run_command(Engine*, BadgeRecord&) {}
void run_command(Engine*, ProgressRecord&) {}
void run_command(Engine*, AppIconRecord&) {}
void run_command(Engine*, LoginRecord& rec) { send_not_built_in(rec.id); }

// navigation policy: RELOAD, NAVR
void run_command(Engine*, ReloadRecord&) {}
void run_command(Engine*, NavAnswerRecord&) {}
// popups: POPUPR
void run_command(Engine*, PopupAnswerRecord&) {}

}  // namespace mirelo
