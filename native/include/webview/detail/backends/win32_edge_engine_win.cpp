/*
 * Hosts a WebView2 control in a top-level window of its own or inside a parent window passed in.
 * The constructor checks for a runtime, creates the windows and then pumps messages until the
 * asynchronous creation delivers a controller and a web view, so a constructed engine is ready to
 * navigate. Sizes flow from the top-level window to a child widget and from there to the
 * controller's bounds, while closures from dispatch wait in a queue that a message-only window
 * drains. Each window finds its engine through its user data, which is set at WM_NCCREATE and
 * cleared at WM_DESTROY. Teardown undoes all this in a fixed order and also serves a constructor
 * that failed halfway.
 */
#include "webview/detail/backends/win32_edge_engine_win.h"

#include <memory>

#include "launcher/dpi_awareness_win.h"
#include "launcher/proc_address_win.h"
#include "page_scripts.h"
#include "webview/detail/backends/webview2_com_handler_win.h"
#include "webview/detail/backends/webview2_environment_win.h"
#include "webview/detail/backends/webview2_runtime_win.h"
#include "wire/numbers.h"
#include "wire/unicode_win.h"

namespace webview::detail {
namespace {

using GetDpiForWindow_t = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpi_t = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using GetWindowDpiAwarenessContext_t = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
using AreDpiAwarenessContextsEqual_t = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
using EnableNonClientDpiScaling_t = BOOL(WINAPI*)(HWND);

// user32 is already loaded in a process with windows, so this takes no reference and nothing has
// to be freed. Newer functions are looked up in it at run time because older Windows versions lack
// them, and an import would keep the program from starting there.
HMODULE user32() { return GetModuleHandleW(L"user32.dll"); }

// Falls back to 96, the DPI of 100% scaling, when the function is missing or returns 0 for an
// invalid window, so callers can divide by the result.
int dpi_for_window(HWND window) {
  static const auto get_dpi = mirelo::proc_address<GetDpiForWindow_t>(user32(), "GetDpiForWindow");
  if (get_dpi == nullptr) return 96;
  const UINT dpi = get_dpi(window);
  return dpi != 0 ? static_cast<int>(dpi) : 96;
}

// Client size to window size for `style` at `dpi`. The frame is measured
// around an empty client area and added in 64 bits, so that a client size
// near INT_MAX is held to the int range instead of overflowing.
SIZE window_size_for_client(int client_width, int client_height, DWORD style, int dpi) {
  static const auto adjust_for_dpi =
      mirelo::proc_address<AdjustWindowRectExForDpi_t>(user32(), "AdjustWindowRectExForDpi");
  // Adjusting an empty rectangle moves its edges outwards, so left and top turn negative and the
  // differences are the full frame. With left -8 and right 8 the frame adds 16, and a client width
  // of 800 becomes 816.
  RECT frame{0, 0, 0, 0};
  if (adjust_for_dpi != nullptr) {
    adjust_for_dpi(&frame, style, FALSE, 0, static_cast<UINT>(dpi));
  } else {
    // Without the per-DPI function the frame is measured at the system's DPI and the dpi argument
    // plays no part.
    AdjustWindowRect(&frame, style, FALSE);
  }
  return SIZE{mirelo::outer_extent_for_client(frame.right - frame.left, 0, client_width),
              mirelo::outer_extent_for_client(frame.bottom - frame.top, 0, client_height)};
}

// SWP_FRAMECHANGED makes Windows recompute the frame, without which a style change would not show.
// The other flags make the zero position and null order window in the calls below mean "leave as
// is".
constexpr UINT kFrameChange = SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE;

// Asks only for the length, so the content does not matter: a value of "0" requests transparency
// just as "1" does.
bool transparent_requested() { return GetEnvironmentVariableA("MIRELO_TRANSPARENT", nullptr, 0) > 0; }

LRESULT CALLBACK detached_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Stops the engine's procedure from seeing anything more of `hwnd`.
void detach_procedure(HWND hwnd) {
  // After this a DestroyWindow no longer reaches the WM_DESTROY branches below, so whoever
  // detaches must do their work itself: clear the window member, adjust the window count, detach
  // the queue.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(detached_procedure));
}

// Returns null for messages that come before WM_NCCREATE, such as the first WM_GETMINMAXINFO, and
// for those after WM_DESTROY; the procedures pass these to DefWindowProcW. Engine must be the
// exact type of the pointer given to CreateWindowExW, because it travels as void* and is cast
// straight back.
template <typename Engine>
Engine* engine_of(HWND hwnd, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* engine = static_cast<Engine*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
    return engine;
  }
  return reinterpret_cast<Engine*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The class holds no engine pointer, so several engines can share one registration; the window's
// user data tells them apart. The icon is the exception: the first registration's icon stays in
// use.
void register_class(const wchar_t* name, WNDPROC procedure, HICON icon) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  wc.lpfnWndProc = procedure;
  wc.hIcon = icon;
  RegisterClassExW(&wc);  // fails harmlessly when a previous engine registered it
}

// Completion of one script registration. Heap-allocated and reference
// counted: a completion that arrives after the wait gave up (a WM_QUIT during
// the pump) then writes into live memory.
class webview2_user_script_added_handler final
    : public ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler {
 public:
  // What the waiting side reads. It is shared with the handler, so whichever of the two finishes
  // last frees it.
  struct outcome {
    bool done = false;
    std::wstring id;
  };
  explicit webview2_user_script_added_handler(std::shared_ptr<outcome> result) : result_(std::move(result)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) ||
        IsEqualIID(riid, IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)) {
      *object = static_cast<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Marks the outcome as done on failure too, because the waiting loop watches only that flag. The
  // id then stays empty.
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT error_code, LPCWSTR id) override {
    if (error_code >= 0 && id != nullptr) result_->id = id;
    result_->done = true;
    return S_OK;
  }

