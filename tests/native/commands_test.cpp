/*
 * Checks the reader of the line protocol: parse_line takes a ReaderState and one line, and returns
 * the command to post, or nothing. Commands that fit on one line are checked from tables, with a
 * fresh state for each line. Menu bar, tray and context menu descriptions span several lines, so
 * `feed` keeps one state across them: BEGIN resets it, item lines gather in it, and END posts the
 * whole block. Other tests fix the fallback values, the clamping of numbers, which of two similar
 * commands wins, and which lines are ignored.
 */
#include "wire/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace mirelo {
namespace {

const std::string kUnsupported = R"({"ok":false,"error":"unsupported on windows"})";
const std::string kNotBuiltIn = R"({"ok":false,"error":"not built in"})";
const std::string kStatusUnsupported = R"({"status":"unsupported"})";

struct Case {
  std::string line;
  Command expected;
};

// Each line gets a fresh state, so no block mode carries over from the line before. The index is
// compared before the value, which tells a line read as the wrong command from one with a wrong
// field. A line that gives no command ends the table, because the result is dereferenced next.
void expect_commands(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    ReaderState state;
    std::optional<Command> got = parse_line(state, c.line);
    ASSERT_TRUE(got.has_value()) << c.line;
    EXPECT_EQ(got->index(), c.expected.index()) << c.line;
    EXPECT_TRUE(*got == c.expected) << c.line;
  }
}

// A command's target follows "@" and is "main" without it; "EVAL@ x" keeps an empty target. What
// comes after the expected words is taken whole, spaces included.
TEST(CommandParsing, PageBridgeTitlesAndSizes) {
  // EVAL text is unescaped from left to right: in `\\n` the two backslashes pair up first, so a
  // backslash and an n remain, while `\n` becomes a line break. TITLE text is passed on as it is.
  // Sizes start from 960 x 640 for main and 600 x 400 for other windows, and reading stops at the
  // first number that fails, so "SIZE x 5" never gets to the 5. A RET status that isn't a number
  // reads as 0.
  expect_commands({
      {"RET 7 0 {\"a\":1}", RetRecord{"7", 0, "{\"a\":1}"}},
      {"RET 7 -2 x y", RetRecord{"7", -2, "x y"}},
      {"RET main:3 abc ", RetRecord{"main:3", 0, ""}},
      {"EVAL alert(1)", EvalRecord{"main", "alert(1)"}},
      {"EVAL@side alert(1)", EvalRecord{"side", "alert(1)"}},
      {"EVAL@* a\\tb\\\\n\\n", EvalRecord{"*", "a\tb\\n\n"}},
      {"EVAL@ x", EvalRecord{"", "x"}},
      {"TITLE@w My  title\\n", TitleRecord{"w", "My  title\\n"}},
      {"TITLE Hello\r", TitleRecord{"main", "Hello\r"}},
      {"SIZE 800 600", SizeRecord{800, 600, "main"}},
      {"SIZE 800", SizeRecord{800, 640, "main"}},
      {"SIZE x 5", SizeRecord{960, 640, "main"}},
      {"SIZE -5 7", SizeRecord{-5, 7, "main"}},
      {"SIZE@w 800", SizeRecord{800, 400, "w"}},
      {"SIZE@w 1024 768", SizeRecord{1024, 768, "w"}},
      {"SIZE@w ", SizeRecord{600, 400, "w"}},
  });
}

// The C library leaves out-of-range numbers undefined (glibc wraps them, so
// a failed RET with status 4294967296 read as 0 would settle as a success):
// every number clamps to its type instead.
TEST(CommandParsing, NumbersBeyondTheirRangeClamp) {
  WinOpenRecord huge;
  huge.id = "w";
  huge.width = INT_MAX;
  huge.height = INT_MIN;
  huge.has_position = true;
  huge.x = INT_MIN;
  huge.y = INT_MAX;
  // Twenty nines exceed even a 64-bit long, so the QUITR lines clamp whether long has 32 or 64
  // bits.
  const std::string beyond_long = "99999999999999999999";
  // Some inputs would look reasonable after wrapping to 32 bits: 4294967296 would become 0,
  // 4294967297 would become 1, and 4294967376 would become 80, the normal tap interval. Clamping
  // keeps them from passing for real values.
  expect_commands({
      {"RET 7 4294967296 x", RetRecord{"7", INT_MAX, "x"}},
      {"RET 7 -4294967296 x", RetRecord{"7", INT_MIN, "x"}},
      {"SIZE 99999999999 -99999999999", SizeRecord{INT_MAX, INT_MIN, "main"}},
      {"SIZE@w 4294967296", SizeRecord{INT_MAX, 400, "w"}},
      {"WINOPEN w\t\t\t4294967296x-4294967296\t\t\t\t\t\t\t-4294967296\t4294967296", huge},
      {"CLIPWATCH 4294967296", ClipWatchRecord{INT_MAX}},
      {"ATTENTION 4294967297", AttentionRecord{INT_MAX}},
      {"AUDIOTAP r1 system\t1\t4294967376", AudioTapRecord{"r1", "system", true, INT_MAX}},
      {"QUITR " + beyond_long + " 1", QuitAnswerRecord{LONG_MAX, true}},
      {"QUITR -" + beyond_long + " 1", QuitAnswerRecord{LONG_MIN, true}},
  });
}

