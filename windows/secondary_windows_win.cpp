/*
 * Creates the application's secondary windows, gives each a WebView2 page and takes both down
 * again. A WINOPEN record makes the native window and its registry entry first and then asks for a
 * controller, which arrives later in SecCtrlHandler; that handler attaches scripts and events
 * before it navigates or hands the web view to a waiting popup request. The window procedure finds
 * the entry again by window handle for each message that needs it, and WM_DESTROY removes it.
 * Registry, live requests and hooks are shared without locks, so all of this belongs on the UI
 * thread.
 */
#include "windows/secondary_windows_win.h"

#include <map>
#include <vector>

#include "launcher/diag.h"
#include "launcher/launch_options.h"
#include "launcher/state_win.h"
#include "page_scripts.h"
#include "services/app_identity_win.h"
#include "services/com_callback_win.h"
#include "services/taskbar_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/backends/webview2_environment_win.h"
#include "windows/dpi_change_win.h"
#include "windows/screens_win.h"
#include "windows/window_ops_win.h"
#include "windows/window_registry_win.h"
#include "windows/window_rules.h"
#include "wire/command_handlers_win.h"
#include "wire/page_bridge.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"
#include "wire/url_origin.h"

namespace mirelo {
namespace {

constexpr wchar_t kClassName[] = L"MireloSecondary";

// One COM interface on top of IUnknown, counted on the UI thread only.
template <typename Interface, const IID& kInterfaceId>
using UiHandler = ComUnknown<Interface, ULONG, NamedIid<kInterfaceId>>;

// The page calls of one secondary web view: "seq:payload" strings.
class SecMsgHandler final
    : public UiHandler<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler> {
 public:
  explicit SecMsgHandler(std::string id) : id_(std::move(id)) {}
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) override {
    if (args == nullptr) return S_OK;
    LPWSTR text = nullptr;
    // The call fails for messages that are not plain strings, and those are dropped. The text it
    // returns is ours to free.
    if (FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) return S_OK;
    const std::string message = narrow(text);
    CoTaskMemFree(text);
    // Stays "null" when the sender's address cannot be read, so the call line always carries an
    // origin.
    std::string origin = "null";
    LPWSTR source = nullptr;
    if (SUCCEEDED(args->get_Source(&source)) && source != nullptr) {
      origin = url_origin(narrow(source));
      CoTaskMemFree(source);
    }
    // An empty result means there is no line to send for this message.
    if (auto line = secondary_call_line(id_, message, origin)) send_line(*line);
    return S_OK;
  }

 private:
  std::string id_;
};

// Runs the scripts that waited for the window's page once its first
// navigation has completed, when the page they are meant for exists.
class FirstPageHandler final
    : public UiHandler<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler> {
 public:
  // The window is kept beside the id because an id can be reused: a late event from a closed
  // window must not release the scripts of its successor.
  FirstPageHandler(std::string id, HWND window) : id_(std::move(id)), window_(window) {}
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) override {
    WindowEntry* entry = lookup_window(id_);
    if (entry == nullptr || entry->window != window_ || entry->webview == nullptr || entry->page_ready) return S_OK;
    // The handler stays registered for later navigations, and this flag makes them return early,
    // so the queue is run only once.
    entry->page_ready = true;
    std::vector<std::string> scripts;
    // Emptying the queue into a local vector first means that changes to the entry's list cannot
    // disturb the loop below.
    scripts.swap(entry->pending_scripts);
    for (const std::string& script : scripts) entry->webview->ExecuteScript(widen(script).c_str(), nullptr);
    return S_OK;
  }

 private:
  std::string id_;
  HWND window_;
};

std::string env_text(const wchar_t* name) {
  // With no buffer the length includes the terminator: 0 when unset, 1 when empty, 4 for "abc".
  // Below 2 there is no text.
  const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
  if (length < 2) return {};
  std::wstring buffer(length, L'\0');
  const DWORD read = GetEnvironmentVariableW(name, buffer.data(), length);
  // The second call counts without the terminator, so "abc" reads 3, the most that length 4
  // allows. A larger number means the value grew in between and the buffer was not filled.
  if (read < 1 || read > length - 1) return {};
  buffer.resize(read);
  return narrow(buffer);
}

