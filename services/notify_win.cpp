/*
 * Shows a notification as a Windows toast, or as a tray balloon when show_toast returns false.
 * show_toast gets the Windows Runtime functions at run time, sets up the process's app id, builds
 * the toast from XML and attaches a handler for the click. That handler carries the notification
 * id and later sends the activation as a line, on whatever thread calls it. The recent toasts, the
 * app id and the tray state are shared without locks, so showing has to stay on the UI thread.
 */
#include "services/notify_win.h"

#include <windows.h>
// after windows.h, which they need
#include <shellapi.h>
#include <shobjidl.h>

#include <new>

#include "launcher/diag.h"
#include "launcher/host_messages_win.h"
#include "launcher/host_routes.h"
#include "launcher/proc_address_win.h"
#include "launcher/state_win.h"
#include "services/app_identity.h"
#include "services/app_identity_win.h"
#include "services/com_callback_win.h"
#include "services/com_ptr_win.h"
#include "services/recent_toasts.h"
#include "services/toast_content.h"
#include "services/winrt_toast_win.h"
#include "wire/command_handlers_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {

namespace winrt {

// The functions are looked up once and the outcome, good or bad, is kept for the process. api is
// set even when the result is false, and some pointers may then be null, so callers must test the
// result before calling through it. combase.dll stays loaded because the pointers remain in use.
bool load_winrt(const WinRtApi** api) {
  static WinRtApi functions;
  static const bool available = [] {
    HMODULE combase = LoadLibraryW(L"combase.dll");
    if (combase == nullptr) return false;
    functions.ro_initialize = proc_address<decltype(functions.ro_initialize)>(combase, "RoInitialize");
    functions.ro_get_activation_factory =
        proc_address<decltype(functions.ro_get_activation_factory)>(combase, "RoGetActivationFactory");
    functions.create_string = proc_address<decltype(functions.create_string)>(combase, "WindowsCreateString");
    functions.delete_string = proc_address<decltype(functions.delete_string)>(combase, "WindowsDeleteString");
    functions.get_string_raw_buffer =
        proc_address<decltype(functions.get_string_raw_buffer)>(combase, "WindowsGetStringRawBuffer");
    return functions.ro_initialize && functions.ro_get_activation_factory && functions.create_string &&
           functions.delete_string && functions.get_string_raw_buffer;
  }();
  if (api != nullptr) *api = &functions;
  return available;
}

}  // namespace winrt

namespace {

using winrt::WinRtApi;

// An HSTRING that deletes itself.
class HString {
 public:
  // Keeps a reference to the function table, which must outlive the string; load_winrt's table is
  // static. Empty text also gives a null handle, so a caller that takes null for failure must pass
  // some text.
  HString(const WinRtApi& api, const std::wstring& text) : api_(api) {
    if (FAILED(api.create_string(text.c_str(), static_cast<UINT32>(text.size()), &string_))) string_ = nullptr;
  }
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  ~HString() {
    if (string_ != nullptr) api_.delete_string(string_);
  }
  HSTRING get() const { return string_; }
  bool ok(const std::wstring& text) const { return string_ != nullptr || text.empty(); }