TEST(CommandParsing, Windows) {
  // WINOPEN splits its text at tabs by position. Counting from 0, field 3 is the size, fields 10
  // and 11 the position, 12 the menu, 14 the parent and 16 the visibility. The values f13 and f15
  // are sent but appear nowhere in the expected record.
  WinOpenRecord full;
  full.id = "w1";
  full.page = "page.html";
  full.title = "Title";
  full.width = 800;
  full.height = 500;
  full.frame = "0";
  full.f5 = "f5";
  full.transparent = "1";
  full.f7 = "f7";
  full.square = "1";
  full.f9 = "f9";
  full.has_position = true;
  full.x = -10;
  full.y = 20;
  full.menu = "0";
  full.parent = "main";
  // The last field says whether the window is shown, so "0" sets hidden and the "1" sent for w4
  // leaves it false.
  full.hidden = true;
  WinOpenRecord bare;
  bare.id = "w2";
  WinOpenRecord half_size;  // only the width parses; no position unless both are given
  half_size.id = "w3";
  half_size.page = "p";
  half_size.width = 1000;
  // A size that can't be read leaves both default dimensions in place, and the rest of the line is
  // still used.
  WinOpenRecord bad_size;
  bad_size.id = "w4";
  bad_size.hidden = false;
  bad_size.menu = "1";
  // CHROME always gives seven fields: missing ones are empty and an eighth is dropped. DRAGWIN
  // takes everything after "@" as the window name, spaces included, and an empty name falls back
  // to main. RESIZEWIN maps the lowercase edges to 10 to 17, and any other text, such as "W" or
  // nothing, gives 17, the same as se.
  expect_commands({
      {"WINOPEN w1\tpage.html\tTitle\t800x500\t0\tf5\t1\tf7\t1\tf9\t-10\t20\t0\tf13\tmain\tf15\t0", full},
      {"WINOPEN w2", bare},
      {"WINOPEN w3\tp\t\t1000\t\t\t\t\t\t\t10\t", half_size},
      {"WINOPEN w4\t\t\tbig\t\t\t\t\t\t\t\t\t1\t\t\t\t1", bad_size},
      {"PIPELOCK \\\\.\\pipe\\app x", PipeLockRecord{"\\\\.\\pipe\\app x"}},
      {"WINCLOSE w1", WinCloseRecord{"w1"}},
      {"WINOP minimize", WinOpRecord{"main", "minimize"}},
      {"WINOP@w show now", WinOpRecord{"w", "show now"}},
      {"WINOP ", WinOpRecord{"main", ""}},
      {"CHROME 0\t1", ChromeRecord{"main", {"0", "1", "", "", "", "", ""}}},
      {"CHROME@w a\tb\tc\td\te\tf\tg\th", ChromeRecord{"w", {"a", "b", "c", "d", "e", "f", "g"}}},
      {"DRAGWIN", DragRequest{"main", 2}},
      {"DRAGWIN@w", DragRequest{"w", 2}},
      {"DRAGWIN@", DragRequest{"main", 2}},
      {"DRAGWIN@w x", DragRequest{"w x", 2}},
      {"RESIZEWIN w", DragRequest{"main", 10}},
      {"RESIZEWIN e", DragRequest{"main", 11}},
      {"RESIZEWIN n", DragRequest{"main", 12}},
      {"RESIZEWIN@w nw", DragRequest{"w", 13}},
      {"RESIZEWIN ne", DragRequest{"main", 14}},
      {"RESIZEWIN s", DragRequest{"main", 15}},
      {"RESIZEWIN sw", DragRequest{"main", 16}},
      {"RESIZEWIN@w se", DragRequest{"w", 17}},
      {"RESIZEWIN W", DragRequest{"main", 17}},
      {"RESIZEWIN ", DragRequest{"main", 17}},
  });
}

