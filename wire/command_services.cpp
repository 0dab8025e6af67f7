// Commands of input, dialogs, the clipboard, queries, notifications, system
// services, the audio tap, printing, navigation answers, quitting and find.
#include <iterator>
#include <string>

#include "wire/command_syntax.h"
#include "wire/fields.h"
#include "wire/reply_bodies.h"

namespace mirelo::command_syntax {
namespace {

// Every "{id} {rest}" command: without the space after the id it is ignored.
template <class Record>
Verdict parse_id_rest(ReaderState&, const Line& line, std::optional<Command>& out) {
  // id and rest are views into the line, and assigning them copies the text, so the record can
  // outlive the line when it is posted to the UI thread. The members are set one by one because
  // they belong to the base IdRestRecord. Without the space, out stays empty but the line still
  // counts as decided, so no later test sees it.
  if (auto a = id_and_rest(line.rest())) {
    Record r;
    r.id = a->id;
    r.rest = a->rest;
    out = std::move(r);
  }
  return Verdict::decided;
}

// ---- input ----

Verdict parse_hkreg(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The request id comes first on the line but last in the record: "HKREG 7 save\tCtrl+S" gives
  // name "save", accelerator "Ctrl+S" and reqid "7".
  auto a = id_and_rest(line.rest());
  if (!a) return Verdict::decided;
  const auto f = split_fields(a->rest);
  // f[0] and f[1] are read unchecked below, so a line with a single field has to stop here.
  if (f.size() < 2) return Verdict::decided;
  out = HotkeyRecord{f[0], f[1], std::string(a->id)};
  return Verdict::decided;
}

// The whole rest of the line is the name; it is not cut at a space or tab as HKREG's is.
Verdict parse_hkunreg(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = HotkeyRecord{std::string(line.rest()), {}, {}};
  return Verdict::decided;
}

Verdict parse_keystroke(ReaderState&, const Line& line, std::optional<Command>& out) {
  // Only the first space splits, so the spec may contain spaces of its own.
  if (auto a = id_and_rest(line.rest())) out = KeystrokeRecord{std::string(a->id), std::string(a->rest)};
  return Verdict::decided;
}

// ---- dialogs, clipboard, queries, notifications ----

Verdict parse_dlg(ReaderState&, const Line& line, std::optional<Command>& out) {
  auto a = id_and_rest(line.rest());
  if (!a) return Verdict::decided;
  // Not const, so that the strings can be moved into the record. f[0] and f.begin() + 1 rely on
  // split_fields returning at least one field even for empty text; a dialog with only a kind then
  // gets no values.
  auto f = split_fields(a->rest);
  DialogRecord r;
  r.id = a->id;
  r.kind = std::move(f[0]);
  r.values.assign(std::make_move_iterator(f.begin() + 1), std::make_move_iterator(f.end()));
  out = std::move(r);
  return Verdict::decided;
}

// Unescaped non-empty fields from `first` on, as CLIPWRITE and DRAGOUT list paths.
std::vector<std::string> path_fields(const std::vector<std::string>& f, std::size_t first) {
  std::vector<std::string> paths;
  // A line with no field at `first` gives an empty list. Skipped empty fields leave no gap, so
  // "a", "" and "b" become two paths, and a path's index need not match its field number.
  for (std::size_t i = first; i < f.size(); ++i) {
    if (!f[i].empty()) paths.push_back(unescape_field(f[i]));
  }
  return paths;
}

Verdict parse_clipwrite(ReaderState&, const Line& line, std::optional<Command>& out) {
  // Splitting comes before unescaping, so a separator that unescaping brings back stays inside its
  // field. Fields 0 to 3 have fixed places and read as empty when missing; whatever follows from
  // field 4 on is a path.
  const auto f = split_fields(line.rest());
  out = ClipWriteRecord{unescape_field(field(f, 0)), unescape_field(field(f, 1)), unescape_field(field(f, 2)),
                        unescape_field(field(f, 3)), path_fields(f, 4)};
  return Verdict::decided;
}

Verdict parse_clipwatch(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = ClipWatchRecord{lenient_int(line.rest())};
  return Verdict::decided;
}

Verdict parse_get(ReaderState&, const Line& line, std::optional<Command>& out) {
  if (auto a = id_and_rest(line.rest())) out = QueryRecord{std::string(a->id), std::string(a->rest)};
  return Verdict::decided;
}

Verdict parse_notify(ReaderState&, const Line& line, std::optional<Command>& out) {
  // Only field 5, the actions, is unescaped; the texts before it are passed on as sent. The sound
  // is on for exactly "1", so a missing field 4 means no sound.
  const auto f = split_fields(line.rest());
  out = NotifyRecord{std::string(field(f, 0)), std::string(field(f, 1)), std::string(field(f, 2)),
                     std::string(field(f, 3)), field(f, 4) == "1", unescape_field(field(f, 5))};
  return Verdict::decided;
}

// ---- shell, system and web view services ----

Verdict parse_sound(ReaderState&, const Line& line, std::optional<Command>& out) {
  // Both the bare "SOUND" and the "SOUND " test lead here with keywords of different length, so
  // the cut is at the fixed offset 6 instead of rest(). "SOUND 5 ding" gives id "5" and sound
  // "ding", "SOUND 5" only the id, and the bare word neither. had_space is not needed, as rest is
  // empty without a space.
  std::string_view arg = line.text.size() > 6 ? line.text.substr(6) : std::string_view();
  bool had_space = false;
  IdRest a = id_then_optional_rest(arg, had_space);
  out = SoundRecord{std::string(a.id), std::string(a.rest)};
  return Verdict::decided;
}

Verdict parse_attention(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The test's keyword has no trailing space, so the bare word arrives here too and counts as 0.
  // The word has 9 letters and the number starts at index 10, so 11 characters is the shortest
  // line with a value: "ATTENTION 2" gives 2.
  out = AttentionRecord{line.text.size() >= 11 ? lenient_int(line.text.substr(10)) : 0};
  return Verdict::decided;
}

// The text after "KEYWORD " for commands that also come as the bare word.
std::string_view after_word_and_space(const Line& line, std::size_t word_length) {
  // word_length is the bare word without its space. The size check is needed because substr throws
  // when it starts past the end: for "BADGE", 5 characters long, it would start at 6. "BADGE "
  // starts exactly at the end and gives an empty text.
  return line.text.size() > word_length ? line.text.substr(word_length + 1) : std::string_view();
}

Verdict parse_badge(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The word's length is given as a number because line.keyword is 5 or 6 characters long,
  // depending on which of the two BADGE tests matched.
  out = BadgeRecord{unescape_field(after_word_and_space(line, 5))};
  return Verdict::decided;
}

Verdict parse_progress(ReaderState&, const Line& line, std::optional<Command>& out) {
  // 9 is the length of the word and its space, so "PROGRESS 0.5" gives 0.5, while "PROGRESS" with
  // or without a trailing space gives -1, which stays distinct from a sent 0.
  out = ProgressRecord{line.text.size() > 9 ? lenient_double(line.text.substr(9)) : -1.0};
  return Verdict::decided;
}

Verdict parse_appicon(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = AppIconRecord{unescape_field(after_word_and_space(line, 7))};
  return Verdict::decided;
}

Verdict parse_login(ReaderState&, const Line& line, std::optional<Command>& out) {
  // One keyword gives two kinds of record that are carried out on different threads: "LOGIN 5 x"
  // becomes a LoginRecord for the UI thread, "LOGIN 5" a reply that the reader writes itself.
  if (auto a = id_and_rest(line.rest())) {
    LoginRecord r;
    r.id = a->id;
    r.rest = a->rest;
    out = std::move(r);
  } else {
    // Asking without an operation is the availability question.
    out = ImmediateReply{std::string(line.rest()), std::string(kStatusUnsupported)};
  }
  return Verdict::decided;
}

Verdict parse_voices(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = VoicesRecord{std::string(line.rest())};
  return Verdict::decided;
}

Verdict parse_saystop(ReaderState&, const Line&, std::optional<Command>& out) {
  out = SayStopRecord{};
  return Verdict::decided;
}

Verdict parse_pdf(ReaderState&, const Line& line, std::optional<Command>& out) {
  if (auto a = id_and_rest(line.rest())) out = PdfRecord{std::string(a->id), std::string(a->rest), {}};
  return Verdict::decided;
}

Verdict parse_pdf_at(ReaderState&, const Line& line, std::optional<Command>& out) {
  // window_form wants the text from the "@" on, so the cut is at 3, before the end of the keyword
  // "PDF@". Two spaces are required, one after the window and one after the id: "PDF@w2 9 x" gives
  // window "w2", id "9" and rest "x". The empty default window is not used, because the marker is
  // always "@" here.
  auto form = window_form(line.text.substr(3), "");
  if (!form) return Verdict::decided;
  if (auto a = id_and_rest(form->rest)) {
    out = PdfRecord{std::string(a->id), std::string(a->rest), std::string(form->window)};
  }
  return Verdict::decided;
}

Verdict parse_capture(ReaderState&, const Line& line, std::optional<Command>& out) {
  bool had_space = false;
  IdRest a = id_then_optional_rest(line.rest(), had_space);
  // "CAPTURE 4" falls back to display "0", but "CAPTURE 4 " with a trailing space passes an empty
  // display text, since only the missing space selects the default.
  out = CaptureRecord{std::string(a.id), had_space ? std::string(a.rest) : std::string("0")};
  return Verdict::decided;
}

Verdict parse_dragout(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The form is parsed only to find where the fields start; its window is dropped. "DRAGOUT@w2
  // x\ta\t\tb" gives first_field "x" and the paths "a" and "b".
  auto form = window_form(line.rest(), "");
  if (!form) return Verdict::decided;
  const auto f = split_fields(form->rest);
  out = DragOutRecord{unescape_field(f[0]), path_fields(f, 1)};
  return Verdict::decided;
}

Verdict parse_auth(ReaderState&, const Line& line, std::optional<Command>& out) {
  bool had_space = false;
  IdRest a = id_then_optional_rest(line.rest(), had_space);
  out = AuthRecord{std::string(a.id), had_space ? unescape_field(a.rest) : std::string()};
  return Verdict::decided;
}

// ---- commands this platform does not offer ----

Verdict parse_unsupported(ReaderState&, const Line& line, std::optional<Command>& out) {
  // Shared by the keywords this platform lacks. Their trailing space is part of the keyword, so
  // its size is the position of the id, and the request is answered instead of being left open.
  out = ImmediateReply{first_token(line.text, line.keyword.size()), std::string(kUnsupportedOnWindows)};
  return Verdict::decided;
}

Verdict parse_ai(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The operation comes before the id here, unlike in the other commands. Without a space after it
  // there is no id to answer to, so the line is ignored.
  std::string_view args = line.rest();
  std::size_t space = args.find(' ');
  if (space == std::string_view::npos) return Verdict::decided;
  std::string_view op = args.substr(0, space);
  // The offset counts from the start of the whole line. In "AI available 12" the keyword takes 3
  // characters and the operation 9, so the id is read from 3 + 9 + 1 = 13.
  std::string id = first_token(line.text, line.keyword.size() + space + 1);
  out = ImmediateReply{std::move(id), std::string(op == "available" ? kStatusUnsupported : kNotBuiltIn)};
  return Verdict::decided;
}

// ---- audio tap, printing, navigation, quitting, find ----

Verdict parse_audiotap_stop(ReaderState&, const Line&, std::optional<Command>& out) {
  out = AudioTapStopRecord{};
  return Verdict::decided;
}

Verdict parse_audiotap(ReaderState&, const Line& line, std::optional<Command>& out) {
  bool had_space = false;
  IdRest a = id_then_optional_rest(line.rest(), had_space);
  // Without a space an empty text is split, and f[0] below relies on split_fields still returning
  // one field. "AUDIOTAP 3" thus keeps the record's defaults: scope "system", flag off, interval
  // 80.
  const auto f = split_fields(had_space ? a.rest : std::string_view());
  AudioTapRecord r;
  r.id = a.id;
  // An empty scope keeps the default, so "AUDIOTAP 3 \t1\t40" means scope "system", flag on and
  // interval 40.
  if (!f[0].empty()) r.scope = f[0];
  r.flag = field(f, 1) == "1";
  // Tests presence, not content: a third field that is there but empty still replaces the 80 with
  // what lenient_int makes of it.
  if (f.size() > 2) r.interval = lenient_int(f[2]);
  out = std::move(r);
  return Verdict::decided;
}

Verdict parse_print(ReaderState&, const Line&, std::optional<Command>& out) {
  out = EvalRecord{"main", "window.print()"};
  return Verdict::decided;
}

Verdict parse_print_at(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The whole rest is the window, with no space needed after it, so "PRINT@*" prints every window
  // through EvalRecord's "*".
  out = EvalRecord{std::string(line.rest()), "window.print()"};
  return Verdict::decided;
}

Verdict parse_reload(ReaderState&, const Line&, std::optional<Command>& out) {
  out = ReloadRecord{};
  return Verdict::decided;
}

Verdict parse_navr(ReaderState&, const Line& line, std::optional<Command>& out) {
  if (auto a = id_and_rest(line.rest())) out = NavAnswerRecord{std::string(a->id), std::string(a->rest)};
  return Verdict::decided;
}

Verdict parse_quithook(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The two tests hold the whole line as their keyword, so rest() would be empty and the digit is
  // read from the end. Their exact match also ensures that it is 1 or 0.
  out = QuitHookRecord{line.text.back() == '1'};
  return Verdict::decided;
}

Verdict parse_quitr(ReaderState&, const Line& line, std::optional<Command>& out) {
  // This id is turned into a number, while the other answers keep theirs as text. Anything but
  // exactly "1" counts as no.
  if (auto a = id_and_rest(line.rest())) out = QuitAnswerRecord{lenient_long(a->id), a->rest == "1"};
  return Verdict::decided;
}

Verdict parse_popupr(ReaderState&, const Line& line, std::optional<Command>& out) {
  if (auto a = id_and_rest(line.rest())) out = PopupAnswerRecord{std::string(a->id), std::string(a->rest)};
  return Verdict::decided;
}

Verdict parse_find(ReaderState&, const Line& line, std::optional<Command>& out) {
  auto a = id_and_rest(line.rest());
  if (!a) return Verdict::decided;
  const auto f = split_fields(a->rest);
  // The two flags default in opposite ways: only "0" turns forward off, only "1" turns case
  // sensitivity on. "FIND 2 cat" therefore searches forward and ignores case, and "FIND 2
  // cat\t0\t1" does the reverse of both.
  out = FindRecord{std::string(a->id), f[0], field(f, 1) != "0", field(f, 2) == "1"};
  return Verdict::decided;
}

Verdict parse_stopfind(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = StopFindRecord{std::string(line.rest())};
  return Verdict::decided;
}

Verdict parse_quit(ReaderState&, const Line&, std::optional<Command>& out) {
  out = QuitRecord{};
  return Verdict::decided;
}

}  // namespace

void add_service_tests(std::vector<CommandTest>& tests) {
  // Tests run in this order, so "AUDIOTAP STOP" must stay ahead of "AUDIOTAP ", which would
  // otherwise start a tap with the id "STOP". A keyword written with its trailing space does not
  // match the bare word; words that may stand alone have an extra exact test or a prefix without
  // the space.
  tests.insert(tests.end(), {
      // input
      {Test::prefix, "HKREG ", parse_hkreg},
      {Test::prefix, "HKUNREG ", parse_hkunreg},
      {Test::prefix, "KEYSTROKE ", parse_keystroke},
      // dialogs, clipboard, queries, notifications
      {Test::prefix, "DLG ", parse_dlg},
      {Test::prefix, "CLIPWRITE ", parse_clipwrite},
      {Test::prefix, "CLIPWATCH ", parse_clipwatch},
      {Test::prefix, "GET ", parse_get},
      {Test::prefix, "NOTIFY ", parse_notify},
      // shell, system and web view services
      {Test::prefix, "PERMCHK ", parse_id_rest<PermissionRecord>},
      {Test::prefix, "PERMREQ ", parse_id_rest<PermissionRecord>},
      {Test::prefix, "SHELL ", parse_id_rest<ShellRecord>},
      {Test::prefix, "POWER ", parse_id_rest<PowerRecord>},
      {Test::exact, "SOUND", parse_sound},
      {Test::prefix, "SOUND ", parse_sound},
      {Test::prefix, "SECRET ", parse_id_rest<SecretRecord>},
      {Test::prefix, "COOKIES ", parse_id_rest<CookiesRecord>},
      {Test::prefix, "ATTENTION", parse_attention},
      {Test::exact, "BADGE", parse_badge},
      {Test::prefix, "BADGE ", parse_badge},
      {Test::prefix, "PROGRESS", parse_progress},
      {Test::exact, "APPICON", parse_appicon},
      {Test::prefix, "APPICON ", parse_appicon},
      {Test::prefix, "LOGIN ", parse_login},
      {Test::prefix, "VOICES ", parse_voices},
      {Test::exact, "SAYSTOP", parse_saystop},
      {Test::prefix, "SAY ", parse_id_rest<SayRecord>},
      {Test::prefix, "PDF ", parse_pdf},
      {Test::prefix, "PDF@", parse_pdf_at},
      {Test::prefix, "CAPTURE ", parse_capture},
      {Test::prefix, "THUMB ", parse_id_rest<ThumbRecord>},
      {Test::space_or_at, "DRAGOUT", parse_dragout},
      {Test::prefix, "AUTH ", parse_auth},
      // commands this platform does not offer
      {Test::prefix, "OSA ", parse_unsupported},
      {Test::prefix, "OCR ", parse_unsupported},
      {Test::prefix, "RECORD ", parse_unsupported},
      {Test::prefix, "WINCTRL ", parse_unsupported},
      {Test::prefix, "PICKCOLOR ", parse_unsupported},
      {Test::prefix, "SPOTLIGHT ", parse_unsupported},
      {Test::prefix, "AI ", parse_ai},
      // audio tap, printing, navigation, quitting, find
      {Test::prefix, "AUDIOTAP STOP", parse_audiotap_stop},
      {Test::prefix, "AUDIOTAP ", parse_audiotap},
      {Test::exact, "PRINT", parse_print},
      {Test::prefix, "PRINT@", parse_print_at},
      {Test::exact, "RELOAD", parse_reload},
      {Test::prefix, "NAVR ", parse_navr},
      {Test::exact, "QUITHOOK 1", parse_quithook},
      {Test::exact, "QUITHOOK 0", parse_quithook},
      {Test::prefix, "QUITR ", parse_quitr},
      {Test::prefix, "POPUPR ", parse_popupr},
      {Test::prefix, "FIND ", parse_find},
      {Test::prefix, "STOPFIND ", parse_stopfind},
      {Test::exact, "QUIT", parse_quit},
  });
}

}  // namespace mirelo::command_syntax
