#pragma once
// NOTIFY: a Windows toast through the Windows Runtime, or the tray balloon
// when that path is not there (Wine has no toast classes).
#include <unknwn.h>

#include <string>

namespace mirelo {

// A new activation handler for a toast of `notification_id`, with one
// reference: IUnknown and ITypedEventHandler<ToastNotification, IInspectable>.
// Its Invoke writes NOTIFYCLICK or NOTIFYACTION and may run on any thread.
IUnknown* new_toast_activated_handler(std::string notification_id);

}  // namespace mirelo