void add_start_up_script(ICoreWebView2* webview, const std::string& script) {
  // WebView2 runs such a script in every new document before the page's own scripts, so it has to
  // be added before the navigation it should affect.
  webview->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr);
}

class SecCtrlHandler;
// The controller requests of this file still alive, with the window each was
// made for: a queued request is checked against them.
std::map<const void*, HWND>& live_requests() {
  static std::map<const void*, HWND> requests;  // UI thread only
  return requests;
}

// The completion of one controller request.
class SecCtrlHandler final : public UiHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                              IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> {
 public:
  SecCtrlHandler(std::string id, HWND window, bool transparent, bool frameless)
      : id_(std::move(id)), window_(window), transparent_(transparent), frameless_(frameless) {
    // The key is the address of the interface, not of the object, because that is the pointer
    // request_still_wanted receives. The destructor erases with the same cast.
    live_requests()[static_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(this)] = window;
  }

  const std::string& id() const { return id_; }
  HWND window() const { return window_; }

  // A popup's web view goes to the page's request instead of navigating; the
  // request and its deferral (one reference each) are ours from now on.
  void hold_popup_request(ICoreWebView2NewWindowRequestedEventArgs* request, ICoreWebView2Deferral* deferral) {
    // Nothing is added to the counts here: the references change hands. Passing null for both lets
    // go of them without releasing.
    popup_request_ = request;
    popup_deferral_ = deferral;
  }

