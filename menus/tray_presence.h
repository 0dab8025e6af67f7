#pragma once
// Whether the tray icon is in the notification area, apart from Windows:
// it counts as shown only after an add that succeeded, so an icon whose add
// failed (no taskbar yet, or a taskbar that restarted) is added again, on
// the next tray block or when the taskbar announces itself.
namespace mirelo {

enum class TrayCall { add, modify };

class TrayPresence {
 public:
  // A tray block is applied: the call to make.
  TrayCall apply() {
    wanted_ = true;
    return shown_ ? TrayCall::modify : TrayCall::add;
  }
  // The outcome of that call. A failed modify means the icon is gone.
  void result(TrayCall call, bool ok) {
    if (call == TrayCall::add) shown_ = ok;
    if (call == TrayCall::modify && !ok) shown_ = false;
  }
  // "TaskbarCreated": every icon was lost; true when ours is to be added again.
  bool taskbar_created() {
    shown_ = false;
    return wanted_;
  }
  // TRAYREMOVE: true when the icon is to be deleted.
  bool remove() {
    wanted_ = false;
    const bool was = shown_;
    shown_ = false;
    return was;
  }
  bool shown() const { return shown_; }
  bool wanted() const { return wanted_; }

 private:
  bool shown_ = false;
  bool wanted_ = false;
};

}  // namespace mirelo
