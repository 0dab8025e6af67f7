#pragma once
// Internal to the command parser: the ordered list of keyword tests and the
// small cutting helpers the per-group parsers share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/commands.h"
#include "wire/numbers.h"

namespace mirelo::command_syntax {

enum class Test {
  prefix,       // the line begins with the keyword (trailing space included where written)
  exact,        // the line is the keyword
  space_or_at,  // the line begins with the keyword and a space or "@" follows
};

// A parser either decides the line (a command, or ignored) or lets the later
// tests look at it (block lines outside their block, DRAGWIN's other forms).
enum class Verdict { decided, next_test };

struct Line {
  std::string_view text;
  std::string_view keyword;  // the keyword of the test that matched
  // The text after the keyword.
  std::string_view rest() const { return text.substr(keyword.size()); }
};

using Parser = Verdict (*)(ReaderState& state, const Line& line, std::optional<Command>& out);

struct CommandTest {
  Test test;
  std::string_view keyword;
  Parser parse;
};

// The tests of each group, appended in their fixed order.
void add_window_tests(std::vector<CommandTest>& tests);   // page bridge, titles, sizes, windows
void add_block_tests(std::vector<CommandTest>& tests);    // menu, tray and context-menu blocks
void add_service_tests(std::vector<CommandTest>& tests);  // input, dialogs, services, quitting

struct WindowForm {
  std::string_view window;
  std::string_view rest;
};
// For a keyword written KEYWORD@: `from_marker` is the text after the word,
// starting with its space or "@". The plain form addresses `default_window`;
// the "@" form's window id ends at the next space, and without that space the
// line is ignored.
std::optional<WindowForm> window_form(std::string_view from_marker, std::string_view default_window);

struct IdRest {
  std::string_view id;
  std::string_view rest;
};
// "{id} {rest}": the id runs to the first space; without that space the line
// is ignored.
std::optional<IdRest> id_and_rest(std::string_view args);

// "{id}" or "{id} {rest}": the whole text is the id when there is no space.
IdRest id_then_optional_rest(std::string_view args, bool& had_space);

// A field of split_fields, or empty when the line had fewer fields.
inline std::string_view field(const std::vector<std::string>& fields, std::size_t i) {
  return i < fields.size() ? std::string_view(fields[i]) : std::string_view();
}

}  // namespace mirelo::command_syntax