  // Ends a held popup request without a web view of ours: the page gets none.
  // Public for shutdown, when a controller still on its way never comes.
  void complete_popup_request() {
    // Calling this again does nothing, since the pointers are cleared at the end. That lets
    // Invoke, shutdown and the destructor each call it.
    if (popup_request_ == nullptr) return;
    // Handled must be set before the deferral completes, because completion lets WebView2 act on
    // the request as it then stands.
    popup_request_->put_Handled(TRUE);
    if (popup_deferral_ != nullptr) {
      popup_deferral_->Complete();
      popup_deferral_->Release();
      popup_deferral_ = nullptr;
    }
    popup_request_->Release();
    popup_request_ = nullptr;
  }

  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) override {
    WindowEntry* entry = lookup_window(id_);
    // An entry under the same id but with another window is a reopened one:
    // this controller was asked for the window that is gone.
    if (entry == nullptr || entry->window != window_ || FAILED(result) || entry->controller != nullptr) {
      // No entry will own this controller, so it is closed here rather than left running without
      // an owner.
      if (controller != nullptr) controller->Close();
      complete_popup_request();
      return S_OK;
    }
    if (controller == nullptr) {
      complete_popup_request();
      return S_OK;
    }
    // The argument is only borrowed for the call. This reference and the one get_CoreWebView2
    // returns belong to the entry, and destroy_entry or release_secondary_windows gives them up.
    controller->AddRef();
    entry->controller = controller;
    controller->get_CoreWebView2(&entry->webview);
    RECT client{};
    // Earlier WM_SIZE messages found no controller to resize, so the current client area is
    // applied now.
    GetClientRect(entry->window, &client);
    controller->put_Bounds(client);
    // The window may have been shown before the controller existed, when WM_WINDOWPOSCHANGED had
    // nothing to switch on.
    if (IsWindowVisible(entry->window)) controller->put_IsVisible(TRUE);
    set_background(*entry, controller);
    ICoreWebView2* webview = entry->webview;
    if (webview == nullptr) {
      complete_popup_request();
      return S_OK;
    }
    prepare(*entry, webview, controller);
    return S_OK;
  }

 private:
  // Runs when the last reference goes, which may be without Invoke ever having been called.
  ~SecCtrlHandler() override {
    // A controller that never came: the page's window.open must not wait for ever.
    complete_popup_request();
    live_requests().erase(static_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(this));
  }

  void set_background(const WindowEntry& entry, ICoreWebView2Controller* controller) {
    ICoreWebView2Controller2* controller2 = nullptr;
    // Controller2 carries the background colour. Where the runtime lacks it, the query fails and
    // the default background stays.
    const HRESULT qi = controller->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(&controller2));
    const bool transparent = transparent_ || entry.transparent;
    // Shows up in the trace as "not attempted", apart from a real result of the call.
    HRESULT set = E_ABORT;
    if (transparent && SUCCEEDED(qi) && controller2 != nullptr) {
      // Alpha 0 makes the web view's background fully transparent.
      set = controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    }
    if (controller2 != nullptr) controller2->Release();
    drag_trace("secwin '%s' transparent=%d qi=%ld setbg=%ld", id_.c_str(), transparent ? 1 : 0, static_cast<long>(qi),
               static_cast<long>(set));
  }

  // The order matters: start-up scripts and event handlers go in first, and the navigation or the
  // popup hand-over comes last, so that the first document already gets them all.
  void prepare(WindowEntry& entry, ICoreWebView2* webview, ICoreWebView2Controller* controller) {
    add_start_up_script(webview, secondary_prelude_script(id_, frameless_ || entry.frameless));
    add_start_up_script(webview, std::string(page_scripts::client_shim));
    const std::string inject = env_text(L"MIRELO_INJECT");
    if (!inject.empty()) add_start_up_script(webview, inject);
    EventRegistrationToken token{};
    auto* messages = new SecMsgHandler(id_);
    webview->add_WebMessageReceived(messages, &token);
    // The web view holds its own reference from the registration; this drops the one from new. The
    // tokens are not kept, as the handlers stay for the life of the web view.
    messages->Release();
    auto* first_page = new FirstPageHandler(id_, entry.window);
    webview->add_NavigationCompleted(first_page, &token);
    first_page->Release();
    const SecondaryWindowHooks& hooks = secondary_window_hooks();
    if (hooks.attach_handlers) hooks.attach_handlers(id_, webview, controller);
    webview::detail::apply_webview_settings(webview);
    webview::detail::register_webview_events(webview, id_);
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (popup_request_ != nullptr) {
      // The page's window.open gets this web view, which then loads the
      // address the page asked for.
      popup_request_->put_NewWindow(webview);
      webview::detail::apply_user_agent(webview);
      complete_popup_request();
    } else {
      // The entry already holds the address, because open_window stores it before it asks for the
      // controller.
      webview->Navigate(widen(entry.url).c_str());
    }
    // Scripts queued until now wait for the page that this navigation brings.
    if (state().open_devtools) webview->OpenDevToolsWindow();
  }

  std::string id_;
  HWND window_;
  bool transparent_, frameless_;
  ICoreWebView2NewWindowRequestedEventArgs* popup_request_ = nullptr;
  ICoreWebView2Deferral* popup_deferral_ = nullptr;
};

// The queued-request check: a request belongs to a live window when the
// registry has an entry for its id whose window is the request's window.
bool request_still_wanted(HWND window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  const auto found = live_requests().find(handler);
  // Requests made elsewhere have no id to compare, so a window that still exists is enough for
  // them.
  if (found == live_requests().end()) return IsWindow(window) != FALSE;  // not a request of ours
  // The downcast is valid only because the map has just shown that the handler is one of this
  // class.
  const auto* ours = static_cast<SecCtrlHandler*>(handler);
  // A live window handle alone would not do: the id may have been closed and reopened with another
  // window while the request waited in the queue.
  const WindowEntry* entry = lookup_window(ours->id());
  return entry != nullptr && entry->window == window && found->second == window;
}

}  // namespace

const wchar_t* secondary_window_class() {
  // The static registers the class once per process; later calls just return the name.
  static const bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = secondary_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kClassName;
    return RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
  return kClassName;
}

