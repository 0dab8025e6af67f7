/*
 * Carries a hosting run from its arguments to the end of the process. run_hosting fills the shared
 * LauncherState, connects and greets the pipe, installs the hooks, then hands over either to a run
 * with a main web view window or to one with only a hidden host window. Both finish their part of
 * the state before they start the reader thread, then pump messages and leave through shut_down,
 * which does not return. A failure before that point comes back as an exit code instead.
 */
#include "launcher/startup_win.h"

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <thread>

#include "events/downloads_win.h"
#include "events/file_serving_win.h"
#include "events/navigation_win.h"
#include "events/popups_win.h"
#include "events/file_drops_win.h"
#include "events/navigation_win.h"
#include "events/page_dialogs_win.h"
#include "launcher/diag.h"
#include "launcher/dpi_awareness_win.h"
#include "launcher/feature_links_win.h"
#include "launcher/host_messages_win.h"
#include "launcher/host_window_win.h"
#include "launcher/launch_options.h"
#include "launcher/proc_address_win.h"
#include "launcher/state_win.h"
#include "launcher/ui_queue_win.h"
#include "menus/accelerators_win.h"
#include "menus/context_menu_win.h"
#include "menus/tray_win.h"
#include "page_scripts.h"
#include "services/app_identity_win.h"
#include "services/gdiplus_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "webview/detail/backends/webview2_environment_win.h"
#include "webview/webview_win.h"
#include "windows/screen_layout.h"
#include "windows/screens_win.h"
#include "windows/secondary_windows_win.h"
#include "windows/taskbar_presence_win.h"
#include "windows/window_ops_win.h"
#include "wire/numbers.h"
#include "wire/page_bridge_win.h"
#include "wire/reader_win.h"
#include "wire/transport_win.h"
#include "wire/unicode_win.h"

