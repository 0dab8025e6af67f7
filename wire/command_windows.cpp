// Commands of the page bridge, titles, sizes and windows.
#include <string>

#include "wire/command_syntax.h"
#include "wire/fields.h"

namespace mirelo::command_syntax {
namespace {

// The text from the keyword's own "@" on, for keywords written KEYWORD@.
std::string_view from_at(const Line& line) { return line.text.substr(line.keyword.size() - 1); }

Verdict parse_ret(ReaderState&, const Line& line, std::optional<Command>& out) {
  // Two cuts at the first space leave the rest untouched, so the JSON may contain spaces. "RET 5 0
  // {}" gives seq "5", status 0 and json "{}", while "RET 5 0" lacks the second space and is
  // ignored.
  auto first = id_and_rest(line.rest());
  if (!first) return Verdict::decided;
  auto second = id_and_rest(first->rest);
  if (!second) return Verdict::decided;
  // first->rest still has the JSON behind the number; lenient_int is given all of it and reads the
  // status from its start.
  out = RetRecord{std::string(first->id), lenient_int(first->rest), std::string(second->rest)};
  return Verdict::decided;
}

Verdict parse_eval(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The keyword is the bare word, so rest() begins with the space or "@" that window_form expects.
  // Only the script is unescaped, not the window id.
  if (auto form = window_form(line.rest(), "main")) {
    out = EvalRecord{std::string(form->window), unescape_field(form->rest)};
  }
  return Verdict::decided;
}

Verdict parse_title_at(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The keyword includes the "@", so from_at steps back one character to give window_form its
  // marker. "TITLE@w2" without a following space is ignored, while "TITLE@w2 " sets an empty
  // title.
  if (auto form = window_form(from_at(line), "main")) {
    out = TitleRecord{std::string(form->window), std::string(form->rest)};
  }
  return Verdict::decided;
}

Verdict parse_title(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = TitleRecord{"main", std::string(line.rest())};
  return Verdict::decided;
}

// width and height are taken by value: they come in as the defaults and are overwritten by the
// scan, so "SIZE 800" yields 800 by 640.
SizeRecord scan_size(std::string_view text, int width, int height, std::string_view window) {
  // "%d %d" over the defaults: a number that does not parse keeps its default.
  scan_int_pair(text, width, height);
  return SizeRecord{width, height, std::string(window)};
}

Verdict parse_size_at(ReaderState&, const Line& line, std::optional<Command>& out) {
  // The defaults depend on the form of the command, not on the window: SIZE@main falls back to 600
  // by 400, the plain SIZE to 960 by 640.
  if (auto form = window_form(from_at(line), "main")) out = scan_size(form->rest, 600, 400, form->window);
  return Verdict::decided;
}

Verdict parse_size(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = scan_size(line.rest(), 960, 640, "main");
  return Verdict::decided;
}

Verdict parse_winopen(ReaderState&, const Line& line, std::optional<Command>& out) {
  // Every line gives a record, however few fields it has, since field() reads missing ones as
  // empty. Fields 13 and 15 are not read, so the numbers below must not be closed up.
  const auto f = split_fields(line.rest());
  WinOpenRecord r;
  r.id = field(f, 0);
  r.page = field(f, 1);
  r.title = field(f, 2);
  scan_int_by_int(field(f, 3), r.width, r.height);
  r.frame = field(f, 4);
  r.f5 = field(f, 5);
  r.transparent = field(f, 6);
  r.f7 = field(f, 7);
  r.square = field(f, 8);
  r.f9 = field(f, 9);
  // A position needs both coordinates; one alone is dropped. has_position tells a sent 0,0 from no
  // position at all.
  if (!field(f, 10).empty() && !field(f, 11).empty()) {
    r.has_position = true;
    r.x = lenient_int(field(f, 10));
    r.y = lenient_int(field(f, 11));
  }
  r.menu = field(f, 12);
  r.parent = field(f, 14);
  // A missing or empty field leaves the window visible.
  r.hidden = field(f, 16) == "0";
  out = std::move(r);
  return Verdict::decided;
}

Verdict parse_pipelock(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = PipeLockRecord{std::string(line.rest())};
  return Verdict::decided;
}

Verdict parse_winclose(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = WinCloseRecord{std::string(line.rest())};
  return Verdict::decided;
}

Verdict parse_winop(ReaderState&, const Line& line, std::optional<Command>& out) {
  if (auto form = window_form(line.rest(), "main")) {
    out = WinOpRecord{std::string(form->window), std::string(form->rest)};
  }
  return Verdict::decided;
}

Verdict parse_chrome(ReaderState&, const Line& line, std::optional<Command>& out) {
  auto form = window_form(line.rest(), "main");
  if (!form) return Verdict::decided;
  const auto f = split_fields(form->rest);
  ChromeRecord r;
  r.window = form->window;
  // The loop runs over the record's seven places, not over f, so missing fields become empty and
  // extra ones are dropped.
  for (std::size_t i = 0; i < r.fields.size(); ++i) r.fields[i] = field(f, i);
  out = std::move(r);
  return Verdict::decided;
}

constexpr int kHitCaption = 2;  // HTCAPTION

Verdict parse_dragwin(ReaderState&, const Line& line, std::optional<Command>& out) {
  // window_form does not fit here, because it demands a space after the window id and DRAGWIN has
  // nothing to follow it.
  if (line.text == "DRAGWIN") {
    out = DragRequest{"main", kHitCaption};
    return Verdict::decided;
  }
  // Index 7 is the character right after the word. "DRAGWIN@w2" names window "w2", and "DRAGWIN@"
  // with nothing behind it means main.
  if (line.text.size() > 7 && line.text[7] == '@') {
    std::string_view window = line.text.substr(8);
    out = DragRequest{window.empty() ? std::string("main") : std::string(window), kHitCaption};
    return Verdict::decided;
  }
  // The prefix test also lets through longer words and "DRAGWIN " with a space; out is still
  // empty, and the later tests get their turn.
  return Verdict::next_test;
}

// The system's hit-test codes for the border a resize starts from.
int edge_hit_test(std::string_view edge) {
  // Whole words are compared, so "n" does not catch "nw" and the order of these lines is free.
  if (edge == "w") return 10;   // HTLEFT
  if (edge == "e") return 11;   // HTRIGHT
  if (edge == "n") return 12;   // HTTOP
  if (edge == "nw") return 13;  // HTTOPLEFT
  if (edge == "ne") return 14;  // HTTOPRIGHT
  if (edge == "s") return 15;   // HTBOTTOM
  if (edge == "sw") return 16;  // HTBOTTOMLEFT
  return 17;                    // HTBOTTOMRIGHT, also for any unknown word
}

Verdict parse_resizewin(ReaderState&, const Line& line, std::optional<Command>& out) {
  if (auto form = window_form(line.rest(), "main")) {
    // "RESIZEWIN@w2 nw" gives window "w2" and hit test 13.
    out = DragRequest{std::string(form->window), edge_hit_test(form->rest)};
  }
  return Verdict::decided;
}

}  // namespace

void add_window_tests(std::vector<CommandTest>& tests) {
  // WINOP needs a space or "@" after it, which keeps it from taking WINOPEN lines. DRAGWIN is a
  // plain prefix because its bare word must match too.
  tests.insert(tests.end(), {
      {Test::prefix, "RET ", parse_ret},
      {Test::space_or_at, "EVAL", parse_eval},
      {Test::prefix, "TITLE@", parse_title_at},
      {Test::prefix, "TITLE ", parse_title},
      {Test::prefix, "SIZE@", parse_size_at},
      {Test::prefix, "SIZE ", parse_size},
      {Test::prefix, "WINOPEN ", parse_winopen},
      {Test::prefix, "PIPELOCK ", parse_pipelock},
      {Test::prefix, "WINCLOSE ", parse_winclose},
      {Test::space_or_at, "WINOP", parse_winop},
      {Test::space_or_at, "CHROME", parse_chrome},
      {Test::prefix, "DRAGWIN", parse_dragwin},
      {Test::space_or_at, "RESIZEWIN", parse_resizewin},
  });
}

}  // namespace mirelo::command_syntax