 private:
  // Private, so that only Release can destroy the object; one on the stack would not compile.
  ~webview2_user_script_added_handler() = default;
  std::shared_ptr<outcome> result_;
  // Starts at one, the creator's reference, which add_user_script_impl gives back after its wait.
  std::atomic<ULONG> references_{1};
};

void delete_script_impl(user_script::impl* script_impl) { delete script_impl; }

}  // namespace

// A null parent means that the engine creates, counts and later destroys its own window. With a
// parent, COM set-up and DPI awareness are left to the host.
win32_edge_engine::win32_edge_engine(bool debug, void* parent) : engine_base(parent == nullptr) {
  ui_thread_id_ = GetCurrentThreadId();
  try {
    loader_ = load_webview2_loader();
    // Checked before any window exists, so that a machine without the runtime gets a clear error
    // and no empty window.
    const auto version = runtime_version(loader_);
    if (!version || version->empty()) throw exception(error_code::runtime_unavailable, "WebView2 is unavailable");

    if (owns_window_) {
      const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      if (hr == RPC_E_CHANGED_MODE) {
        throw exception(error_code::bad_state, "CoInitializeEx already called with a different concurrency model");
      }
      // S_FALSE means COM was already initialised on this thread in the same mode. It still counts
      // as an initialisation and needs its own CoUninitialize, so both results set
      // com_initialised_.
      if (hr != S_OK && hr != S_FALSE) throw exception(error_code::failure, "Unexpected result from CoInitializeEx");
      com_initialised_ = true;
      // Must come before the first window is created, since Windows fixes a process's DPI
      // awareness by then.
      mirelo::enable_dpi_awareness();

      const HINSTANCE module = GetModuleHandleW(nullptr);
      auto icon =
          static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(32512), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                        GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
      register_class(L"webview", window_procedure, icon);
      // The return value is not needed: the WM_NCCREATE branch stores the handle in window_ while
      // this call is still running. The window starts hidden; set_size_impl shows it.
      CreateWindowExW(transparent_requested() ? WS_EX_NOREDIRECTIONBITMAP : 0, L"webview", L"", WS_OVERLAPPEDWINDOW,
                      CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, module, this);
      if (window_ == nullptr) throw exception(error_code::bad_state, "Window is null");
      increment_window_count();
      dpi_ = dpi_for_window(window_);
    } else {
      auto hwnd = static_cast<HWND>(parent);
      // The parent may be given as a window handle or as a pointer to one; a value that is not a
      // live window is read as the pointer.
      if (!IsWindow(hwnd)) hwnd = *static_cast<HWND*>(parent);
      window_ = hwnd;
      dpi_ = dpi_for_window(window_);
    }
    // The order matters: embed needs the widget as the browser's host, and the widget needs
    // window_ as its parent.
    create_windows();
    embed(widget_, debug).ensure_ok();
    dispatch_size_default();
  } catch (...) {
    // C++ runs no destructor for an object whose constructor throws, so the windows, COM objects
    // and loader acquired so far are given back here.
    teardown();
    throw;
  }
}