namespace mirelo {
namespace {

// With the 100 ms pause, 50 tries on a pipe that does not exist take about 5 seconds; if every try
// finds it busy, the 1000 ms waits can stretch this to about 50 seconds.
constexpr int kConnectAttempts = 50;
constexpr size_t kMaxTokenChars = 127;

// Step 4: a service, CI agent or sandbox without a visible window station
// cannot show the web view; say so instead of failing obscurely later.
bool window_station_invisible() {
  HWINSTA station = GetProcessWindowStation();
  // A failed query counts as visible, here and below, so only a definite answer from Windows stops
  // the start.
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags{};
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return false;
  return (flags.dwFlags & WSF_VISIBLE) == 0;
}

HANDLE connect_pipe(const std::string& pipe_name) {
  const std::wstring path = widen(pipe_name);
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    // Overlapped, because Windows runs operations on a synchronous handle one after another: a
    // pending read would hold up every write.
    HANDLE pipe = open_pipe_client(path, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    if (pipe != INVALID_HANDLE_VALUE) return pipe;
    // Busy means that the pipe exists but has no free instance, which WaitNamedPipeW can wait for.
    // For a pipe that does not exist it would return at once, so that case needs the plain pause
    // to keep the attempts from being used up in a moment.
    if (GetLastError() == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(path.c_str(), 1000);
    } else {
      Sleep(100);
    }
  }
  return INVALID_HANDLE_VALUE;
}

void write_greeting(HANDLE pipe, const std::string& token) {
  std::string line = "HELLO " + token + "\n";
  size_t done = 0;
  // One write may take only part of the line, so each round continues at the first unsent byte. A
  // failed write ends the greeting without a report.
  while (done < line.size()) {
    DWORD written = 0;
    if (!pipe_io(pipe, PipeDirection::write, line.data() + done, static_cast<DWORD>(line.size() - done), &written))
      return;
    done += written;
  }
}

// The token is removed in every case, also when it is too long to be sent:
// no child process (the browser's among them) may inherit it.
void greet_backend(HANDLE pipe) {
  const EnvValue token = read_env(L"MIRELO_PIPE_TOKEN", kMaxTokenChars);
  SetEnvironmentVariableW(L"MIRELO_PIPE_TOKEN", nullptr);
  if (token.found && !token.value.empty()) write_greeting(pipe, token.value);
}

// Only the first character counts, so "1", "10" and "1x" all switch the flag on, whereas equals
// wants the exact text.
bool starts_with_one(const EnvValue& v) { return v.found && !v.value.empty() && v.value[0] == '1'; }
bool equals(const EnvValue& v, const char* text) { return v.found && v.value == text; }

void read_start_flags(LauncherState& s) {
  const EnvValue debug = read_env(L"MIRELO_DEBUG", 7);
  // For debug only the presence of the variable is tested, so a value of "0" turns it on as well;
  // "open" also asks for the developer tools.
  s.debug = debug.found;
  s.open_devtools = equals(debug, "open");
  s.browser_accelerators = starts_with_one(read_env_unbounded(L"MIRELO_BROWSERACCEL"));
  s.no_main_window = equals(read_env_unbounded(L"MIRELO_NO_MAIN_WINDOW"), "1");
}

void read_policies(LauncherState& s) {
  s.downloads_policy = read_env(L"MIRELO_DOWNLOADS", 15).value;
  s.popups_policy = read_env(L"MIRELO_POPUPS", 15).value;
}

bool activation_is_accessory() { return equals(read_env(L"MIRELO_ACTIVATION", 63), "accessory"); }

HICON load_app_icon() {
  const EnvValue path = read_env(L"MIRELO_ICON", 259);
  if (!path.found || path.value.empty()) return nullptr;
  return load_icon_from_image_file(widen(path.value));
}

// Needs the host procedure in place, since the notifications arrive as WM_POWERBROADCAST messages
// at the window. Failure is reported but does not stop the start.
void register_suspend_resume(HWND window) {
  using RegisterFn = HANDLE(WINAPI*)(HANDLE, DWORD);
  auto register_fn = proc_address<RegisterFn>(GetModuleHandleW(L"user32.dll"), "RegisterSuspendResumeNotification");
  // A missing entry and a refused registration end in the same message; the error code printed
  // comes from whichever of the two calls failed.
  if (register_fn != nullptr && register_fn(window, DEVICE_NOTIFY_WINDOW_HANDLE) != nullptr) return;
  diag("RegisterSuspendResumeNotification failed (%lu); sleep/wake may not be reported\n", GetLastError());
}

// Replaces the window procedure of whichever window the run has, main or hidden, so that both
// kinds of run get their messages through host_window_procedure. The procedure it replaces is kept
// in the state.
void install_host_procedure(HWND window) {
  LauncherState& s = state();
  s.host_window = window;
  install_window_features();
  s.previous_window_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&host_window_procedure)));
}

// The end of every hosting run: nothing queued runs after this point.
[[noreturn]] void shut_down(webview::engine* engine = nullptr) {
  // Comes first, so that no queued closure can touch the objects released below.
  begin_shutdown();
  // The core web view was taken with get_CoreWebView2, a reference of our own;
  // the controller is the engine's, gone with it.
  LauncherState& s = state();
  if (s.main_window != nullptr) revoke_main_drop_target(s.main_window);
  if (s.core_webview != nullptr) s.core_webview->Release();
  s.core_webview = nullptr;
  s.controller = nullptr;
  release_secondary_windows();
  webview::detail::release_shared_environment();
  // Everything tied to the engine's window or web view has been let go by now. The run without a
  // main window passes no engine and skips this.
  if (engine != nullptr) webview::destroy_engine(engine);
  remove_tray_icon();
  host_queue().detach();
  // ExitProcess does not go through the C runtime's normal exit, so buffered diagnostics are
  // flushed by hand. It also ends the reader and the detached threads wherever they are.
  std::fflush(stderr);
  ExitProcess(0);
}