 private:
  const WinRtApi& api_;
  HSTRING string_ = nullptr;
};

// Takes an HSTRING received as an out-parameter: its text as UTF-8, then
// deletes it.
std::string take_hstring(const WinRtApi& api, HSTRING string) {
  if (string == nullptr) return {};
  UINT32 length = 0;
  const wchar_t* buffer = api.get_string_raw_buffer(string, &length);
  // The buffer belongs to the HSTRING, so the text has to be converted before the delete below.
  std::string text = buffer != nullptr ? narrow(std::wstring_view(buffer, length)) : std::string();
  api.delete_string(string);
  return text;
}

// The reply field's text from the activation's user input; "" when there is
// none.
std::string reply_text(const WinRtApi& api, IInspectable* args) {
  ComPtr<winrt::IToastActivatedEventArgs2> args2;
  if (FAILED(args->QueryInterface(winrt::kIID_IToastActivatedEventArgs2, args2.out_void()))) return {};
  ComPtr<IInspectable> input;
  if (FAILED(args2->get_UserInput(input.out())) || !input) return {};
  ComPtr<winrt::IStringObjectMap> map;
  if (FAILED(input->QueryInterface(winrt::kIID_IStringObjectMap, map.out_void()))) return {};
  const HString key(api, L"reply");
  ComPtr<IInspectable> value;
  // Lookup goes by the id of the input field, so a toast whose field has another id yields "".
  if (key.get() == nullptr || FAILED(map->Lookup(key.get(), value.out())) || !value) return {};
  ComPtr<winrt::IPropertyValue> property;
  if (FAILED(value->QueryInterface(winrt::kIID_IPropertyValue, property.out_void()))) return {};
  HSTRING text = nullptr;
  if (FAILED(property->GetString(&text))) return {};
  return take_hstring(api, text);
}

// Released by the toast on whatever thread drops it last.
class ToastActivatedHandler final
    : public ComCallback<winrt::IToastActivatedHandler, winrt::kIID_IToastActivatedHandler> {
 public:
  explicit ToastActivatedHandler(std::string notification_id) : notification_id_(std::move(notification_id)) {}

  // No exception may cross the COM boundary, so they end here and the result is S_OK even then. A
  // null args still sends a line, with empty arguments and reply.
  HRESULT STDMETHODCALLTYPE Invoke(winrt::IToastNotification*, IInspectable* args) override {
    try {
      const WinRtApi* api = nullptr;
      std::string arguments, reply;
      if (winrt::load_winrt(&api) && args != nullptr) {
        ComPtr<winrt::IToastActivatedEventArgs> activated;
        HSTRING text = nullptr;
        if (SUCCEEDED(args->QueryInterface(winrt::kIID_IToastActivatedEventArgs, activated.out_void())) &&
            SUCCEEDED(activated->get_Arguments(&text)))
          arguments = take_hstring(*api, text);
        // rfind from position 0 tests the prefix alone: "action:1" has its reply read, while
        // "open" skips the lookup.
        if (arguments.rfind("action:", 0) == 0) reply = reply_text(*api, args);
      }
      send_line(toast_activation_line(notification_id_, arguments, reply));
    } catch (...) {
    }
    return S_OK;
  }

 private:
  ~ToastActivatedHandler() override = default;
  const std::string notification_id_;
};

void release_toast(winrt::IToastNotification* toast) { toast->Release(); }
using ToastRelease = void (*)(winrt::IToastNotification*);

// UI thread only, like everything below.
RecentRing<winrt::IToastNotification*, ToastRelease>& recent_toasts() {
  static RecentRing<winrt::IToastNotification*, ToastRelease> ring(&release_toast);
  return ring;
}

std::wstring& process_app_id() {
  static std::wstring id;
  return id;
}

// T and iid must name the same interface, since the result is written through an untyped pointer.
template <typename T>
HRESULT activation_factory(const WinRtApi& api, const wchar_t* class_name, REFIID iid, ComPtr<T>& factory) {
  const std::wstring name(class_name);
  const HString id(api, name);
  if (id.get() == nullptr) return E_OUTOFMEMORY;
  return api.ro_get_activation_factory(id.get(), iid, factory.out_void());
}

bool show_toast(const std::string& notification_id, const ToastContent& content) {
  const WinRtApi* api = nullptr;
  if (!winrt::load_winrt(&api)) return false;
  const HRESULT init = api->ro_initialize(0);  // single-threaded, like the UI thread's OLE
  // S_FALSE means the thread was already initialized, RPC_E_CHANGED_MODE that it runs in another
  // apartment mode; the runtime can be used in both cases.
  if (init != S_OK && init != S_FALSE && init != RPC_E_CHANGED_MODE) return false;

  // Done once per process, even if a later step fails. Windows ties a desktop program's toasts to
  // a Start menu shortcut with the same app id, so this comes before the notifier is created.
  if (process_app_id().empty()) {
    process_app_id() = make_app_id();
    SetCurrentProcessExplicitAppUserModelID(process_app_id().c_str());
    ensure_start_menu_shortcut(process_app_id(), widen(shortcut_name_for(narrow(process_app_id()))));
  }

  const std::wstring xml = widen(toast_xml(content));
  ComPtr<winrt::IActivationFactory> document_factory;
  ComPtr<IInspectable> document_object;
  ComPtr<winrt::IXmlDocumentIO> document_io;
  ComPtr<winrt::IXmlDocument> document;
  const HString xml_text(*api, xml);
  // One document object is used through two interfaces: IXmlDocumentIO loads the text, then
  // IXmlDocument goes to the toast factory. The tests must keep their order, as later ones use
  // pointers that earlier ones obtained.
  if (FAILED(activation_factory(*api, L"Windows.Data.Xml.Dom.XmlDocument", winrt::kIID_IActivationFactory,
                                document_factory)) ||
      FAILED(document_factory->ActivateInstance(document_object.out())) || !document_object ||
      FAILED(document_object->QueryInterface(winrt::kIID_IXmlDocumentIO, document_io.out_void())) ||
      xml_text.get() == nullptr || FAILED(document_io->LoadXml(xml_text.get())) ||
      FAILED(document_object->QueryInterface(winrt::kIID_IXmlDocument, document.out_void())))
    return false;

  ComPtr<winrt::IToastNotificationFactory> toast_factory;
  ComPtr<winrt::IToastNotification> toast;
  if (FAILED(activation_factory(*api, L"Windows.UI.Notifications.ToastNotification",
                                winrt::kIID_IToastNotificationFactory, toast_factory)) ||
      FAILED(toast_factory->CreateToastNotification(document.get(), toast.out())) || !toast)
    return false;
  auto* handler = new (std::nothrow) ToastActivatedHandler(notification_id);
  if (handler == nullptr) return false;
  winrt::EventRegistrationToken token{};
  // The toast keeps the handler alive; our own reference goes now.
  const HRESULT added = toast->add_Activated(handler, &token);
  // After a failed add this drops the last reference and frees the handler, so it comes before the
  // test of the result.
  handler->Release();
  if (FAILED(added)) return false;

  ComPtr<winrt::IToastNotificationManagerStatics> manager;
  ComPtr<winrt::IToastNotifier> notifier;
  const HString app_id(*api, process_app_id());
  if (FAILED(activation_factory(*api, L"Windows.UI.Notifications.ToastNotificationManager",
                                winrt::kIID_IToastNotificationManagerStatics, manager)) ||
      app_id.get() == nullptr || FAILED(manager->CreateToastNotifierWithId(app_id.get(), notifier.out())) ||
      !notifier || FAILED(notifier->Show(toast.get())))
    return false;

  // Reached after Show succeeded: the ring takes over our reference. On the returns above, the
  // ComPtr drops it instead.
  recent_toasts().push(toast.release());
  host_routes().last_notification_id = notification_id;
  return true;
}

void show_balloon(const std::string& notification_id, const ToastContent& content) {
  LauncherState& s = state();
  TrayRoutes& tray = host_routes().tray;
  // A balloon hangs on a tray icon, so one with the stock application picture is added if none is
  // present; an existing icon is reused.
  if (!tray.icon_present) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = s.host_window;
    icon.uID = kTrayIconId;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = kTrayCallbackMessage;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpynW(icon.szTip, widen(s.title).c_str(), ARRAYSIZE(icon.szTip));
    Shell_NotifyIconW(NIM_ADD, &icon);
    tray.icon_present = true;
  }
  // Tray messages carry the icon's id, not the notification's. The latest id is therefore stored,
  // and before the balloon can appear and be clicked.
  host_routes().last_notification_id = notification_id;