void win32_edge_engine::create_windows() {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  register_class(L"webview_widget", widget_procedure, nullptr);
  // Created with no size and not visible; embed shows it once the browser is in place. As with the
  // main window, its WM_NCCREATE branch fills the member tested below.
  CreateWindowExW(WS_EX_CONTROLPARENT | (transparent_requested() ? WS_EX_NOREDIRECTIONBITMAP : 0), L"webview_widget",
                  nullptr, WS_CHILD, 0, 0, 0, 0, window_, nullptr, module, this);
  if (widget_ == nullptr) throw exception(error_code::bad_state, "Widget window is null");

  register_class(L"webview_message", message_procedure, nullptr);
  // A child of HWND_MESSAGE is never shown and gets no broadcasts; it exists to receive the WM_APP
  // wake-ups posted for queue_.
  CreateWindowExW(0, L"webview_message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
  if (message_window_ == nullptr) throw exception(error_code::bad_state, "Message window is null");
  queue_.attach(message_window_, WM_APP);
}

noresult win32_edge_engine::embed(HWND widget, bool debug) {
  // Shared with the created callback, which may outlive this call.
  auto waiting = std::make_shared<bool>(true);
  std::wstring folder;
  if (!engine_user_data_folder(&folder)) return error_info(error_code::failure, "SHGetFolderPathW failed");

  // The engine takes its own references, since callback arguments are only lent for the length of
  // the call. The test on controller_ keeps a second completion from overwriting the first pair
  // and leaking it. The wait ends even when creation failed, and the check after the loop turns
  // that into an error.
  auto on_created = [this, waiting](ICoreWebView2Controller* controller, ICoreWebView2* webview) {
    if (controller != nullptr && webview != nullptr && controller_ == nullptr) {
      controller->AddRef();
      controller_ = controller;
      webview->AddRef();
      webview_ = webview;
    }
    *waiting = false;
  };
  auto on_message = [this](const std::string& message, const std::string& source) {
    this->on_message(message, source);
  };
  // The new handler's first reference belongs to com_handler_, and teardown releases it. Its
  // callbacks capture this, so it must be detached before the engine goes away.
  com_handler_ = new webview2_com_handler(widget, on_message, on_created, nullptr);
  webview2_com_handler* handler = com_handler_;
  HMODULE loader = loader_;
  // Captures copies and nothing local to embed, so the attempt can be repeated later. The handler
  // is captured as a plain pointer: a counted reference to the object that holds this closure
  // would keep it alive for ever.
  handler->set_attempt([handler, loader, folder]() {
    return create_environment(loader, nullptr, folder.c_str(), environment_options(), handler);
  });
  handler->try_create_environment();

  // Looks in now and then on an attempt that the runtime refused and never
  // answered: without it this loop could wait with no window and no end.
  const UINT_PTR watch = SetTimer(nullptr, 0, webview2_com_handler::kAttemptDelayMs, nullptr);
  MSG msg;
  // WebView2 delivers its completions through this thread's message queue, so blocking without
  // pumping would wait for ever. Other windows on the thread keep receiving their messages, and
  // their handlers can run before embed returns.
  while (*waiting) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns -1 on an error and 0 on WM_QUIT. An error falls through to the null
    // check below and becomes bad_state; a quit is reported as cancelled.
    if (got == -1) break;
    if (got == 0) {
      KillTimer(nullptr, watch);
      return error_info(error_code::cancelled, "");
    }
    // A timer without a window posts WM_TIMER with a null window handle, which DispatchMessageW
    // could deliver to no procedure, so it is recognised here by its id.
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == watch) {
      handler->give_up_if_unanswered(GetTickCount64());
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, watch);
  if (controller_ == nullptr || webview_ == nullptr) return error_info(error_code::bad_state, "");

  ICoreWebView2Settings* settings = nullptr;
  if (webview_->get_Settings(&settings) != S_OK || settings == nullptr) {
    return error_info(error_code::failure, "get_Settings failed");
  }
  const HRESULT devtools = settings->put_AreDevToolsEnabled(debug ? TRUE : FALSE);
  // Skipped after a DevTools failure and recorded as S_OK, so that only the first error is
  // reported. Keeping both results lets settings be released once, ahead of every return.
  const HRESULT status_bar = devtools == S_OK ? settings->put_IsStatusBarEnabled(FALSE) : S_OK;
  settings->Release();
  if (devtools != S_OK) return error_info(error_code::failure, "put_AreDevToolsEnabled failed");
  if (status_bar != S_OK) return error_info(error_code::failure, "put_IsStatusBarEnabled failed");

  // The bind keeps the webview object as the receiver; postMessage taken off its object and called
  // as a plain function would fail.
  add_user_script("window.__mireloPost = window.chrome.webview.postMessage.bind(window.chrome.webview);");
  add_user_script(std::string(mirelo::page_scripts::bind_library));
  init_scripts_added_ = true;

  RECT bounds;
  // Any WM_SIZE the widget got before controller_ was set could not be passed on, so the current
  // size is handed over once here.
  if (widget_ != nullptr && controller_ != nullptr && GetClientRect(widget_, &bounds)) controller_->put_Bounds(bounds);
  controller_->put_IsVisible(TRUE);
  ShowWindow(widget_, SW_SHOW);
  UpdateWindow(widget_);
  // Inside a host's window the focus stays where the host put it.
  if (owns_window_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return {};
}

win32_edge_engine::~win32_edge_engine() { teardown(); }

// Each step tests its member and clears it, so this works on a half-built engine and may run
// twice. COM objects go before the windows that host them, and the loader and COM itself go last.
void win32_edge_engine::teardown() {
  if (com_handler_ != nullptr) {
    com_handler_->detach();
    com_handler_->Release();
    com_handler_ = nullptr;
  }
  if (webview_ != nullptr) {
    webview_->Release();
    webview_ = nullptr;
  }
  if (controller_ != nullptr) {
    controller_->Release();
    controller_ = nullptr;
  }
  // Both procedures are detached before either window is destroyed; otherwise the WM_DESTROY
  // branch would lower the window count in addition to the code below.
  if (widget_ != nullptr) detach_procedure(widget_);
  if (window_ != nullptr && owns_window_) detach_procedure(window_);
  if (widget_ != nullptr) {
    DestroyWindow(widget_);
    widget_ = nullptr;
  }
  // window_ is already null when the user closed the window: WM_DESTROY cleared it and lowered the
  // count, so neither happens again here.
  if (window_ != nullptr) {
    if (owns_window_) {
      DestroyWindow(window_);
      // The procedure is detached, so this posts no WM_QUIT.
      if (window_count() != 0) decrement_window_count(true);
    }
    window_ = nullptr;  // a parent window is never destroyed
  }
  // Comes while the message window still exists and the queue is attached to it; the block below
  // ends both.
  if (owns_window_ && message_window_ != nullptr) deplete_run_loop_event_queue();
  if (message_window_ != nullptr) {
    detach_procedure(message_window_);
    queue_.detach();  // closures posted from now on never run
    DestroyWindow(message_window_);
    message_window_ = nullptr;
  }
  if (loader_ != nullptr) {
    FreeLibrary(loader_);
    loader_ = nullptr;
  }
  // Balances the constructor's CoInitializeEx and must follow the releases above, since COM
  // objects may not be used after it.
  if (com_initialised_) {
    CoUninitialize();
    com_initialised_ = false;
  }
  drop_scripts_and_bindings();
}

noresult win32_edge_engine::navigate_impl(const std::string& url) {
  if (webview_ == nullptr) return error_info(error_code::bad_state, "");
  // Navigation only starts here. Success means that a web view was there to ask, not that the page
  // has loaded.
  webview_->Navigate(mirelo::widen(url).c_str());
  return {};
}

result<void*> win32_edge_engine::window_handle() const {
  if (window_ == nullptr) return error_info(error_code::bad_state, "");
  return static_cast<void*>(window_);
}

result<void*> win32_edge_engine::widget_handle() const {
  if (widget_ == nullptr) return error_info(error_code::bad_state, "");
  return static_cast<void*>(widget_);
}

result<void*> win32_edge_engine::controller_handle() const {
  if (controller_ == nullptr) return error_info(error_code::bad_state, "");
  return static_cast<void*>(controller_);
}

noresult win32_edge_engine::run() {
  MSG msg;
  // Stops at WM_QUIT (0) and also on an error (-1), which a plain test for non-zero would turn
  // into an endless loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return {};
}

noresult win32_edge_engine::terminate() {
  // WM_QUIT goes to the queue of the calling thread, so this ends run only when called on the UI
  // thread, for example from a closure given to dispatch.
  PostQuitMessage(0);
  return {};
}

noresult win32_edge_engine::dispatch(std::function<void()> closure) {
  // The closure waits in the queue and runs when the message window handles its wake-up, so it has
  // not run yet when this returns, even on the UI thread.
  if (!queue_.post(std::move(closure))) return error_info(error_code::bad_state, "Message window is null");
  return {};
}

noresult win32_edge_engine::set_title(const std::string& title) {
  if (window_ == nullptr) return error_info(error_code::bad_state, "");
  SetWindowTextW(window_, mirelo::widen(title).c_str());
  return {};
}

// The maximum and minimum hints only record a limit; the others resize the client area, with width
// and height scaled by the window's DPI before the frame is added. The style is set on each call,
// so a later call without the fixed hint makes a fixed window resizable again.
noresult win32_edge_engine::set_size_impl(int width, int height, int hint) {
  if (window_ == nullptr) return error_info(error_code::bad_state, "");
  const DWORD old_style = static_cast<DWORD>(GetWindowLongA(window_, GWL_STYLE));
  DWORD style = old_style;
  if (hint == hint_fixed) {
    style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  } else {
    style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
  }
  // The style goes on before the frame is recomputed; otherwise a fixed window
  // would keep its sizing border.
  if (style != old_style) SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>(style));
  if (hint == hint_max) {
    // Takes effect when Windows next sends WM_GETMINMAXINFO; the current size does not change
    // here.
    max_size_ = POINT{width, height};
    // SWP_NOSIZE is needed because the zero size would otherwise be applied. The call only
    // refreshes the frame, so it is left out when the style is unchanged.
    if (style != old_style) SetWindowPos(window_, nullptr, 0, 0, 0, 0, kFrameChange | SWP_NOSIZE);
  } else if (hint == hint_min) {
    min_size_ = POINT{width, height};
    if (style != old_style) SetWindowPos(window_, nullptr, 0, 0, 0, 0, kFrameChange | SWP_NOSIZE);
  } else {
    // Read afresh, since the window may have moved to a monitor with another DPI.
    dpi_ = dpi_for_window(window_);
    const SIZE size =
        window_size_for_client(mirelo::scale_by_dpi(width, dpi_), mirelo::scale_by_dpi(height, dpi_), style, dpi_);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, kFrameChange);
  }
  // The first size call of any kind reveals the engine's own window, so it does not appear before
  // its size or limits are known. window_shown_ also tells add_user_script_impl that no default
  // size is needed any more.
  if (owns_window_ && !window_shown_) {
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    SetFocus(window_);
    window_shown_ = true;
  }
  return {};
}

