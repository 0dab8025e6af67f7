#pragma once
// The backend's commands as parsed records. The reader thread recognises each
// line by its leading keyword and turns it into one of the records below;
// `on_reader` says where the command is carried out: on the reader thread
// itself (true) or posted to the UI thread with post_to_ui (false).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/line_framer.h"
#include "wire/menu_model.h"

namespace mirelo {

// ---- page bridge, titles and sizes ----------------------------------------

// RET {seq} {status} {json}: the backend's answer to a page call.
struct RetRecord {
  static constexpr bool on_reader = false;
  std::string seq;
  int status = 0;
  std::string json;
  bool operator==(const RetRecord&) const = default;
};

// EVAL / EVAL@{window}; also PRINT and PRINT@ with "window.print()".
struct EvalRecord {
  static constexpr bool on_reader = false;
  std::string window;  // "main" for the plain form; "*" means every window
  std::string script;  // unescaped
  bool operator==(const EvalRecord&) const = default;
};

// TITLE / TITLE@{window}.
struct TitleRecord {
  static constexpr bool on_reader = false;
  std::string window;
  std::string title;  // as is
  bool operator==(const TitleRecord&) const = default;
};

// SIZE / SIZE@{window}: logical client size.
struct SizeRecord {
  static constexpr bool on_reader = false;
  int width = 0;
  int height = 0;
  std::string window;
  bool operator==(const SizeRecord&) const = default;
};

// ---- windows ----------------------------------------------------------------

// WINOPEN: fields of the tab-separated command, numbered from 0.
struct WinOpenRecord {
  static constexpr bool on_reader = false;
  std::string id, page, title;  // fields 0-2
  int width = 600, height = 400;  // field 3, "%dx%d"
  std::string frame, f5, transparent, f7, square, f9;  // fields 4-9, as texts
  bool has_position = false;  // fields 10 and 11 both present and non-empty
  int x = 0, y = 0;
  std::string menu;    // field 12
  std::string parent;  // field 14
  bool hidden = false; // field 16 is exactly "0"
  bool operator==(const WinOpenRecord&) const = default;
};

// PIPELOCK {pipe path}: tightens the pipe's DACL (lock_pipe).
struct PipeLockRecord {
  static constexpr bool on_reader = true;
  std::string path;
  bool operator==(const PipeLockRecord&) const = default;
};

struct WinCloseRecord {
  static constexpr bool on_reader = false;
  std::string window;
  bool operator==(const WinCloseRecord&) const = default;
};

// WINOP / WINOP@{window} {op}.
struct WinOpRecord {
  static constexpr bool on_reader = false;
  std::string window;
  std::string op;
  bool operator==(const WinOpRecord&) const = default;
};

// CHROME / CHROME@{window}: seven tab-separated texts, missing ones empty.
struct ChromeRecord {
  static constexpr bool on_reader = false;
  std::string window;
  std::array<std::string, 7> fields;
  bool operator==(const ChromeRecord&) const = default;
};

// DRAGWIN and RESIZEWIN: hand the pointer to the system's move or size loop.
struct DragRequest {
  static constexpr bool on_reader = false;
  std::string window;
  int hit_test = 0;  // 2 (caption) for DRAGWIN; 10-17 for the RESIZEWIN edges
  bool operator==(const DragRequest&) const = default;
};

// ---- menu, tray and context-menu blocks -------------------------------------
// MenuBarRequest, TrayRequest and ContextMenuRequest live in menu_model.h.

// MENURESET@{window}.
struct MenuResetRecord {
  static constexpr bool on_reader = false;
  std::string window;
  bool operator==(const MenuResetRecord&) const = default;
};

// CTXSUPPRESS {1/0}: the reader stores the flag at once (the context-menu
// handler reads it) and then posts the record as well.
struct ContextSuppressRecord {
  static constexpr bool on_reader = true;
  bool suppressed = false;
  bool operator==(const ContextSuppressRecord&) const = default;
};

// MENUUPD / MENUUPD@{window}: texts as sent, missing ones empty.
struct MenuUpdateRecord {
  static constexpr bool on_reader = false;
  std::string window;  // empty for the plain form: the app menu and every window's own menus
  std::string item_id, label, checked, enabled;
  bool operator==(const MenuUpdateRecord&) const = default;
};

// ---- input ------------------------------------------------------------------

// HKREG (all three) and HKUNREG (name only: no accelerator, no reply).
struct HotkeyRecord {
  static constexpr bool on_reader = false;
  std::string name;
  std::string accelerator;
  std::string reqid;
  bool operator==(const HotkeyRecord&) const = default;
};

struct KeystrokeRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string spec;
  bool operator==(const KeystrokeRecord&) const = default;
};