bool request_popup_controller(const std::string& id, HWND window, ICoreWebView2NewWindowRequestedEventArgs* request,
                              ICoreWebView2Deferral* deferral) {
  // On success the handler owns the request and its deferral. On false both stay with the caller,
  // who must end them.
  auto* handler = new SecCtrlHandler(id, window, false, false);
  // Held before asking, in case the controller comes within the call.
  handler->hold_popup_request(request, deferral);
  const bool requested = webview::detail::request_secondary_controller(window, handler);
  // Cleared before the Release below, or the destructor would complete and release what the caller
  // still owns.
  if (!requested) handler->hold_popup_request(nullptr, nullptr);  // the caller ends the request
  handler->Release();
  return requested;
}

namespace {

void set_square_corners(HWND window) {
  using set_attribute_fn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const HMODULE dwmapi = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  static const auto set_attribute =
      dwmapi
          ? reinterpret_cast<set_attribute_fn>(reinterpret_cast<void*>(GetProcAddress(dwmapi, "DwmSetWindowAttribute")))
          : nullptr;
  if (set_attribute == nullptr) return;
  const DWORD do_not_round = 1;  // DWMWCP_DONOTROUND
  // Systems that do not know this attribute return an error, which is ignored, and the corners
  // stay as they are.
  set_attribute(window, 33, &do_not_round,
                sizeof do_not_round);  // DWMWA_WINDOW_CORNER_PREFERENCE
}

// Opens the window in a fixed order: native window, registry entry, menu bar, final size, showing,
// and last the request for the web view, whose completion depends on the entry.
void open_window(const WinOpenRecord& rec) {
  if (rec.id.empty() || rec.id == "main") return;
  if (!is_valid_window_id(rec.id)) {
    diag(
        "WINOPEN ignored: a window id is 1 to 64 letters, digits, '.', '_' or "
        "'-'\n");
    return;
  }
  // Opening an id that is already open only brings its window forward; the rest of the record is
  // ignored.
  if (WindowEntry* entry = lookup_window(rec.id)) {
    ShowWindow(entry->window, SW_SHOW);
    SetForegroundWindow(entry->window);
    return;
  }
  secondary_window_class();
  const bool frameless = rec.frame == "0" || rec.square == "1";
  // A frameless window keeps WS_THICKFRAME and the minimise and maximise styles so that Windows
  // still treats it as resizable; the visible frame goes in WM_NCCALCSIZE.
  const DWORD style =
      frameless ? (WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX) : WS_OVERLAPPEDWINDOW;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  double scale = 1.0;
  if (rec.has_position) {
    const PlacedPoint placed = place_logical_point(rec.x, rec.y);
    x = placed.pixel.x;
    y = placed.pixel.y;
    scale = placed.scale;
  } else {
    scale = window_scale(state().no_main_window ? state().host_window : state().main_window);
  }
  const int client_width = scaled_pixels(rec.width, scale), client_height = scaled_pixels(rec.height, scale);
  RECT outer{0, 0, client_width, client_height};
  // Without a frame the outer size is the client size. Otherwise this is a first estimate that
  // leaves out a menu bar.
  if (!frameless) AdjustWindowRect(&outer, style, FALSE);
  const int outer_width = outer.right - outer.left, outer_height = outer.bottom - outer.top;
  if (rec.has_position) {
    // The virtual screen's origin is negative when a monitor lies left of or above the primary
    // one, so it cannot be taken as 0, 0.
    const Area screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const Corner corner = keep_reachable({x, y}, outer_width, screen);
    x = corner.x;
    y = corner.y;
  }
  const bool transparent = rec.transparent == "1";
  // Without a redirection bitmap there is no opaque window surface behind the web content to show
  // through.
  const DWORD ex_style = frameless || transparent ? WS_EX_NOREDIRECTIONBITMAP : 0;
  // An owned window stays above its owner and is destroyed together with it.
  HWND owner = rec.parent.empty() ? nullptr : window_for_id(rec.parent);
  const std::string& title = rec.title.empty() ? rec.id : rec.title;
  HWND window = CreateWindowExW(ex_style, kClassName, widen(title).c_str(), style, x, y, outer_width, outer_height,
                                owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return;
  // Without a main window the taskbar shows this window's icon: the one that
  // APPICON set for the application's windows, not the one it started with.
  if (const WindowIcons icons = icons_for_new_window(); state().no_main_window && icons.big != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icons.big));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons.small));
  }
  if (rec.square == "1") set_square_corners(window);
  // Every window of the application carries its identity, or the taskbar
  // groups this one apart from the main window.
  set_window_identity(window);
  WindowEntry entry;
  entry.window = window;
  entry.transparent = transparent;
  entry.frameless = frameless;
  entry.show_menu_bar = rec.menu != "0";
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  const bool remote = rec.page.rfind("http://", 0) == 0 || rec.page.rfind("https://", 0) == 0;
  entry.url = remote ? rec.page : to_file_url(rec.page);
  // Messages sent during CreateWindowExW found no entry, so the frame was still calculated as a
  // normal one. From here on the lookup works, and SWP_FRAMECHANGED below makes Windows ask again.
  window_registry()[rec.id] = std::move(entry);
  // Without activating: a window opened hidden must not take the focus.
  if (frameless)
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (const auto& attach = secondary_window_hooks().attach_menu_bar) attach(rec.id, window);
  // Repeated after the menu bar hook, since a menu takes height from the client area.
  set_client_size(window, client_width, client_height);
  if (!rec.hidden) ShowWindow(window, SW_SHOW);
  auto* handler = new SecCtrlHandler(rec.id, window, transparent, frameless);
  (void)webview::detail::request_secondary_controller(window, handler);
  // If the request kept no reference, this destroys the handler, which also takes it off the live
  // list.
  handler->Release();
}