  NOTIFYICONDATAW info{};
  info.cbSize = sizeof info;
  info.hWnd = s.host_window;
  info.uID = kTrayIconId;
  // With NIF_INFO alone, the icon, tip and callback message stay as they are.
  info.uFlags = NIF_INFO;
  // lstrcpynW cuts the text to the field and ends it with a zero: a title of 100 units keeps 63,
  // as the field holds 64.
  lstrcpynW(info.szInfoTitle, widen(content.title).c_str(), ARRAYSIZE(info.szInfoTitle));
  lstrcpynW(info.szInfo, widen(balloon_text(content)).c_str(), ARRAYSIZE(info.szInfo));
  info.dwInfoFlags = content.sound ? NIIF_INFO : NIIF_INFO | NIIF_NOSOUND;
  if (!Shell_NotifyIconW(NIM_MODIFY, &info)) debug_diag("the notification balloon was refused\n");
}

}  // namespace

IUnknown* new_toast_activated_handler(std::string notification_id) {
  return new (std::nothrow) ToastActivatedHandler(std::move(notification_id));
}

// The content is filled by position, so this order must match ToastContent's fields; two swapped
// strings would still compile.
void run_command(Engine*, NotifyRecord& rec) {
  const ToastContent content{rec.title, rec.body, rec.subtitle, rec.sound, rec.actions};
  if (!show_toast(rec.id, content)) show_balloon(rec.id, content);
}

}  // namespace mirelo