noresult win32_edge_engine::set_html(const std::string& html) {
  if (webview_ == nullptr) return error_info(error_code::bad_state, "");
  webview_->NavigateToString(mirelo::widen(html).c_str());
  return {};
}

noresult win32_edge_engine::eval(const std::string& js) {
  if (webview_ == nullptr) return error_info(error_code::bad_state, "");
  // The null handler means that the script's result is dropped; the call returns before the script
  // has run.
  webview_->ExecuteScript(mirelo::widen(js).c_str(), nullptr);
  return {};
}

// Makes an asynchronous registration look synchronous by pumping messages until the id arrives,
// because removal and comparison need that id. Message handlers can therefore run inside this
// call. When registration fails, the script is still returned, with an empty id.
user_script win32_edge_engine::add_user_script_impl(const std::string& js) {
  std::wstring code = mirelo::widen(js);
  auto outcome = std::make_shared<webview2_user_script_added_handler::outcome>();
  if (webview_ != nullptr) {
    auto* handler = new webview2_user_script_added_handler(outcome);
    if (SUCCEEDED(webview_->AddScriptToExecuteOnDocumentCreated(code.c_str(), handler))) {
      // A default-size closure must not fire while the loop is pumped here.
      size_settled_ = true;
      run_event_loop_while([&outcome]() { return !outcome->done; });
      // A default-size closure that came up during the pump was held back by size_settled_. As
      // long as the window has not been shown, the flag is lifted and a new closure is queued in
      // its place.
      if (!window_shown_) {
        size_settled_ = false;
        dispatch_size_default();
      }
    }
    // Gives back the creator's reference; the web view holds its own for as long as a completion
    // is pending.
    handler->Release();
  }
  return user_script(js,
                     user_script::impl_ptr(new user_script::impl(outcome->id, std::move(code)), delete_script_impl));
}