TEST(CommandParsing, BlockLinesThatPostAtOnce) {
  // No BEGIN line comes first in this test, so each END posts what a fresh state holds: a request
  // with no items. Removing the tray icon is a separate flag on the same request, and CTXCLEAR
  // differs from CTXEND only in its first field. CTXSUPPRESS is on for exactly "1"; a trailing
  // space already turns it off.
  TrayRequest removal;
  removal.remove = true;
  expect_commands({
      {"MENURESET@w", MenuResetRecord{"w"}},
      {"MENUEND", MenuBarRequest{"", {}}},
      {"TRAYEND", TrayRequest{}},
      {"TRAYREMOVE", removal},
      {"CTXEND", ContextMenuRequest{true, {}}},
      {"CTXCLEAR", ContextMenuRequest{false, {}}},
      {"CTXSUPPRESS 1", ContextSuppressRecord{true}},
      {"CTXSUPPRESS 0", ContextSuppressRecord{false}},
      {"CTXSUPPRESS 1 ", ContextSuppressRecord{false}},
      {"MENUUPD save\tSave as\t1\t0", MenuUpdateRecord{"", "save", "Save as", "1", "0"}},
      {"MENUUPD@w x", MenuUpdateRecord{"w", "x", "", "", ""}},
  });
}

TEST(CommandParsing, InputDialogsClipboardQueriesNotifications) {
  // Lines are split at tabs before they are unescaped, so an escaped tab stays inside its field.
  // DLG keeps an empty argument in the middle because position matters there, while CLIPWRITE
  // drops empty paths. Unregistering a hotkey uses the same record as registering, with no key
  // combination and no request id. The NOTIFY flag must be exactly "1", so "11" is false, whereas
  // CLIPWATCH takes the leading digits of "100ms".
  expect_commands({
      {"HKREG r1 quit\tCtrl+Q", HotkeyRecord{"quit", "Ctrl+Q", "r1"}},
      {"HKREG r1 quit\tCtrl+Q\textra", HotkeyRecord{"quit", "Ctrl+Q", "r1"}},
      {"HKUNREG quit", HotkeyRecord{"quit", "", ""}},
      {"KEYSTROKE k1 Ctrl+Shift+T", KeystrokeRecord{"k1", "Ctrl+Shift+T"}},
      {"DLG d1 open\ta\t\tb", DialogRecord{"d1", "open", {"a", "", "b"}}},
      {"DLG d1 ", DialogRecord{"d1", "", {}}},
      {"CLIPWRITE hi\\tthere\t<b>x</b>\t\t\tC:\\\\a\t\tC:\\\\b",
       ClipWriteRecord{"hi\tthere", "<b>x</b>", "", "", {"C:\\a", "C:\\b"}}},
      {"CLIPWRITE ", ClipWriteRecord{}},
      {"CLIPWATCH 250", ClipWatchRecord{250}},
      {"CLIPWATCH 100ms", ClipWatchRecord{100}},
      {"CLIPWATCH x", ClipWatchRecord{0}},
      {"GET g1 screens", QueryRecord{"g1", "screens"}},
      {"GET g1 ", QueryRecord{"g1", ""}},
      {"NOTIFY n1\tTitle\tBody\tSub\t1\ta\\tb", NotifyRecord{"n1", "Title", "Body", "Sub", true, "a\tb"}},
      {"NOTIFY n2\tT\t\t\t11", NotifyRecord{"n2", "T", "", "", false, ""}},
  });
}

// Builds the expected value for the many commands whose record is a request id plus unparsed text.
// Other fields of R, if it has any, keep their defaults.
template <class R>
R id_rest(std::string id, std::string rest) {
  R r;
  r.id = std::move(id);
  r.rest = std::move(rest);
  return r;
}