void destroy_entry(HWND window) {
  const std::string id = window_id_of(window);
  forget_dpi(window);
  if (id.empty() || id == "main") return;
  // The hook runs while the registry entry still exists, so it can look the window up by id.
  if (const auto& destroyed = secondary_window_hooks().destroyed) destroyed(id, window);
  auto it = window_registry().find(id);
  // The entry leaves the registry before its controller is closed, so a lookup made during Close
  // no longer finds it.
  WindowEntry entry = std::move(it->second);
  window_registry().erase(it);
  forget_window_reports(window, id);
  send_line("WINCLOSED " + id);
  if (entry.controller != nullptr) {
    entry.controller->Close();
    entry.controller->Release();
  }
  if (entry.webview != nullptr) entry.webview->Release();
}

void apply_dpi_change(HWND window, WPARAM wparam, const RECT* suggested) {
  const std::optional<UINT> old_dpi = take_remembered_dpi(window);
  const UINT new_dpi = HIWORD(wparam);
  RECT client{};
  // Measured before the move below, which changes the client area that the new size is worked out
  // from.
  GetClientRect(window, &client);
  if (suggested != nullptr) {
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Without a remembered old DPI there is no ratio to scale by, and the suggested rectangle
  // stands.
  if (old_dpi && *old_dpi && new_dpi) {
    const SIZE size = client_size_for_dpi(client.right, client.bottom, *old_dpi, new_dpi);
    set_client_size(window, size.cx, size.cy);
  }
}

}  // namespace

SecondaryWindowHooks& secondary_window_hooks() {
  static SecondaryWindowHooks hooks;  // UI thread only
  return hooks;
}

// Hands over the check that drops queued controller requests whose window has been closed or
// replaced.
void install_secondary_windows() { webview::detail::set_secondary_window_check(request_still_wanted); }

