/*
 * Checks the decisions behind host window, power, menu, tray and clipboard events without creating
 * a window. QuitQuery and SleepState keep state between calls, so their tests replay steps in
 * order on one object. The command and tray routes are functions of their arguments and are
 * checked row by row. The line formatters turn an id or sequence number into the text that is
 * sent.
 */
#include "launcher/host_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/host_routes.h"

namespace mirelo {
namespace {

// A scripted quit cycle: closes and answers in order, with the lines a close
// sends and whether an answer terminates.
TEST(HostEvents, QuitQueryCycleSwallowsClosesAndIgnoresStaleAnswers) {
  struct Step {
    enum { close, answer } kind;
    // Signed, while on_close gives a uint32_t, so a row can offer an answer such as -2 that
    // matches no query.
    long qid;
    bool yes;
    std::string line;   // close: the line sent, "" for none
    bool terminates;    // answer: the program ends
    bool pending_after;
  };
  struct Case {
    const char* name;
    // A new query after a no gets the next id, 2 after 1, which is how a late answer to the first
    // is told from an answer to the second.
    std::vector<Step> steps;
  } cases[] = {
      {"two closes send one query",
       {{Step::close, 0, false, "QUITQ 1 window", false, true}, {Step::close, 0, false, "", false, true}}},
      {"no returns to idle and the next close asks again",
       {{Step::close, 0, false, "QUITQ 1 window", false, true},
        {Step::answer, 1, false, "", false, false},
        {Step::close, 0, false, "QUITQ 2 window", false, true}}},
      {"a stale answer leaves the query pending, the current one ends the program",
       {{Step::close, 0, false, "QUITQ 1 window", false, true},
        {Step::answer, 1, false, "", false, false},
        {Step::close, 0, false, "QUITQ 2 window", false, true},
        {Step::answer, 1, true, "", false, true},
        {Step::answer, 3, true, "", false, true},
        {Step::answer, -2, true, "", false, true},
        {Step::answer, 2, true, "", true, false}}},
      {"an answer with nothing pending does nothing",
       {{Step::answer, 0, true, "", false, false}, {Step::answer, 1, true, "", false, false},
        {Step::close, 0, false, "QUITQ 1 window", false, true}}},
      {"a repeated answer after yes does not terminate twice",
       {{Step::close, 0, false, "QUITQ 1 window", false, true},
        {Step::answer, 1, true, "", true, false},
        {Step::answer, 1, true, "", false, false}}},
  };
  for (const auto& c : cases) {
    // A fresh object for each case restarts the ids at 1; the steps inside a case share it because
    // each depends on the state the previous one left.
    QuitQuery q;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.kind == Step::close) {
        // Id 0 means that a query is already waiting and nothing is sent, which the table writes
        // as an empty line.
        const uint32_t id = q.on_close();
        EXPECT_EQ(id ? quit_query_line(id) : std::string(), s.line) << c.name << " step " << i;
      } else {
        // True needs both a yes and the pending id. With query 2 pending, yes to 1, 3 or -2
        // changes nothing; yes to 2 returns true and clears the query, so repeating an accepted
        // answer returns false.
        EXPECT_EQ(q.on_answer(s.qid, s.yes), s.terminates) << c.name << " step " << i;
      }
      EXPECT_EQ(q.pending(), s.pending_after) << c.name << " step " << i;
    }
  }
}

TEST(HostEvents, SleepAndWakeAreReportedOncePerTransition) {
  // One object runs through all the steps. It starts awake, so the first resume reports nothing,
  // and a suspend after a wake is reported again.
  SleepState s;
  struct Step {
    bool suspend;
    bool reported;
  } steps[] = {{false, false}, {true, true}, {true, false}, {false, true}, {false, false}, {true, true}};
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(steps[i].suspend ? s.on_suspend() : s.on_resume(), steps[i].reported) << "step " << i;
}

TEST(HostEvents, RoutesMenuCommandsByKindRoleAndEnabled) {
  // The enabled flag decides between send_menu and swallow for an item without a role. The copy
  // entry has the flag off and still runs its edit role, and the tray entry is passed on although
  // its flag is on.
  const MenuCommandRoute item{"menu", "file.open", "", true};
  const MenuCommandRoute disabled{"menu", "file.save", "", false};
  const MenuCommandRoute role{"menu", "", "copy", false};
  const MenuCommandRoute tray{"tray", "quit", "", true};
  struct Case {
    const MenuCommandRoute* route;
    CommandAction action;
  } cases[] = {{nullptr, CommandAction::pass_on},
               {&item, CommandAction::send_menu},
               {&disabled, CommandAction::swallow},
               {&role, CommandAction::run_edit_role},
               {&tray, CommandAction::pass_on}};
  for (const auto& c : cases) EXPECT_EQ(route_command(c.route), c.action) << (c.route ? c.route->item_id : "none");

  CommandMap map;
  map.set(7, item);
  // find gives null for an id that was not set or has been erased, and route_command takes that
  // null as pass_on. The assertion stops the test before the dereference below.
  ASSERT_NE(map.find(7), nullptr);
  EXPECT_EQ(map.find(7)->item_id, "file.open");
  EXPECT_EQ(map.find(8), nullptr);
  map.erase(7);
  EXPECT_EQ(map.find(7), nullptr);
}

TEST(HostEvents, RoutesTrayCallbacks) {
  // A right click or context request opens the menu if there is one and otherwise counts as a
  // click. In these rows left_click_reports changes the outcome just for a left click on an icon
  // with a menu: off shows the menu, on sends the click.
  constexpr unsigned kRightUp = 517, kContext = 123, kLeftUp = 514, kBalloonClick = 1029, kMove = 512;
  struct Case {
    unsigned message;
    bool has_menu, left_click_reports;
    TrayAction action;
  } cases[] = {
      {kRightUp, true, false, TrayAction::show_menu},    {kRightUp, false, false, TrayAction::send_click},
      {kContext, true, true, TrayAction::show_menu},     {kContext, false, true, TrayAction::send_click},
      {kLeftUp, true, false, TrayAction::show_menu},     {kLeftUp, true, true, TrayAction::send_click},
      {kLeftUp, false, false, TrayAction::send_click},   {kBalloonClick, true, false, TrayAction::send_notify_click},
      {kMove, true, false, TrayAction::none},            {kMove, false, true, TrayAction::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(route_tray_callback(c.message, c.has_menu, c.left_click_reports), c.action)
        << c.message << " menu " << c.has_menu << " left " << c.left_click_reports;
}

TEST(HostEvents, FormatsClipboardChangeLines) {
  EXPECT_EQ(clipboard_change_line(17, true), "CLIPCHANGE 17 1");
  // The largest 32-bit unsigned value would print as -1 if it passed through a signed 32-bit type.
  EXPECT_EQ(clipboard_change_line(4294967295u, false), "CLIPCHANGE 4294967295 0");
}

}  // namespace
}  // namespace mirelo
