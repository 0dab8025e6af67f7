/*
 * Turns one line into at most one Command. parse_line looks up the tests filed under the line's
 * first byte, runs the parsers whose keyword matches, and stops at the first that decides, even if
 * it left the result empty. The table is built on first use and constant afterwards; what must
 * last between lines lives in the ReaderState handed to each parser.
 */
#include "wire/commands.h"

#include <array>
#include <cstdint>

#include "wire/command_syntax.h"

namespace mirelo {
namespace command_syntax {

std::optional<WindowForm> window_form(std::string_view from_marker, std::string_view default_window) {
  if (from_marker.empty()) return std::nullopt;
  if (from_marker[0] == ' ') return WindowForm{default_window, from_marker.substr(1)};
  // "@w2 hi" has its space at 3, giving window "w2" and rest "hi".
  std::size_t space = from_marker.find(' ', 1);
  if (space == std::string_view::npos) return std::nullopt;
  return WindowForm{from_marker.substr(1, space - 1), from_marker.substr(space + 1)};
}

std::optional<IdRest> id_and_rest(std::string_view args) {
  std::size_t space = args.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return IdRest{args.substr(0, space), args.substr(space + 1)};
}

IdRest id_then_optional_rest(std::string_view args, bool& had_space) {
  std::size_t space = args.find(' ');
  had_space = space != std::string_view::npos;
  if (!had_space) return IdRest{args, {}};
  return IdRest{args.substr(0, space), args.substr(space + 1)};
}

}  // namespace command_syntax

namespace {

using namespace command_syntax;

// The tests in their fixed order, and for each first byte the positions of the
// tests whose keyword starts with it (still in order), so a line is compared
// only with the few keywords that can match it.
struct TestTable {
  std::vector<CommandTest> tests;
  std::array<std::vector<std::uint16_t>, 256> by_first_byte;

  TestTable() {
    add_window_tests(tests);
    add_block_tests(tests);
    add_service_tests(tests);
    for (std::size_t i = 0; i < tests.size(); ++i) {
      // The cast keeps bytes from 128 up from becoming negative indexes where char is signed.
      // keyword[0] requires a non-empty keyword.
      by_first_byte[static_cast<unsigned char>(tests[i].keyword[0])].push_back(static_cast<std::uint16_t>(i));
    }
  }
};

const TestTable& test_table() {
  static const TestTable table;
  return table;
}

bool matches(const CommandTest& t, std::string_view line) {
  switch (t.test) {
    case Test::exact:
      return line == t.keyword;
    case Test::prefix:
      return line.starts_with(t.keyword);
    case Test::space_or_at:
      return line.size() > t.keyword.size() && line.starts_with(t.keyword) &&
             (line[t.keyword.size()] == ' ' || line[t.keyword.size()] == '@');
  }
  return false;
}

}  // namespace

std::optional<Command> parse_line(ReaderState& state, std::string_view line) {
  std::optional<Command> out;
  // line[0] below needs at least one byte.
  if (line.empty()) return out;
  const TestTable& table = test_table();
  for (std::uint16_t i : table.by_first_byte[static_cast<unsigned char>(line[0])]) {
    const CommandTest& t = table.tests[i];
    if (!matches(t, line)) continue;
    // On next_test the loop goes on to later matches.
    if (t.parse(state, Line{line, t.keyword}, out) == Verdict::decided) return out;
  }
  return out;
}

}  // namespace mirelo