void release_secondary_windows() {
  // Only the popup requests are ended here. The handlers stay in the map until their last
  // reference goes, and the destructor then finds nothing left to complete.
  for (const auto& [handler, window] : live_requests())
    static_cast<SecCtrlHandler*>(
        static_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(const_cast<void*>(handler)))
        ->complete_popup_request();  // the page's request must not outlive the runtime
  for (auto& [id, entry] : window_registry()) {
    if (entry.controller != nullptr) {
      entry.controller->Close();
      entry.controller->Release();
      // The entries themselves stay, so the pointers are cleared to keep a later WM_DESTROY from
      // closing and releasing them twice.
      entry.controller = nullptr;
    }
    if (entry.webview != nullptr) entry.webview->Release();
    entry.webview = nullptr;
  }
}

LRESULT CALLBACK secondary_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Gives null while the window is being created and after its entry is removed, so each use tests
  // the result.
  auto entry_of = [window]() -> WindowEntry* { return lookup_window(window_id_of(window)); };
  switch (message) {
    case WM_SIZE:
      if (WindowEntry* entry = entry_of(); entry && entry->controller) {
        RECT client{};
        GetClientRect(window, &client);
        entry->controller->put_Bounds(client);
      }
      // A window opened hidden reports nothing until it is shown.
      if (IsWindowVisible(window)) {
        report_window_state(window, -1);
        report_geometry(window);
      }
      break;
    case WM_MOVE:
      if (IsWindowVisible(window)) size_move_notify(window, message);
      break;
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      size_move_notify(window, message);
      break;
    case WM_ACTIVATE:
      // The low word holds the activation state; the high word only says whether the window is
      // minimised.
      report_window_state(window, LOWORD(wparam) != WA_INACTIVE ? 1 : 0);
      break;
    case WM_SETFOCUS:
      // Focus arrives at the native window, and without passing it on the page would not get the
      // keyboard.
      if (WindowEntry* entry = entry_of(); entry && entry->controller)
        entry->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case WM_WINDOWPOSCHANGED:
      if (WindowEntry* entry = entry_of();
          entry && entry->controller && (reinterpret_cast<WINDOWPOS*>(lparam)->flags & SWP_SHOWWINDOW))
        entry->controller->put_IsVisible(TRUE);
      // Leaving through DefWindowProcW is essential here: that is what produces WM_SIZE and
      // WM_MOVE from this message.
      break;
    case WM_GETMINMAXINFO: {
      // The defaults are filled in first so that the entry's minimum size is applied on top of
      // them.
      const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
      if (WindowEntry* entry = entry_of())
        apply_min_size(window, reinterpret_cast<MINMAXINFO*>(lparam), entry->min_width, entry->min_height);
      return result;
    }
    case WM_NCCALCSIZE:
      if (wparam == TRUE) {
        // Returning 0 leaves the proposed rectangle untouched, which makes the whole window client
        // area with no caption or border.
        if (WindowEntry* entry = entry_of(); entry && entry->frameless) return 0;
      }
      break;
    case WM_CLOSE:
      // Leads to WM_DESTROY, where the entry is cleaned up, so closing needs no clean-up of its
      // own.
      DestroyWindow(window);
      return 0;
    case WM_COMMAND:
      if (const auto& command = secondary_window_hooks().menu_command) {
        const std::string id = window_id_of(window);
        if (!id.empty() && command(id, window, wparam)) return 0;
      }
      break;
    case WM_GETDPISCALEDSIZE:
      // Windows sends this before WM_DPICHANGED, while the window still has its old DPI. Returning
      // 0 keeps the default linear scaling.
      remember_dpi(window);
      return 0;
    case WM_DPICHANGED:
      apply_dpi_change(window, wparam, reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_DESTROY:
      destroy_entry(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void run_command(Engine*, WinOpenRecord& rec) { open_window(rec); }

void run_command(Engine*, WinCloseRecord& rec) {
  HWND window = window_for_id(rec.window);
  // Posted rather than sent, so the command returns before the window closes, and the close takes
  // the same WM_CLOSE path as the user's. The main window is left alone.
  if (window != nullptr && window != state().main_window) PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace mirelo