// ---- dialogs, clipboard, queries, notifications -----------------------------

struct DialogRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string kind;
  std::vector<std::string> values;  // the fields after the kind
  bool operator==(const DialogRecord&) const = default;
};

struct ClipWriteRecord {
  static constexpr bool on_reader = false;
  std::string text, html, image, fallback;  // unescaped, empty when absent
  std::vector<std::string> paths;           // unescaped, empty fields skipped
  bool operator==(const ClipWriteRecord&) const = default;
};

struct ClipWatchRecord {
  static constexpr bool on_reader = false;
  int interval = 0;  // milliseconds; 0 or less stops the watch
  bool operator==(const ClipWatchRecord&) const = default;
};

// GET {id} {query}.
struct QueryRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string query;
  bool operator==(const QueryRecord&) const = default;
};

struct NotifyRecord {
  static constexpr bool on_reader = false;
  std::string id, title, body, subtitle;
  bool sound = false;
  std::string actions;  // unescaped
  bool operator==(const NotifyRecord&) const = default;
};

// ---- shell, system and web view services ------------------------------------

// The common "{id} {rest}" form.
struct IdRestRecord {
  std::string id;
  std::string rest;
  bool operator==(const IdRestRecord&) const = default;
};

// PERMCHK and PERMREQ share one record and one handler.
struct PermissionRecord : IdRestRecord {
  static constexpr bool on_reader = false;
  bool operator==(const PermissionRecord&) const = default;
};
struct ShellRecord : IdRestRecord {
  static constexpr bool on_reader = false;
  bool operator==(const ShellRecord&) const = default;
};
struct PowerRecord : IdRestRecord {
  static constexpr bool on_reader = false;
  bool operator==(const PowerRecord&) const = default;
};
struct SecretRecord : IdRestRecord {
  static constexpr bool on_reader = false;
  bool operator==(const SecretRecord&) const = default;
};
struct CookiesRecord : IdRestRecord {
  static constexpr bool on_reader = false;
  bool operator==(const CookiesRecord&) const = default;
};
// LOGIN with an operation (without one it is answered at once).
struct LoginRecord : IdRestRecord {
  static constexpr bool on_reader = false;
  bool operator==(const LoginRecord&) const = default;
};
struct SayRecord : IdRestRecord {
  static constexpr bool on_reader = false;
  bool operator==(const SayRecord&) const = default;
};
struct ThumbRecord : IdRestRecord {
  static constexpr bool on_reader = false;
  bool operator==(const ThumbRecord&) const = default;
};

struct SoundRecord {
  static constexpr bool on_reader = false;
  std::string id;     // may be empty
  std::string sound;  // may be empty
  bool operator==(const SoundRecord&) const = default;
};

struct AttentionRecord {
  static constexpr bool on_reader = false;
  int count = 0;
  bool operator==(const AttentionRecord&) const = default;
};

struct BadgeRecord {
  static constexpr bool on_reader = false;
  std::string text;  // unescaped; empty clears
  bool operator==(const BadgeRecord&) const = default;
};

struct ProgressRecord {
  static constexpr bool on_reader = false;
  double value = -1;  // -1 when the line carries no value
  bool operator==(const ProgressRecord&) const = default;
};

struct AppIconRecord {
  static constexpr bool on_reader = false;
  std::string path;  // unescaped; empty for the bare word
  bool operator==(const AppIconRecord&) const = default;
};

struct VoicesRecord {
  static constexpr bool on_reader = false;
  std::string id;
  bool operator==(const VoicesRecord&) const = default;
};

struct SayStopRecord {
  static constexpr bool on_reader = false;
  bool operator==(const SayStopRecord&) const = default;
};

// PDF (main web view, window empty) and PDF@{window}.
struct PdfRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string rest;
  std::string window;
  bool operator==(const PdfRecord&) const = default;
};

struct CaptureRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string display = "0";  // display index text
  bool operator==(const CaptureRecord&) const = default;
};

// DRAGOUT / DRAGOUT@{window}: the window id is not used.
struct DragOutRecord {
  static constexpr bool on_reader = false;
  std::string first_field;         // unescaped field 0, not used on Windows
  std::vector<std::string> paths;  // unescaped, empty fields skipped
  bool operator==(const DragOutRecord&) const = default;
};

struct AuthRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string reason;  // unescaped; empty when none
  bool operator==(const AuthRecord&) const = default;
};