TEST(CommandParsing, ShellSystemAndWebViewServices) {
  // Some commands find their argument at a fixed character position, whatever comes before it:
  // "PROGRESS-25" skips the minus sign and reads 25. Without an argument PROGRESS gives -1, but
  // one that isn't a number gives 0. PDF without "@" leaves the window empty instead of naming
  // main. A LOGIN with no action is answered at once as unsupported, where a SHELL or SAY with
  // only an id is ignored.
  expect_commands({
      {"PERMCHK p1 camera", id_rest<PermissionRecord>("p1", "camera")},
      {"PERMREQ p2 microphone", id_rest<PermissionRecord>("p2", "microphone")},
      {"SHELL s1 open\tC:\\x y", id_rest<ShellRecord>("s1", "open\tC:\\x y")},
      {"POWER w1 keepawake 1", id_rest<PowerRecord>("w1", "keepawake 1")},
      {"SECRET s2 get\tsvc", id_rest<SecretRecord>("s2", "get\tsvc")},
      {"COOKIES c1 ", id_rest<CookiesRecord>("c1", "")},
      {"SAY y1 hello there", id_rest<SayRecord>("y1", "hello there")},
      {"THUMB t1 C:\\a.png", id_rest<ThumbRecord>("t1", "C:\\a.png")},
      {"LOGIN r2 get", id_rest<LoginRecord>("r2", "get")},
      {"LOGIN r2", ImmediateReply{"r2", kStatusUnsupported}},
      {"SOUND", SoundRecord{"", ""}},
      {"SOUND ", SoundRecord{"", ""}},
      {"SOUND s1", SoundRecord{"s1", ""}},
      {"SOUND s1 Beep x", SoundRecord{"s1", "Beep x"}},
      {"ATTENTION", AttentionRecord{0}},
      {"ATTENTION ", AttentionRecord{0}},
      {"ATTENTION 3", AttentionRecord{3}},
      {"ATTENTION 12", AttentionRecord{12}},
      {"ATTENTIONx7", AttentionRecord{7}},  // counted from the eleventh character
      {"BADGE", BadgeRecord{""}},
      {"BADGE ", BadgeRecord{""}},
      {"BADGE 5\\n", BadgeRecord{"5\n"}},
      {"PROGRESS", ProgressRecord{-1}},
      {"PROGRESS ", ProgressRecord{-1}},
      {"PROGRESS 0.25", ProgressRecord{0.25}},
      {"PROGRESS x", ProgressRecord{0}},
      {"PROGRESS-25", ProgressRecord{25}},  // read from the tenth character
      {"APPICON", AppIconRecord{""}},
      {"APPICON C:\\\\i.png", AppIconRecord{"C:\\i.png"}},
      {"VOICES v1", VoicesRecord{"v1"}},
      {"VOICES v1 x", VoicesRecord{"v1 x"}},
      {"SAYSTOP", SayStopRecord{}},
      {"PDF p1 C:\\out.pdf", PdfRecord{"p1", "C:\\out.pdf", ""}},
      {"PDF@w p1 C:\\o.pdf", PdfRecord{"p1", "C:\\o.pdf", "w"}},
      {"CAPTURE c1", CaptureRecord{"c1", "0"}},
      {"CAPTURE c1 2", CaptureRecord{"c1", "2"}},
      {"DRAGOUT x\tC:\\\\a\t\tC:\\\\b", DragOutRecord{"x", {"C:\\a", "C:\\b"}}},
      {"DRAGOUT@w f\\t\tp", DragOutRecord{"f\t", {"p"}}},
      {"AUTH a1", AuthRecord{"a1", ""}},
      {"AUTH a1 Unlock\\nnow", AuthRecord{"a1", "Unlock\nnow"}},
  });
}

TEST(CommandParsing, CommandsWindowsDoesNotOfferAreAnsweredAtOnce) {
  // These lines are answered, not ignored, so the sender gets a reply for its request id; even
  // "OSA " is answered, with an empty id. For AI the action comes first and the id second, and
  // only the exact word "available" gets a status reply: "available2" is handled like any other
  // action.
  expect_commands({
      {"OSA o1 tell app", ImmediateReply{"o1", kUnsupported}},
      {"OCR o2", ImmediateReply{"o2", kUnsupported}},
      {"RECORD r1 start", ImmediateReply{"r1", kUnsupported}},
      {"WINCTRL w1 x", ImmediateReply{"w1", kUnsupported}},
      {"PICKCOLOR p1", ImmediateReply{"p1", kUnsupported}},
      {"SPOTLIGHT s1 q", ImmediateReply{"s1", kUnsupported}},
      {"OSA ", ImmediateReply{"", kUnsupported}},
      {"AI available r3", ImmediateReply{"r3", kStatusUnsupported}},
      {"AI chat r4 hello", ImmediateReply{"r4", kNotBuiltIn}},
      {"AI available2 r5", ImmediateReply{"r5", kNotBuiltIn}},
  });
}

TEST(CommandParsing, AudioTapPrintingNavigationQuittingFind) {
  // A missing tap source or interval falls back to "system" and 80, but an interval that is
  // present and unreadable gives 0. PRINT has no record of its own and becomes a script for the
  // page. The two FIND flags have opposite defaults: the first is true unless it is "0", the
  // second is true only for "1", so "2" leaves both at their defaults. The QUITR answer must be
  // exactly "1", and a trailing space makes it false.
  expect_commands({
      {"AUDIOTAP STOP", AudioTapStopRecord{}},
      {"AUDIOTAP r6", AudioTapRecord{"r6", "system", false, 80}},
      {"AUDIOTAP r6 ", AudioTapRecord{"r6", "system", false, 80}},
      {"AUDIOTAP r7 app\t1\t40", AudioTapRecord{"r7", "app", true, 40}},
      {"AUDIOTAP r8 \t1", AudioTapRecord{"r8", "system", true, 80}},
      {"AUDIOTAP r9 mic\t0\tx", AudioTapRecord{"r9", "mic", false, 0}},
      {"PRINT", EvalRecord{"main", "window.print()"}},
      {"PRINT@w", EvalRecord{"w", "window.print()"}},
      {"RELOAD", ReloadRecord{}},
      {"NAVR n1 allow", NavAnswerRecord{"n1", "allow"}},
      {"QUITHOOK 1", QuitHookRecord{true}},
      {"QUITHOOK 0", QuitHookRecord{false}},
      {"QUITR 12 1", QuitAnswerRecord{12, true}},
      {"QUITR 12 0", QuitAnswerRecord{12, false}},
      {"QUITR 12 1 ", QuitAnswerRecord{12, false}},
      {"QUITR x 1", QuitAnswerRecord{0, true}},
      {"POPUPR p1 deny", PopupAnswerRecord{"p1", "deny"}},
      {"FIND r5 hello", FindRecord{"r5", "hello", true, false}},
      {"FIND r5 hello\t0\t1", FindRecord{"r5", "hello", false, true}},
      {"FIND r5 a b\t2\t2", FindRecord{"r5", "a b", true, false}},
      {"STOPFIND r5", StopFindRecord{"r5"}},
      {"QUIT", QuitRecord{}},
  });
}