// Returns only if the host window cannot be created; otherwise the message loop runs and shut_down
// ends the process.
int run_without_main_window() {
  LauncherState& s = state();
  // Has to precede the first window, as the DPI awareness of a process should be settled before it
  // creates one.
  enable_dpi_awareness();

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MireloHost";
  RegisterClassW(&window_class);
  // Without WS_VISIBLE and with zero size it stays unseen. It is a top-level window, not a
  // message-only one, so broadcast messages still reach it.
  HWND host = CreateWindowExW(WS_EX_TOOLWINDOW, L"MireloHost", widen(s.title).c_str(), 0, 0, 0, 0, 0, nullptr,
                              nullptr, window_class.hInstance, nullptr);
  if (host == nullptr) {
    diag("cannot create the host window\n");
    return 1;
  }
  install_host_procedure(host);
  host_queue().attach(host, kRunHandlerMessage);
  register_suspend_resume(host);

  apply_start_up_identity(nullptr);
  read_policies(s);
  autodlg_arm();
  s.app_icon = load_app_icon();
  s.accessory = activation_is_accessory();

  report_initial_theme();
  // Started last: once the reader runs, other threads may read the state fields set above without
  // a lock.
  start_reader_thread();
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  shut_down();
}

// A cloaked window is shown as far as Windows is concerned but does not appear on the screen.
// Where the entry is missing, the call does nothing.
void set_cloak(HWND window, BOOL cloaked) {
  constexpr DWORD kDwmwaCloak = 13;
  using SetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  // Looked up once, on the first call. The library is never freed, so the pointer stays valid, and
  // it is loaded from the system directory only.
  static const auto set_attribute =
      proc_address<SetAttributeFn>(LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32),
                                   "DwmSetWindowAttribute");
  if (set_attribute != nullptr) set_attribute(window, kDwmwaCloak, &cloaked, sizeof cloaked);
}

// The size argument is in device-independent pixels of the client area. The
// scale is looked up at run time (1.0 without GetDpiForWindow): an import of
// it would keep the launcher from starting at all on systems that lack it.
// A size from the command line may be anything up to INT_MAX, so the target
// and the window size are held to the int range rather than overflowing.
void correct_client_size_for_dpi(HWND window, int width, int height) {
  // At a scale of 1.5 the default 960 x 640 becomes a target of 1440 x 960 physical pixels.
  const double scale = window_scale(window);
  const int target_width = round_half_away(width * scale);
  const int target_height = round_half_away(height * scale);
  RECT client{}, frame{};
  if (!GetClientRect(window, &client) || !GetWindowRect(window, &frame)) return;
  const int client_width = client.right - client.left, client_height = client.bottom - client.top;
  if (client_width == target_width && client_height == target_height) return;
  // SetWindowPos takes the outer size, so the present frame and client extents go in along with
  // the target to allow for borders and title bar. The zero position is ignored because of
  // SWP_NOMOVE.
  SetWindowPos(window, nullptr, 0, 0, outer_extent_for_client(frame.right - frame.left, client_width, target_width),
               outer_extent_for_client(frame.bottom - frame.top, client_height, target_height),
               SWP_NOMOVE | SWP_NOZORDER);
}

void add_start_up_scripts(webview::engine* engine) {
  // The order counts: the window's name is set before the shim, and the injected script comes
  // after both.
  webview::add_init_script(engine, "window.__MIRELO_WIN = 'main';");
  webview::add_init_script(engine, std::string(page_scripts::client_shim));
  const EnvValue inject = read_env_unbounded(L"MIRELO_INJECT");
  if (inject.found && !inject.value.empty()) webview::add_init_script(engine, inject.value);
}