// A reply the reader writes itself at once: the fixed answers for commands
// this platform or build lacks, and LOGIN without an operation.
struct ImmediateReply {
  static constexpr bool on_reader = true;
  std::string id;
  std::string json;
  bool operator==(const ImmediateReply&) const = default;
};

// ---- audio tap, printing, navigation, quitting, find -------------------------

// AUDIOTAP STOP: clears the tap's running flag and waits for its thread.
struct AudioTapStopRecord {
  static constexpr bool on_reader = true;
  bool operator==(const AudioTapStopRecord&) const = default;
};

// AUDIOTAP {id} {scope}\t{flag}\t{interval}: the tap starts from the reader.
struct AudioTapRecord {
  static constexpr bool on_reader = true;
  std::string id;
  std::string scope = "system";
  bool flag = false;
  int interval = 80;  // milliseconds
  bool operator==(const AudioTapRecord&) const = default;
};

struct ReloadRecord {
  static constexpr bool on_reader = false;
  bool operator==(const ReloadRecord&) const = default;
};

// NAVR {id} {decision}.
struct NavAnswerRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string decision;
  bool operator==(const NavAnswerRecord&) const = default;
};

// QUITHOOK 1 / QUITHOOK 0: stored atomically by the reader.
struct QuitHookRecord {
  static constexpr bool on_reader = true;
  bool on = false;
  bool operator==(const QuitHookRecord&) const = default;
};

// QUITR {qid} {answer}.
struct QuitAnswerRecord {
  static constexpr bool on_reader = false;
  long qid = 0;
  bool yes = false;
  bool operator==(const QuitAnswerRecord&) const = default;
};

// POPUPR {id} {decision}.
struct PopupAnswerRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string decision;
  bool operator==(const PopupAnswerRecord&) const = default;
};

struct FindRecord {
  static constexpr bool on_reader = false;
  std::string id;
  std::string text;
  bool forward = true;
  bool case_sensitive = false;
  bool operator==(const FindRecord&) const = default;
};

struct StopFindRecord {
  static constexpr bool on_reader = false;
  std::string id;
  bool operator==(const StopFindRecord&) const = default;
};

struct QuitRecord {
  static constexpr bool on_reader = false;
  bool operator==(const QuitRecord&) const = default;
};

using Command = std::variant<
    RetRecord, EvalRecord, TitleRecord, SizeRecord,
    WinOpenRecord, PipeLockRecord, WinCloseRecord, WinOpRecord, ChromeRecord, DragRequest,
    MenuResetRecord, MenuBarRequest, TrayRequest, ContextMenuRequest, ContextSuppressRecord, MenuUpdateRecord,
    HotkeyRecord, KeystrokeRecord,
    DialogRecord, ClipWriteRecord, ClipWatchRecord, QueryRecord, NotifyRecord,
    PermissionRecord, ShellRecord, PowerRecord, SoundRecord, SecretRecord, CookiesRecord, AttentionRecord,
    BadgeRecord, ProgressRecord, AppIconRecord, LoginRecord, VoicesRecord, SayStopRecord, SayRecord, PdfRecord,
    CaptureRecord, ThumbRecord, DragOutRecord, AuthRecord,
    ImmediateReply,
    AudioTapStopRecord, AudioTapRecord, ReloadRecord, NavAnswerRecord, QuitHookRecord, QuitAnswerRecord,
    PopupAnswerRecord, FindRecord, StopFindRecord, QuitRecord>;

// Owned by the reader thread; no other thread touches it.
struct ReaderState {
  LineFramer receive;  // parse_line never touches it

  bool menu_mode = false;
  bool tray_mode = false;
  bool context_mode = false;
  std::string menu_target;  // the window part of the last MENUBEGIN
  std::vector<Menu> top_menus;
  // The item lists being filled, the root list at the bottom; beside it the
  // SUB items whose submenus are still open (one fewer than lists).
  std::vector<std::vector<MenuItem>> levels = std::vector<std::vector<MenuItem>>(1);
  std::vector<MenuItem> open_submenus;
  // SUB lines ignored beyond kMaxMenuDepth that no SUBEND has closed yet.
  std::size_t ignored_submenus = 0;
  TrayRequest tray;
};

// Matches one line against the commands in their fixed order. Empty when the
// line is not a command, lacks a required space or field, or only changes the
// block state (MENUBEGIN, ITEM, ...).
std::optional<Command> parse_line(ReaderState& state, std::string_view line);

}  // namespace mirelo