TEST(CommandParsing, OrderDependentPairsResolveByTableOrder) {
  // These commands begin alike, so the order of the tests decides. If the general AUDIOTAP form
  // came first, "AUDIOTAP STOP" would start a tap with the id STOP, just as "AUDIOTAP STO" gives
  // one named STO. A space also separates forms: "TITLE @w x" is a title for main that begins with
  // "@w", and "SAY STOP now" speaks with the id STOP.
  expect_commands({
      {"TITLE@w x", TitleRecord{"w", "x"}},
      {"TITLE @w x", TitleRecord{"main", "@w x"}},
      {"SIZE@w 1 2", SizeRecord{1, 2, "w"}},
      {"WINOPEN a", [] { WinOpenRecord r; r.id = "a"; return r; }()},
      {"WINOP open", WinOpRecord{"main", "open"}},
      {"SAYSTOP", SayStopRecord{}},
      {"SAY STOP now", id_rest<SayRecord>("STOP", "now")},
      {"PDF p1 x", PdfRecord{"p1", "x", ""}},
      {"PDF@w p1 x", PdfRecord{"p1", "x", "w"}},
      {"AUDIOTAP STOP", AudioTapStopRecord{}},
      {"AUDIOTAP STOPPED", AudioTapStopRecord{}},  // a prefix test: the stop wins
      {"AUDIOTAP STO", AudioTapRecord{"STO", "system", false, 80}},
      {"PRINT", EvalRecord{"main", "window.print()"}},
      {"PRINT@", EvalRecord{"", "window.print()"}},
      {"QUITR 1 1", QuitAnswerRecord{1, true}},
      {"QUIT", QuitRecord{}},
      {"HKUNREG a", HotkeyRecord{"a", "", ""}},
      {"STOPFIND f", StopFindRecord{"f"}},
  });
}

TEST(CommandParsing, MalformedAndUnknownLinesAreIgnored) {
  // Commands without arguments must match the whole line, so one trailing space or carriage return
  // is enough to lose QUIT or RELOAD. Commands with arguments need the space after each required
  // word, even if what follows may be empty: "GET g1" is ignored here, while "GET g1 " posts an
  // empty query. The reader posts nothing for such lines, not even an error reply.
  const char* lines[] = {
      "", " ", "quit", "QUIT ", "QUIT\r", "QUITX",
      "EVAL", "EVALX", "EVALX x", "EVAL@side",
      "TITLE", "TITLE@w", "SIZE", "SIZE@w",
      "RET", "RET 5", "RET 5 0",
      "WINOPEN", "WINOP", "WINOPX y", "WINOP@w", "WINCLOSE", "PIPELOCK",
      "CHROME", "CHROME@w", "CHROMEX a",
      "DRAGWINX", "DRAGWIN x", "DRAGWIN ",
      "RESIZEWIN", "RESIZEWIN@w", "RESIZEWINX e",
      "MENUUPD", "MENUUPD@w", "MENUUPDX a", "MENURESET",
      "MENUBEGINX", "TRAYENDX", "CTXEND ", "CTXSUPPRESS",
      "HKREG r1 quit", "HKREG r1", "HKREG", "HKUNREG",
      "KEYSTROKE k1", "DLG d1", "GET g1", "GET", "NOTIFY", "CLIPWRITE", "CLIPWATCH",
      "PERMCHK p1", "SHELL s1", "POWER", "SECRET s", "COOKIES c", "SAY y1", "THUMB t1",
      "SOUNDX", "BADGEX", "APPICONX", "LOGIN", "VOICES", "CAPTURE", "AUTH",
      "PDF p1", "PDF@w p1", "PDF@w", "PDF",
      "DRAGOUT", "DRAGOUT@w", "DRAGOUTX a",
      "OSA", "OCR", "AI", "AI ", "AI available", "AI chat",
      "AUDIOTAP", "PRINT ", "PRINTX", "RELOAD ", "SAYSTOP ",
      "NAVR n1", "NAVR", "QUITHOOK", "QUITHOOK 2", "QUITHOOK 1 ", "QUITHOOK 1\r",
      "QUITR 5", "QUITR", "POPUPR p", "FIND r5", "FIND", "STOPFIND",
      // Block lines outside any block.
      "ITEM a", "SEP", "SUB a", "SUBEND", "ROLEITEM copy", "MENU File", "MENUROLE window",
  };
  for (const char* line : lines) {
    // A fresh state has no block open, which is what makes the item lines at the end of the list
    // unknown.
    ReaderState state;
    EXPECT_FALSE(parse_line(state, line).has_value()) << '"' << line << '"';
  }
}

