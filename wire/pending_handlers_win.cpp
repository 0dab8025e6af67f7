// Handlers of commands whose feature is not built yet. Each does nothing for
// now and writes no reply: the feature that owns it answers once it lands.
#include "wire/command_handlers_win.h"

namespace mirelo {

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
void run_command(Engine*, HotkeyRecord&) {}
void run_command(Engine*, KeystrokeRecord&) {}

// dialogs: DLG
void run_command(Engine*, DialogRecord&) {}
// clipboard: CLIPWRITE, CLIPWATCH
void run_command(Engine*, ClipWriteRecord&) {}
void run_command(Engine*, ClipWatchRecord&) {}
// system queries: GET
void run_command(Engine*, QueryRecord&) {}
// notifications: NOTIFY
void run_command(Engine*, NotifyRecord&) {}

// page dialogs and permissions: PERMCHK, PERMREQ
void run_command(Engine*, PermissionRecord&) {}
// shell, power, sound, login and taskbar: SHELL, POWER, SOUND, ATTENTION, BADGE, PROGRESS, APPICON, LOGIN
void run_command(Engine*, ShellRecord&) {}
void run_command(Engine*, PowerRecord&) {}
void run_command(Engine*, SoundRecord&) {}
void run_command(Engine*, AttentionRecord&) {}
void run_command(Engine*, BadgeRecord&) {}
void run_command(Engine*, ProgressRecord&) {}
void run_command(Engine*, AppIconRecord&) {}
void run_command(Engine*, LoginRecord&) {}
// secrets and cookies: SECRET, COOKIES
void run_command(Engine*, SecretRecord&) {}
void run_command(Engine*, CookiesRecord&) {}
// speech: VOICES, SAYSTOP, SAY
void run_command(Engine*, VoicesRecord&) {}
void run_command(Engine*, SayStopRecord&) {}
void run_command(Engine*, SayRecord&) {}
// capture, thumbnails, printing and find: PDF, CAPTURE, THUMB, FIND, STOPFIND
void run_command(Engine*, PdfRecord&) {}
void run_command(Engine*, CaptureRecord&) {}
void run_command(Engine*, ThumbRecord&) {}
void run_command(Engine*, FindRecord&) {}
void run_command(Engine*, StopFindRecord&) {}
// drag-out: DRAGOUT
void run_command(Engine*, DragOutRecord&) {}
// user verification: AUTH
void run_command(Engine*, AuthRecord&) {}

// navigation policy: RELOAD, NAVR
void run_command(Engine*, ReloadRecord&) {}
void run_command(Engine*, NavAnswerRecord&) {}
// popups: POPUPR
void run_command(Engine*, PopupAnswerRecord&) {}

// audio tap: AUDIOTAP, AUDIOTAP STOP
void audiotap_start(AudioTapRecord&) {}
void audiotap_stop() {}

}  // namespace mirelo