void win32_edge_engine::remove_all_user_scripts(const std::list<user_script>& scripts) {
  if (webview_ == nullptr) return;
  for (const user_script& script : scripts) {
    webview_->RemoveScriptToExecuteOnDocumentCreated(script.get_impl()->id.c_str());
  }
}

bool win32_edge_engine::same_user_script(const user_script& first, const user_script& second) {
  // Identity is the id given at registration, not the text: the same source registered twice makes
  // two different scripts.
  return first.get_impl()->id == second.get_impl()->id;
}

// The predicate is tested between messages, so a change made without a message arriving is not
// noticed. WM_QUIT or an error also ends the loop, so callers cannot take it that their condition
// was met.
void win32_edge_engine::run_event_loop_while(std::function<bool()> predicate) {
  MSG msg;
  while (predicate()) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

LRESULT CALLBACK win32_edge_engine::window_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* engine = engine_of<win32_edge_engine>(hwnd, msg, lp);
  if (engine == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  return engine->on_window_message(hwnd, msg, wp, lp);
}

LRESULT win32_edge_engine::on_window_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      // Stored this early because the messages that follow during creation, and the constructor,
      // rely on it.
      window_ = hwnd;
      static const auto get_context =
          mirelo::proc_address<GetWindowDpiAwarenessContext_t>(user32(), "GetWindowDpiAwarenessContext");
      static const auto contexts_equal =
          mirelo::proc_address<AreDpiAwarenessContextsEqual_t>(user32(), "AreDpiAwarenessContextsEqual");
      static const auto enable_scaling =
          mirelo::proc_address<EnableNonClientDpiScaling_t>(user32(), "EnableNonClientDpiScaling");
      // Windows scales title bars by itself only in the second per-monitor mode. In the first,
      // tested here, each window has to ask for it, and it must do so during WM_NCCREATE.
      if (get_context != nullptr && contexts_equal != nullptr && enable_scaling != nullptr) {
        DPI_AWARENESS_CONTEXT context = get_context(hwnd);
        if (context != nullptr && contexts_equal(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
          enable_scaling(hwnd);
        }
      }
      apply_title_bar_theme(hwnd);
      // The default handling must run: it sets the window text and returns TRUE, while a zero
      // would cancel the creation.
      return DefWindowProcW(hwnd, msg, wp, lp);
    }
    case WM_DESTROY:
      // Cleared so that teardown does not destroy the window a second time. With the user data
      // gone too, the remaining messages, such as WM_NCDESTROY, get the default handling.
      window_ = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      decrement_window_count(false);  // the last engine window ends the loop
      return 0;
    case WM_SIZE:
      // Resizing the widget sends it a WM_SIZE of its own, and that branch passes the new size to
      // the controller.
      if (widget_ != nullptr) {
        RECT r;
        GetClientRect(GetParent(widget_), &r);
        MoveWindow(widget_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      // Activation gives the keyboard focus to the frame window; it is passed on so that typing
      // reaches the page.
      if (LOWORD(wp) != WA_INACTIVE && controller_ != nullptr) {
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTINGCHANGE:
      // Windows broadcasts this name when its colours change, as on a switch between light and
      // dark. The pointer can be null for other settings, so it is tested first.
      if (lp != 0 && lstrcmpW(reinterpret_cast<LPCWSTR>(lp), L"ImmersiveColorSet") == 0) apply_title_bar_theme(hwnd);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      // A limit applies only when both its numbers are positive, so one with a zero in either
      // direction leaves Windows' defaults in place.
      if (max_size_.x > 0 && max_size_.y > 0) {
        info->ptMaxSize = max_size_;
        info->ptMaxTrackSize = max_size_;
      }
      if (min_size_.x > 0 && min_size_.y > 0) info->ptMinTrackSize = min_size_;
      return 0;
    }
    case WM_DPICHANGED: {
      const int new_dpi = HIWORD(wp);
      const int old_dpi = dpi_ > 0 ? dpi_ : 96;
      RECT r;
      GetClientRect(hwnd, &r);
      // The client area is scaled and the frame then measured anew at the new DPI, because frame
      // widths do not scale exactly. Going from 144 to 96, a client width of 1200 becomes 800.
      // dpi_ must keep its old value until this is done.
      const int width = mirelo::scale_by_dpi(r.right - r.left, new_dpi, old_dpi);
      const int height = mirelo::scale_by_dpi(r.bottom - r.top, new_dpi, old_dpi);
      const SIZE size =
          window_size_for_client(width, height, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), new_dpi);
      SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, kFrameChange);
      dpi_ = new_dpi;
      return 0;
    }
    case WM_GETDPISCALEDSIZE: {
      const int old_dpi = dpi_ > 0 ? dpi_ : 96;
      RECT r;
      GetClientRect(hwnd, &r);
      auto* size = reinterpret_cast<SIZE*>(lp);
      size->cx = mirelo::scale_by_dpi(r.right - r.left, static_cast<int>(wp), old_dpi);
      size->cy = mirelo::scale_by_dpi(r.bottom - r.top, static_cast<int>(wp), old_dpi);
      return TRUE;
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK win32_edge_engine::widget_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* engine = engine_of<win32_edge_engine>(hwnd, msg, lp);
  if (engine == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      engine->widget_ = hwnd;
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_DESTROY:
      // Also reached when the parent is destroyed, as Windows destroys child windows with it;
      // teardown then finds null and leaves the handle alone.
      engine->widget_ = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return 0;
    case WM_SIZE: {
      RECT r;
      // The controller does not follow its host window by itself, so each size change is handed
      // over. Before embed has a controller there is nothing to tell.
      if (engine->widget_ != nullptr && engine->controller_ != nullptr && GetClientRect(engine->widget_, &r)) {
        engine->controller_->put_Bounds(r);
      }
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK win32_edge_engine::message_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* engine = engine_of<win32_edge_engine>(hwnd, msg, lp);
  if (engine == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      engine->message_window_ = hwnd;
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_DESTROY:
      // Detached before the handle is cleared, so that no wake-up is posted to a window that is
      // going away.
      engine->queue_.detach();
      engine->message_window_ = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return 0;
    case WM_APP:
      // A wake-up only: the closures themselves never travel in messages.
      engine->queue_.drain();
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace webview::detail
