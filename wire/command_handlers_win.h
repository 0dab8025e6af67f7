#pragma once
// The UI-thread handler of every posted command record, and the entries the
// reader thread calls for the audio tap. Each acting feature defines its own
// overloads (a feature not built yet answers a request id with
// send_not_built_in). All run_command overloads run on the UI thread (posted with post_to_ui);
// `engine` is null in no-main-window mode.
#include "wire/commands.h"

namespace webview::detail {
class engine_base;
}

namespace mirelo {

using Engine = webview::detail::engine_base;

// ---- page bridge, titles and sizes ----
void run_command(Engine* engine, RetRecord& rec);    // answer_request of the page call
void run_command(Engine* engine, EvalRecord& rec);   // EVAL, PRINT, PRINT@
void run_command(Engine* engine, TitleRecord& rec);  // title_window
void run_command(Engine* engine, SizeRecord& rec);   // size_window

// ---- windows ----
void run_command(Engine* engine, WinOpenRecord& rec);   // open_window
void run_command(Engine* engine, WinCloseRecord& rec);  // close_window
void run_command(Engine* engine, WinOpRecord& rec);     // window_op
void run_command(Engine* engine, ChromeRecord& rec);    // apply_chrome
void run_command(Engine* engine, DragRequest& rec);     // start_window_drag

// ---- menus, tray, context menus ----
void run_command(Engine* engine, MenuResetRecord& rec);
void run_command(Engine* engine, MenuBarRequest& rec);         // attach_menu_bar
void run_command(Engine* engine, MenuUpdateRecord& rec);       // MENUUPD
void run_command(Engine* engine, TrayRequest& rec);            // apply_tray
void run_command(Engine* engine, ContextMenuRequest& rec);     // apply_context_menu
void run_command(Engine* engine, ContextSuppressRecord& rec);  // apply_context_suppression

// ---- input ----
void run_command(Engine* engine, HotkeyRecord& rec);     // register_hotkey
void run_command(Engine* engine, KeystrokeRecord& rec);  // send_keystroke

// ---- dialogs, clipboard, queries, notifications ----
void run_command(Engine* engine, DialogRecord& rec);
void run_command(Engine* engine, ClipWriteRecord& rec);
void run_command(Engine* engine, ClipWatchRecord& rec);
void run_command(Engine* engine, QueryRecord& rec);
void run_command(Engine* engine, NotifyRecord& rec);

// ---- shell, system and web view services ----
void run_command(Engine* engine, PermissionRecord& rec);
void run_command(Engine* engine, ShellRecord& rec);
void run_command(Engine* engine, PowerRecord& rec);
void run_command(Engine* engine, SoundRecord& rec);
void run_command(Engine* engine, SecretRecord& rec);
void run_command(Engine* engine, CookiesRecord& rec);
void run_command(Engine* engine, AttentionRecord& rec);
void run_command(Engine* engine, BadgeRecord& rec);
void run_command(Engine* engine, ProgressRecord& rec);
void run_command(Engine* engine, AppIconRecord& rec);
void run_command(Engine* engine, LoginRecord& rec);
void run_command(Engine* engine, VoicesRecord& rec);
void run_command(Engine* engine, SayStopRecord& rec);
void run_command(Engine* engine, SayRecord& rec);  // do_say
void run_command(Engine* engine, PdfRecord& rec);
void run_command(Engine* engine, CaptureRecord& rec);
void run_command(Engine* engine, ThumbRecord& rec);
void run_command(Engine* engine, DragOutRecord& rec);  // do_dragout
void run_command(Engine* engine, AuthRecord& rec);

// ---- printing, navigation, quitting, find ----
void run_command(Engine* engine, ReloadRecord& rec);
void run_command(Engine* engine, NavAnswerRecord& rec);
void run_command(Engine* engine, QuitAnswerRecord& rec);
void run_command(Engine* engine, PopupAnswerRecord& rec);
void run_command(Engine* engine, FindRecord& rec);
void run_command(Engine* engine, StopFindRecord& rec);
void run_command(Engine* engine, QuitRecord& rec);  // terminate

// Ends the message loop: the terminate operation of QUIT, of an answered quit
// query and of the end of the pipe. UI thread only.
void request_terminate();

// Reader thread: AUDIOTAP starts the capture thread (waiting for a previous
// one to finish first); AUDIOTAP STOP clears the running flag and joins it.
void audiotap_start(AudioTapRecord& rec);
void audiotap_stop();

}  // namespace mirelo
