#include "menus/context_menu_win.h"

#include <windows.h>

#include <memory>
#include <optional>

#include "events/event_handler_win.h"
#include "launcher/state_win.h"
#include "menus/context_point.h"
#include "menus/menus_win.h"
#include "menus/tray_win.h"
#include "webview/detail/backends/webview2_api_win.h"
#include "windows/screens_win.h"
#include "windows/window_registry_win.h"
#include "wire/command_handlers_win.h"

namespace mirelo {
namespace {

// The context menu; null while none is set. UI thread only.
HMENU g_context_menu = nullptr;

// The web view that asked, as far as the launcher still knows it.
struct Asker {
  HWND window = nullptr;                          // owns the menu; null: the host window
  ICoreWebView2Controller* controller = nullptr;  // null when unknown or not created yet
};

Asker asker_of(const std::string& window_id) {
  if (window_id.empty() || window_id == "main") return {state().main_window, state().controller};
  const WindowEntry* entry = lookup_window(window_id);
  if (!entry) return {};  // the window is gone: the menu opens at the cursor
  return {entry->window, entry->controller};
}

std::optional<double> rasterization_scale(ICoreWebView2Controller* controller) {
  ICoreWebView2Controller3* controller3 = nullptr;
  if (FAILED(controller->QueryInterface(IID_ICoreWebView2Controller3, reinterpret_cast<void**>(&controller3))) ||
      !controller3)
    return std::nullopt;
  double scale = 0;
  const HRESULT hr = controller3->get_RasterizationScale(&scale);
  controller3->Release();
  if (FAILED(hr)) return std::nullopt;
  return scale;
}

// The click in screen pixels, or none when any step fails.
std::optional<POINT> click_point(ICoreWebView2Controller* controller,
                                 ICoreWebView2ContextMenuRequestedEventArgs* args) {
  if (!controller) return std::nullopt;
  POINT location{};
  RECT bounds{};
  HWND parent = nullptr;
  if (FAILED(args->get_Location(&location)) || FAILED(controller->get_Bounds(&bounds)) ||
      FAILED(controller->get_ParentWindow(&parent)) || !parent)
    return std::nullopt;
  const double scale = context_menu_scale(rasterization_scale(controller), window_scale(parent));
  const PixelPoint client = context_menu_client_point({location.x, location.y}, scale, {bounds.left, bounds.top});
  POINT point{client.x, client.y};
  if (!ClientToScreen(parent, &point)) return std::nullopt;
  return point;
}

void on_context_menu_requested(const std::string& window_id, ICoreWebView2*,
                               ICoreWebView2ContextMenuRequestedEventArgs* args) {
  if (!g_context_menu) {
    // Written by the reader thread: read once, here.
    if (state().context_menu_suppressed.load()) args->put_Handled(TRUE);
    return;
  }
  args->put_Handled(TRUE);
  const Asker asker = asker_of(window_id);
  // The window that was clicked owns the menu and comes forward, so that it
  // stays above the others and an edit role's keys reach its page.
  show_popup_menu(g_context_menu, "CTX", click_point(asker.controller, args), asker.window);
}

using CtxHandler =
    WindowEventHandler<ICoreWebView2ContextMenuRequestedEventHandler, IID_ICoreWebView2ContextMenuRequestedEventHandler,
                       ICoreWebView2, ICoreWebView2ContextMenuRequestedEventArgs>;

}  // namespace

bool install_context_menu_handler(ICoreWebView2* webview, const std::string& window_id) {
  if (!webview) return false;
  ICoreWebView2_11* webview11 = nullptr;
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(&webview11))) || !webview11)
    return false;
  CtxHandler* handler = CtxHandler::create(window_id, &on_context_menu_requested);
  EventRegistrationToken token{};
  const HRESULT hr = handler ? webview11->add_ContextMenuRequested(handler, &token) : E_OUTOFMEMORY;
  if (handler) handler->Release();
  webview11->Release();
  return SUCCEEDED(hr);
}

// apply_context_menu
void run_command(Engine* engine, ContextMenuRequest& rec) {
  if (popup_menu_tracked(g_context_menu)) {
    auto kept = std::make_shared<ContextMenuRequest>(std::move(rec));
    after_popup_menu([engine, kept] { run_command(engine, *kept); });
    return;
  }
  forget_menu_commands("ctx", nullptr);
  if (g_context_menu) DestroyMenu(g_context_menu);
  g_context_menu = nullptr;
  if (!rec.set || rec.items.empty()) return;
  g_context_menu = CreatePopupMenu();
  build_menu_items(g_context_menu, rec.items, "ctx", nullptr);
}

// apply_context_suppression: only for a main web view without the handler,
// which reads the flag itself.
void run_command(Engine*, ContextSuppressRecord& rec) {
  LauncherState& s = state();
  if (s.context_menu_handler_installed || !s.core_webview) return;
  ICoreWebView2Settings* settings = nullptr;
  if (FAILED(s.core_webview->get_Settings(&settings)) || !settings) return;
  settings->put_AreDefaultContextMenusEnabled(rec.suppressed ? FALSE : TRUE);
  settings->Release();
}

}  // namespace mirelo