// ---- blocks -----------------------------------------------------------------

std::vector<Command> feed(ReaderState& state, const std::vector<std::string>& lines) {
  // Only lines that produce a command add to this list, so its size shows how many were posted.
  // The caller owns the state and can inspect it afterwards or go on feeding it.
  std::vector<Command> posted;
  for (const auto& line : lines) {
    if (auto c = parse_line(state, line)) posted.push_back(std::move(*c));
  }
  return posted;
}

MenuItem item(std::string id, std::string label = {}) {
  MenuItem i;
  i.id = std::move(id);
  // Mirrors the reader's rule that an item without a label field shows its id. The id has to be
  // set first because the label is taken from it. An explicitly empty label can't be asked for
  // here; tests that need one set the field themselves.
  i.label = label.empty() ? i.id : std::move(label);
  return i;
}

MenuItem submenu(std::string id, std::string label, std::vector<MenuItem> children) {
  MenuItem i = item(std::move(id), std::move(label));
  i.children = std::move(children);
  return i;
}

MenuItem separator() {
  MenuItem i;
  i.separator = true;
  return i;
}

// Role items carry neither id nor label, so the item() helper, which fills both, doesn't fit.
MenuItem role_item(std::string role) {
  MenuItem i;
  i.role = std::move(role);
  return i;
}

TEST(MenuBlocks, AnUnclosedSubmenuIsClosedAtMenuEnd) {
  ReaderState state;
  // Two levels are open when MENUEND arrives. It has to fold "recent" into its parent before the
  // root list goes to File, or the submenu and its item would be lost.
  auto posted = feed(state, {"MENUBEGIN", "MENU File", "ITEM open\tOpen\tCtrl+O", "SUB recent\tRecent", "ITEM a",
                             "MENUEND"});
  MenuItem open = item("open", "Open");
  open.accelerator = "Ctrl+O";
  MenuBarRequest expected{"", {Menu{"File", {open, submenu("recent", "Recent", {item("a")})}, ""}}};
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0] == Command(expected));
  EXPECT_FALSE(state.menu_mode);
}

TEST(MenuBlocks, ItemFieldsAndFlags) {
  // The fields are id, label, accelerator, flags and icon. The flags are letters in one field, so
  // "cd" means checked and disabled. Fields are separated by tabs alone, so "a b" is a single id,
  // and "ITEM " with nothing after it still adds an item.
  struct ItemCase {
    std::string line;
    MenuItem expected;
  };
  MenuItem save = item("save", "Save");
  save.checked = save.disabled = true;
  MenuItem checked = item("c", "C");
  checked.checked = true;
  checked.accelerator = "F5";
  checked.icon = "emoji:\xF0\x9F\x98\x80";
  MenuItem empty;
  MenuItem labelled_empty;  // an explicit empty label stays empty
  labelled_empty.id = "x";
  std::vector<ItemCase> cases = {
      {"ITEM save\tSave\t\tcd", save},
      {"ITEM c\tC\tF5\tc\temoji:\xF0\x9F\x98\x80", checked},
      {"ITEM ", empty},
      {"ITEM x\t", labelled_empty},
      {"ITEM a b", item("a b")},
  };
  for (const auto& c : cases) {
    // The context menu block is the shortest wrapper for an item line, since it needs no header
    // and no MENU line.
    ReaderState state;
    auto posted = feed(state, {"CTXBEGIN", c.line, "CTXEND"});
    ASSERT_EQ(posted.size(), 1u) << c.line;
    EXPECT_TRUE(posted[0] == Command(ContextMenuRequest{true, {c.expected}})) << c.line;
  }
}