int run_with_main_window(const LaunchOptions& options) {
  LauncherState& s = state();
  webview::engine* engine = nullptr;
  if (webview::create_engine(s.debug, nullptr, &engine) != webview::error_code::ok || engine == nullptr) {
    diag("failed to create webview (is the WebView2 runtime installed?)\n");
    return 1;
  }
  s.engine = engine;
  // In this mode webview::run pumps the messages, so closures go through the engine's own
  // dispatch. The lambda holds the bare pointer and must not be called once shut_down has
  // destroyed the engine.
  set_engine_poster([engine](std::function<void()> closure) { webview::webview_dispatch(engine, std::move(closure)); });

  void* window_handle = nullptr;
  webview::native_handle(engine, webview::native_handle_ui_window, &window_handle);
  HWND main = static_cast<HWND>(window_handle);
  s.main_window = main;
  install_host_procedure(main);
  register_suspend_resume(main);
  s.transparent = starts_with_one(read_env_unbounded(L"MIRELO_TRANSPARENT"));
  apply_start_up_identity(main);

  // The binding, the scripts and the event handlers all go in before navigate below, so that the
  // first page already finds them.
  webview::webview_bind(engine, "__invoke", &invoke_handler, nullptr);
  add_start_up_scripts(engine);

  void* controller_handle = nullptr;
  webview::native_handle(engine, webview::native_handle_browser_controller, &controller_handle);
  s.controller = static_cast<ICoreWebView2Controller*>(controller_handle);
  if (s.controller != nullptr) s.controller->get_CoreWebView2(&s.core_webview);
  if (s.core_webview != nullptr) {
    webview::detail::apply_webview_settings(s.core_webview);
    if (s.open_devtools) s.core_webview->OpenDevToolsWindow();
  }
  read_policies(s);
  if (s.core_webview != nullptr) webview::detail::register_webview_events(s.core_webview, "main");
  autodlg_arm();
  s.context_menu_handler_installed = install_context_menu_handler(s.core_webview, "main");
  register_main_drop_target(main);
  add_drop_message_handler(s.core_webview, "main");
  webview::add_init_script(engine, std::string(drop_script()));
  register_accelerator_handler(s.controller, "main");
  install_file_serving(s.core_webview);
  if (s.controller != nullptr) s.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  // Set before navigate, so that the first page load already uses it.
  if (s.core_webview != nullptr) webview::detail::apply_user_agent(s.core_webview);

  const bool accessory = activation_is_accessory();
  const bool defer_show = equals(read_env_unbounded(L"MIRELO_DEFER_SHOW"), "1");
  const bool cloaked = accessory || defer_show;
  // The window is cloaked while it is titled, sized and then hidden, so that a start meant to be
  // invisible does not flash on the screen.
  if (cloaked) set_cloak(main, TRUE);
  webview::set_title(engine, s.title);
  webview::set_size(engine, options.width, options.height, webview::detail::hint_none);
  // Must follow set_size, because it measures the window as that call left it.
  correct_client_size_for_dpi(main, options.width, options.height);

  s.app_icon = load_app_icon();
  if (s.app_icon != nullptr) {
    // WM_SETICON does not copy the icon, so the handle has to stay alive as long as the window;
    // the state keeps it.
    SendMessageW(main, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(s.app_icon));
    SendMessageW(main, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(s.app_icon));
  }

  const std::string start = options.page_is_remote ? options.page : to_file_url(options.page);
  debug_diag("navigate %s\n", start.c_str());
  webview::navigate(engine, start);

  // Accessory wins when both are asked for: the window is then hidden without a pending show or a
  // timer.
  if (accessory) {
    s.accessory = true;
    ShowWindow(main, SW_HIDE);
    set_taskbar_presence(false);
  } else if (defer_show) {
    s.deferred_show_pending = true;
    ShowWindow(main, SW_HIDE);
    SetTimer(main, kDeferredShowTimer, kDeferredShowFallbackMs, nullptr);
  }
  // Only after SW_HIDE, since lifting the cloak earlier would make the window appear.
  if (cloaked) set_cloak(main, FALSE);

  report_initial_theme();
  start_reader_thread();
  webview::run(engine);
  shut_down(engine);
}

}  // namespace

