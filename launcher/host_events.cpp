/*
 * Decides what closes, sleep broadcasts, menu commands and tray clicks lead to, and returns the
 * decision for the caller to carry out. The quit and sleep classes remember state between calls;
 * the routing functions depend on their arguments alone.
 */
#include "launcher/host_events.h"

#include "launcher/host_routes.h"

namespace mirelo {

uint32_t QuitQuery::on_close() {
  if (pending_) return 0;
  pending_ = true;
  // Counting before returning makes the first id 1, which keeps 0 free to mean a swallowed close.
  ++counter_;
  return counter_;
}

bool QuitQuery::on_answer(long qid, bool yes) {
  // Negative ids are refused before the cast would turn them into large numbers. With query 3
  // pending, answer 2 leaves it pending.
  if (!pending_ || qid < 0 || static_cast<unsigned long>(qid) != counter_) return false;
  pending_ = false;
  return yes;
}

bool SleepState::on_suspend() {
  if (asleep_) return false;
  asleep_ = true;
  return true;
}

bool SleepState::on_resume() {
  if (!asleep_) return false;
  asleep_ = false;
  return true;
}

CommandAction route_command(const MenuCommandRoute* route) {
  if (!route || route->kind != "menu") return CommandAction::pass_on;
  // A role is tested before the enabled flag, so it decides alone.
  if (!route->role.empty()) return CommandAction::run_edit_role;
  return route->enabled ? CommandAction::send_menu : CommandAction::swallow;
}

TrayAction route_tray_callback(unsigned mouse_message, bool has_menu, bool left_click_reports) {
  constexpr unsigned kRightButtonUp = 0x0205, kContextMenu = 0x007B, kLeftButtonUp = 0x0202;
  constexpr unsigned kBalloonUserClick = 0x0405;  // NIN_BALLOONUSERCLICK
  switch (mouse_message) {
    case kRightButtonUp:
    case kContextMenu:
      return has_menu ? TrayAction::show_menu : TrayAction::send_click;
    case kLeftButtonUp:
      // Without a menu a left click is reported even when left_click_reports is false.
      return left_click_reports || !has_menu ? TrayAction::send_click : TrayAction::show_menu;
    case kBalloonUserClick:
      return TrayAction::send_notify_click;
    default:
      return TrayAction::none;
  }
}

std::string quit_query_line(uint32_t id) { return "QUITQ " + std::to_string(id) + " window"; }

std::string clipboard_change_line(uint32_t sequence, bool own_write) {
  return "CLIPCHANGE " + std::to_string(sequence) + (own_write ? " 1" : " 0");
}

}  // namespace mirelo