TEST(MenuBlocks, BuildsSeveralMenusNestedSubmenusAndRoles) {
  ReaderState state;
  auto posted = feed(state, {
                                "MENUBEGIN@side win",
                                "ITEM dropped",  // before the first MENU: no menu to hold it
                                "MENU File",
                                "ITEM new",
                                "SEP",
                                "SUB more\t\ticon.png",
                                "SUB deeper",
                                "ITEM d1",
                                "SUBEND",
                                "ITEM m1",
                                "SUBEND",
                                "SUBEND",  // at root level: changes nothing
                                "ITEM quit",
                                "MENUROLE window",
                                "ROLEITEM minimize",
                                "MENU Edit",
                                "ROLEITEM copy",
                                "MENUEND",
                            });
  // m1 comes after the inner SUBEND, so it sits beside "deeper", not inside it. The helper turns
  // an empty label into the id, which is why the label is cleared again below.
  MenuItem more = submenu("more", "", {submenu("deeper", "deeper", {item("d1")}), item("m1")});
  more.label = "";  // an explicit empty label is kept
  more.icon = "icon.png";
  // The target is everything after "@", space included. MENUROLE opens a menu as MENU does, but
  // sets the role and leaves the title empty; the items that follow belong to it.
  MenuBarRequest expected{"side win",
                          {Menu{"File", {item("new"), separator(), more, item("quit")}, ""},
                           Menu{"", {role_item("minimize")}, "window"}, Menu{"Edit", {role_item("copy")}, ""}}};
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0] == Command(expected));
}

TEST(MenuBlocks, TopMenusPersistUntilTheNextMenuBegin) {
  ReaderState state;
  feed(state, {"MENUBEGIN@w", "MENU File", "ITEM a", "MENUEND"});
  // Outside the block, ITEM falls through and is ignored. A lone MENUEND
  // posts the kept menus again, closing the last one with the (empty) root
  // list as every MENUEND does.
  auto again = feed(state, {"ITEM stray", "MENUEND"});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0] == Command(MenuBarRequest{"w", {Menu{"File", {}, ""}}}));
  // MENUBEGIN drops both the kept menus and the kept target, so the request comes out with an
  // empty target instead of "w".
  auto cleared = feed(state, {"MENUBEGIN", "MENUEND"});
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_TRUE(cleared[0] == Command(MenuBarRequest{"", {}}));
}

TEST(TrayBlocks, HeaderFieldsAndItems) {
  ReaderState state;
  // The header fields are title, icon, flag, tooltip and left click. The open submenu is closed by
  // TRAYEND, as in a menu bar, and "ITEM after" comes when tray mode is off, so it adds nothing.
  auto posted = feed(state, {"TRAYBEGIN App\ticon.png\t0\tTip text\t1", "ITEM show\tShow", "SUB opts\tOptions",
                             "ITEM o1", "TRAYEND", "ITEM after"});
  TrayRequest expected;
  expected.title = "App";
  expected.icon = "icon.png";
  expected.flag = false;
  expected.tooltip = "Tip text";
  expected.left_click_reports = true;
  expected.items = {item("show", "Show"), submenu("opts", "Options", {item("o1")})};
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0] == Command(expected));
  EXPECT_FALSE(state.tray_mode);
}

TEST(TrayBlocks, HeaderFormsAndResets) {
  // The two switches have opposite defaults: the flag is true unless its field is "0", and left
  // clicks are reported only if the fifth field is exactly "1". A "2" there counts as false.
  struct HeaderCase {
    std::string line;
    std::string title;
    bool flag, left_click;
  } cases[] = {
      {"TRAYBEGIN", "", true, false},
      {"TRAYBEGIN ", "", true, false},  // ten characters: nothing to read
      {"TRAYBEGIN T", "T", true, false},
      {"TRAYBEGINxyz", "yz", true, false},  // read from the eleventh character
      {"TRAYBEGIN T\t\t1\t\t2", "T", true, false},
      {"TRAYBEGIN T\t\t\t\t1", "T", true, true},
  };
  for (const auto& c : cases) {
    ReaderState state;
    // A previous block's header and items must not leak into the next one.
    auto posted = feed(state, {"TRAYBEGIN Old\told.png\t0\tOld\t1", "ITEM old", c.line, "TRAYEND"});
    ASSERT_EQ(posted.size(), 1u) << c.line;
    // Icon, tooltip and items are left at their defaults on purpose: they would differ if anything
    // from the "Old" block had survived the second TRAYBEGIN.
    TrayRequest expected;
    expected.title = c.title;
    expected.flag = c.flag;
    expected.left_click_reports = c.left_click;
    EXPECT_TRUE(posted[0] == Command(expected)) << c.line;
  }
}

TEST(ContextBlocks, CollectItemsAndShareTheStackWithOtherModes) {
  ReaderState state;
  auto posted = feed(state, {"CTXBEGIN", "MENU File", "ITEM cut\tCut", "SEP", "ROLEITEM copy", "SUB s", "ITEM x",
                             "CTXEND", "ITEM late"});
  ASSERT_EQ(posted.size(), 1u);
  // MENU is recognised only in menu mode, so it adds no menu here.
  EXPECT_TRUE(posted[0] == Command(ContextMenuRequest{
                               true, {item("cut", "Cut"), separator(), role_item("copy"), submenu("s", "s", {item("x")})}}));
  EXPECT_FALSE(state.context_mode);
  // The level stack is never left without its root: after the block it holds one empty list, ready
  // for the next items.
  EXPECT_EQ(state.levels.size(), 1u);
  EXPECT_TRUE(state.levels[0].empty());
}