int run_hosting(const std::vector<std::string>& args) {
  const LaunchOptions options = parse_launch_options(args);
  LauncherState& s = state();
  s.page = options.page;
  s.title = options.title;
  s.version = options.version;

  (void)OleInitialize(nullptr);
  wchar_t temp[260];
  // From here on relative paths, such as one in MIRELO_ICON, resolve against the temporary
  // directory. The directory the launcher was started in is no longer held open by it.
  if (GetTempPathW(260, temp) != 0) SetCurrentDirectoryW(temp);

  if (window_station_invisible()) {
    std::fputs(
        "mirelo: cannot create the webview window: this process has no visible window station "
        "(service/CI/sandbox session?).\nmirelo: the app code is likely fine; run from an interactive desktop "
        "session.\n",
        stderr);
    std::fflush(stderr);
    // A code of its own, so that the caller can tell a missing desktop from the other early
    // failures, which return 1.
    return 3;
  }

  HANDLE pipe = connect_pipe(options.pipe_name);
  if (pipe == INVALID_HANDLE_VALUE) {
    diag("cannot connect to %s\n", options.pipe_name.c_str());
    return 1;
  }
  // Refuse a pipe that another user's process serves before anything,
  // the token above all, is written to it.
  if (!same_user_pipe(pipe)) {
    diag("the pipe %s is served by another user's process; not connecting\n", options.pipe_name.c_str());
    CloseHandle(pipe);
    return 1;
  }
  s.pipe = pipe;
  // Comes before any web view is created, so the token has left the environment by the time
  // browser processes start.
  greet_backend(pipe);

  // The engine is created with the debug flag, and no_main_window picks the run below, so both
  // must be known by now.
  read_start_flags(s);
  install_navigation_hooks();
  install_download_hooks();
  install_popup_hooks();
  install_page_dialog_hooks();
  install_feature_links();
  return s.no_main_window ? run_without_main_window() : run_with_main_window(options);
}

void autodlg_arm() {
  const EnvValue mode = read_env(L"MIRELO_TEST_AUTODLG", 15);
  if (!mode.found || mode.value.empty()) return;
  // Only the exact text "ok" confirms; any other non-empty value cancels.
  const bool confirm = mode.value == "ok";
  // A thread of its own, because a modal dialog keeps the thread that opened it busy. It polls
  // until the process ends.
  std::thread([confirm] {
    struct Search {
      DWORD pid;
      HWND found;
    };
    for (;;) {
      Sleep(200);
      Search search{GetCurrentProcessId(), nullptr};
      EnumWindows(
          [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            wchar_t class_name[16] = {};
            if (pid != s->pid || !IsWindowVisible(window)) return TRUE;
            GetClassNameW(window, class_name, 16);
            // #32770 is the window class of standard dialogs and message boxes. Returning TRUE
            // goes on to the next window; FALSE stops at this one.
            if (lstrcmpW(class_name, L"#32770") != 0) return TRUE;
            s->found = window;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) continue;
      const int preferred = confirm ? IDOK : IDCANCEL;
      const int fallback = confirm ? IDCANCEL : IDOK;
      // A dialog without the preferred button is answered with the other one, and a dialog with
      // neither is closed.
      int chosen = GetDlgItem(search.found, preferred) != nullptr ? preferred : fallback;
      HWND button = GetDlgItem(search.found, chosen);
      if (button != nullptr) {
        PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(chosen, 0), reinterpret_cast<LPARAM>(button));
      } else {
        PostMessageW(search.found, WM_CLOSE, 0, 0);
      }
      // Gives the dialog time to go away: with the sleep at the top of the loop, the next search
      // comes about 600 ms after the answer.
      Sleep(400);
    }
  }).detach();
}

}  // namespace mirelo
