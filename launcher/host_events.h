#pragma once
// The decisions of the host window that do not need Windows: the quit query
// cycle, sleep and wake without repeats, and where a menu command or a tray
// click goes. The host procedure feeds them messages and writes the lines.
#include <cstdint>
#include <string>

namespace mirelo {

// idle -> (close while the quit hook is set) pending -> (matching answer) idle.
// While pending, further closes are swallowed; a stale answer changes nothing.
class QuitQuery {
 public:
  // A close request while the quit hook is set: the id of the new query to
  // send, or 0 when one is already pending (the close is swallowed).
  uint32_t on_close();
  // The backend's QUITR: true when the answer matches the pending query and
  // says yes, i.e. the program should terminate.
  bool on_answer(long qid, bool yes);
  bool pending() const { return pending_; }
  uint32_t last_id() const { return counter_; }

 private:
  bool pending_ = false;
  uint32_t counter_ = 0;
};

// One "SYS sleep" per suspend and one "SYS wake" per resume, however often
// Windows repeats the broadcast.
class SleepState {
 public:
  bool on_suspend();  // true when "SYS sleep" is to be sent
  bool on_resume();   // true when "SYS wake" is to be sent
  bool asleep() const { return asleep_; }

 private:
  bool asleep_ = false;
};

// What a WM_COMMAND id found in the command map does.
enum class CommandAction { pass_on, run_edit_role, send_menu, swallow };
struct MenuCommandRoute;
// route is null when the id is not in the map.
CommandAction route_command(const MenuCommandRoute* route);

// What a click on the tray icon does, by the mouse message in the callback.
enum class TrayAction { none, show_menu, send_click, send_notify_click };
TrayAction route_tray_callback(unsigned mouse_message, bool has_menu, bool left_click_reports);

// "QUITQ 3 window"
std::string quit_query_line(uint32_t id);
// "CLIPCHANGE 17 1"
std::string clipboard_change_line(uint32_t sequence, bool own_write);

}  // namespace mirelo