TEST(ContextBlocks, EachBeginResetsTheSharedStack) {
  ReaderState state;
  // Menu mode and context mode are separate flags over one stack of levels. CTXBEGIN empties the
  // levels but leaves menu mode and the File menu alone, and CTXEND turns off only its own mode.
  // That is why MENUEND can still post File with "c" in it.
  auto posted = feed(state, {"MENUBEGIN", "MENU File", "ITEM a", "CTXBEGIN", "ITEM b", "CTXEND", "ITEM c", "MENUEND"});
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(posted[0] == Command(ContextMenuRequest{true, {item("b")}}));
  // "a" went with the reset; "c" arrived while menu mode was still on.
  EXPECT_TRUE(posted[1] == Command(MenuBarRequest{"", {Menu{"File", {item("c")}, ""}}}));
}

// A backend can nest SUB lines without end; the description is copied and
// destroyed recursively, so past the kept depth SUB lines (and their SUBENDs)
// are ignored and what they held joins the deepest submenu kept.
TEST(MenuBlocks, NestingDeeperThanTheLimitIsFlattenedInEveryBlock) {
  constexpr int kNested = 100000;
  const struct {
    std::vector<std::string> begin;
    const char* end;
  } blocks[] = {{{"MENUBEGIN", "MENU File"}, "MENUEND"}, {{"TRAYBEGIN"}, "TRAYEND"}, {{"CTXBEGIN"}, "CTXEND"}};
  for (const auto& block : blocks) {
    SCOPED_TRACE(block.end);
    ReaderState state;
    std::vector<Command> posted = feed(state, block.begin);
    // Lines go to the parser one at a time, so no list of 200000 strings has to be built for feed.
    auto line = [&](std::string_view text) {
      if (auto c = parse_line(state, text)) posted.push_back(std::move(*c));
    };
    for (int i = 0; i < kNested; ++i) line("SUB s" + std::to_string(i));
    line("ITEM leaf");
    // As many SUBEND lines as SUB lines: the reader must count the ignored SUBs and use up one
    // SUBEND for each before it closes a real level. Otherwise "after" would not land at the root.
    for (int i = 0; i < kNested; ++i) line("SUBEND");
    line("ITEM after");
    line(block.end);
    ASSERT_EQ(posted.size(), 1u);

    // The three requests keep their items in different places, so the checks below work on a
    // pointer to whichever root list was posted. For the menu bar this is the list of its only
    // menu.
    const std::vector<MenuItem>* root = nullptr;
    if (auto* bar = std::get_if<MenuBarRequest>(&posted[0])) {
      ASSERT_EQ(bar->menus.size(), 1u);
      root = &bar->menus[0].items;
    } else if (auto* tray = std::get_if<TrayRequest>(&posted[0])) {
      root = &tray->items;
    } else {
      root = &std::get<ContextMenuRequest>(posted[0]).items;
    }
    // Every SUBEND found its SUB: "after" is back at the root.
    ASSERT_EQ(root->size(), 2u);
    EXPECT_EQ((*root)[1], item("after"));
    // Walks down the chain of submenus, counting the first as depth 1, and stops at the one whose
    // only child has no children of its own; that child is the leaf.
    const MenuItem* deepest = &(*root)[0];
    std::size_t depth = 1;
    for (; deepest->children.size() == 1 && !deepest->children[0].children.empty(); ++depth)
      deepest = &deepest->children[0];
    EXPECT_EQ(depth, kMaxMenuDepth);
    // The ids count from 0, so the submenu at depth 1 is s0 and the last one kept is numbered one
    // less than the limit.
    EXPECT_EQ(deepest->id, "s" + std::to_string(kMaxMenuDepth - 1));
    ASSERT_EQ(deepest->children.size(), 1u);
    EXPECT_EQ(deepest->children[0], item("leaf"));
  }
}

// The ignored SUBs end with their block too: the next block nests afresh.
TEST(MenuBlocks, AnOpenTooDeepBlockLeavesNothingForTheNext) {
  ReaderState state;
  feed(state, {"CTXBEGIN"});
  for (std::size_t i = 0; i < kMaxMenuDepth + 5; ++i) feed(state, {"SUB d"});
  // If the count of ignored SUBs outlived its block, the SUBEND here would be used up by it, "a"
  // would stay open and "y" would end up inside "a" instead of beside it.
  auto posted = feed(state, {"CTXEND", "CTXBEGIN", "SUB a", "ITEM x", "SUBEND", "ITEM y", "CTXEND"});
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(posted[1] == Command(ContextMenuRequest{true, {submenu("a", "a", {item("x")}), item("y")}}));
}

}  // namespace
}  // namespace mirelo
