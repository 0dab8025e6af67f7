// Menu-bar, tray-menu and context-menu blocks. The three block modes share one
// stack of item lists; each BEGIN resets it, and the END lines post the
// finished description.
#include <string>

#include "wire/command_syntax.h"
#include "wire/fields.h"

namespace mirelo::command_syntax {
namespace {

// ITEM, SEP, ROLEITEM, SUB and SUBEND mean the same in all three blocks, so one open mode is
// enough.
bool in_any_block(const ReaderState& s) { return s.menu_mode || s.tray_mode || s.context_mode; }

// Keeps the rule the rest builds on: levels holds the root list plus one list per open submenu.
// Because one list is left here, front() and back() are valid straight after a reset.
void reset_levels(ReaderState& s) {
  s.levels.assign(1, {});
  s.open_submenus.clear();
  s.ignored_submenus = 0;
}

// SUBEND: the open submenu's list becomes its children and the item joins the
// list below. At root level nothing happens.
void close_submenu(ReaderState& s) {
  if (s.open_submenus.empty() || s.levels.size() < 2) return;
  MenuItem item = std::move(s.open_submenus.back());
  s.open_submenus.pop_back();
  item.children = std::move(s.levels.back());
  s.levels.pop_back();
  s.levels.back().push_back(std::move(item));
}

// Submenus left without a SUBEND are folded into their parents, innermost first, so their items
// are kept. Ignored ones have no list of their own, and clearing their count is enough.
void close_all_submenus(ReaderState& s) {
  s.ignored_submenus = 0;
  while (!s.open_submenus.empty()) close_submenu(s);
}

// The root list becomes the items of the last top menu; items that came before
// the first MENU or MENUROLE have no menu and are dropped.
void close_top_menu(ReaderState& s) {
  // Must come before the root list is moved out, or items in a still open submenu would miss it.
  close_all_submenus(s);
  if (!s.top_menus.empty()) s.top_menus.back().items = std::move(s.levels.front());
  reset_levels(s);
}

std::vector<MenuItem> take_root_list(ReaderState& s) {
  close_all_submenus(s);
  // The moved-from list must not be used again; reset_levels replaces it with a fresh one.
  std::vector<MenuItem> root = std::move(s.levels.front());
  reset_levels(s);
  return root;
}

Verdict parse_menubegin(ReaderState& s, const Line& line, std::optional<Command>&) {
  // Both forms share this parser: the bare word leaves the target empty, the "@" form names it.
  s.menu_target = line.text == "MENUBEGIN" ? std::string() : std::string(line.rest());
  s.top_menus.clear();
  reset_levels(s);
  s.menu_mode = true;
  return Verdict::decided;
}

Verdict parse_menureset(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = MenuResetRecord{std::string(line.rest())};
  return Verdict::decided;
}

Verdict parse_menu(ReaderState& s, const Line& line, std::optional<Command>&) {
  // Outside a menu block the line is not consumed but left to the remaining tests.
  if (!s.menu_mode) return Verdict::next_test;
  // A new top menu has no end line of its own, so its arrival hands the items gathered so far to
  // the previous one.
  close_top_menu(s);
  s.top_menus.push_back(Menu{std::string(line.rest()), {}, {}});
  return Verdict::decided;
}

Verdict parse_menurole(ReaderState& s, const Line& line, std::optional<Command>&) {
  if (!s.menu_mode) return Verdict::next_test;
  close_top_menu(s);
  // Same steps as MENU, but the text goes into the last member and the first stays empty. Items
  // that follow still join this menu.
  s.top_menus.push_back(Menu{{}, {}, std::string(line.rest())});
  return Verdict::decided;
}

Verdict parse_item(ReaderState& s, const Line& line, std::optional<Command>&) {
  if (!in_any_block(s)) return Verdict::next_test;
  const auto f = split_fields(line.rest());
  MenuItem item;
  item.id = f[0];
  // Only a missing second field falls back to the first; one that is present but empty gives an
  // empty label.
  item.label = f.size() > 1 ? f[1] : f[0];
  item.accelerator = field(f, 2);
  if (f.size() > 3) {
    // The flags are letters looked for anywhere in the field, so "cd" and "dc" both set checked
    // and disabled.
    item.checked = f[3].find('c') != std::string::npos;
    item.disabled = f[3].find('d') != std::string::npos;
  }
  item.icon = field(f, 4);
  s.levels.back().push_back(std::move(item));
  return Verdict::decided;
}

Verdict parse_sep(ReaderState& s, const Line&, std::optional<Command>&) {
  if (!in_any_block(s)) return Verdict::next_test;
  MenuItem item;
  item.separator = true;
  s.levels.back().push_back(std::move(item));
  return Verdict::decided;
}

Verdict parse_roleitem(ReaderState& s, const Line& line, std::optional<Command>&) {
  if (!in_any_block(s)) return Verdict::next_test;
  MenuItem item;
  item.role = line.rest();
  s.levels.back().push_back(std::move(item));
  return Verdict::decided;
}

Verdict parse_sub(ReaderState& s, const Line& line, std::optional<Command>&) {
  if (!in_any_block(s)) return Verdict::next_test;
  if (s.open_submenus.size() >= kMaxMenuDepth) {
    // Too deep: its items join the deepest submenu kept.
    ++s.ignored_submenus;
    // The line still counts as handled, and levels gains no list, so the items that follow go to
    // the list now on top.
    return Verdict::decided;
  }
  const auto f = split_fields(line.rest());
  MenuItem item;
  item.id = f[0];
  item.label = f.size() > 1 ? f[1] : f[0];
  item.icon = field(f, 2);
  // The item waits here without children until its SUBEND. Pushing it together with a new list
  // keeps levels one longer than open_submenus.
  s.open_submenus.push_back(std::move(item));
  s.levels.emplace_back();
  return Verdict::decided;
}

Verdict parse_subend(ReaderState& s, const Line&, std::optional<Command>&) {
  if (!in_any_block(s)) return Verdict::next_test;
  // Ignored submenus are the innermost, so their ends come first: after two ignored SUBs, two
  // SUBENDs only count down and the third closes a real submenu. Without the count, the first
  // would close a kept submenu too early.
  if (s.ignored_submenus > 0) {
    --s.ignored_submenus;  // the end of an ignored SUB
    return Verdict::decided;
  }
  close_submenu(s);
  return Verdict::decided;
}

Verdict parse_menuend(ReaderState& s, const Line&, std::optional<Command>& out) {
  close_top_menu(s);
  out = MenuBarRequest{s.menu_target, s.top_menus};  // the top menus stay until the next MENUBEGIN
  s.menu_mode = false;
  return Verdict::decided;
}

Verdict parse_traybegin(ReaderState& s, const Line& line, std::optional<Command>&) {
  // Starts from defaults, so nothing of an earlier tray carries over when this line gives no
  // fields.
  s.tray = TrayRequest{};
  // The word has nine characters and a separator follows, so fields start at index 10. The bare
  // word, with or without the separator, keeps the defaults.
  if (line.text.size() > 10) {
    const auto f = split_fields(line.text.substr(10));
    s.tray.title = f[0];
    s.tray.icon = field(f, 1);
    // The two switches lean opposite ways: this one is on for anything but "0", while
    // left_click_reports needs exactly "1".
    s.tray.flag = field(f, 2) != "0";
    s.tray.tooltip = field(f, 3);
    s.tray.left_click_reports = field(f, 4) == "1";
  }
  reset_levels(s);
  s.tray_mode = true;
  return Verdict::decided;
}

Verdict parse_trayend(ReaderState& s, const Line&, std::optional<Command>& out) {
  // The list must be taken before the copy into out on the next line, or the request would go out
  // without its items.
  s.tray.items = take_root_list(s);
  out = s.tray;
  s.tray_mode = false;
  return Verdict::decided;
}

Verdict parse_trayremove(ReaderState&, const Line&, std::optional<Command>& out) {
  // Built as a separate request, so a tray description being gathered in the reader state is not
  // touched.
  TrayRequest r;
  r.flag = true;
  r.remove = true;
  out = std::move(r);
  return Verdict::decided;
}

Verdict parse_ctxbegin(ReaderState& s, const Line&, std::optional<Command>&) {
  reset_levels(s);
  s.context_mode = true;
  return Verdict::decided;
}

Verdict parse_ctxend(ReaderState& s, const Line&, std::optional<Command>& out) {
  // The leading true sets this apart from CTXCLEAR: a block with no items still posts true with an
  // empty list, while CTXCLEAR posts false.
  out = ContextMenuRequest{true, take_root_list(s)};
  s.context_mode = false;
  return Verdict::decided;
}

Verdict parse_ctxclear(ReaderState&, const Line&, std::optional<Command>& out) {
  out = ContextMenuRequest{false, {}};
  return Verdict::decided;
}

Verdict parse_ctxsuppress(ReaderState&, const Line& line, std::optional<Command>& out) {
  out = ContextSuppressRecord{line.rest() == "1"};
  return Verdict::decided;
}

Verdict parse_menuupd(ReaderState&, const Line& line, std::optional<Command>& out) {
  auto form = window_form(line.rest(), "");
  // A line whose window form does not parse is consumed without a command, so no later test sees
  // it.
  if (!form) return Verdict::decided;
  const auto f = split_fields(form->rest);
  // The record gets its own strings and does not depend on the line's text once this returns.
  out = MenuUpdateRecord{std::string(form->window), std::string(field(f, 0)), std::string(field(f, 1)),
                         std::string(field(f, 2)), std::string(field(f, 3))};
  return Verdict::decided;
}

}  // namespace

// The space or "@" is part of a prefix: "MENU " cannot take "MENUROLE x" or "MENUEND". TRAYBEGIN
// has neither, so one row serves the bare word and the form with fields, and the parser tells them
// apart by length.
void add_block_tests(std::vector<CommandTest>& tests) {
  tests.insert(tests.end(), {
      {Test::exact, "MENUBEGIN", parse_menubegin},
      {Test::prefix, "MENUBEGIN@", parse_menubegin},
      {Test::prefix, "MENURESET@", parse_menureset},
      {Test::prefix, "MENU ", parse_menu},
      {Test::prefix, "MENUROLE ", parse_menurole},
      {Test::prefix, "ITEM ", parse_item},
      {Test::exact, "SEP", parse_sep},
      {Test::prefix, "ROLEITEM ", parse_roleitem},
      {Test::prefix, "SUB ", parse_sub},
      {Test::exact, "SUBEND", parse_subend},
      {Test::exact, "MENUEND", parse_menuend},
      {Test::prefix, "TRAYBEGIN", parse_traybegin},
      {Test::exact, "TRAYEND", parse_trayend},
      {Test::exact, "TRAYREMOVE", parse_trayremove},
      {Test::exact, "CTXBEGIN", parse_ctxbegin},
      {Test::exact, "CTXEND", parse_ctxend},
      {Test::exact, "CTXCLEAR", parse_ctxclear},
      {Test::prefix, "CTXSUPPRESS ", parse_ctxsuppress},
      {Test::space_or_at, "MENUUPD", parse_menuupd},
  });
}

}  // namespace mirelo::command_syntax
