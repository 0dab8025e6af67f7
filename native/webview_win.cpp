/*
 * Wraps the engine's methods, which report through result objects or exceptions, in free functions
 * that yield plain error codes. Apart from create_engine, which has no engine yet, and terminate's
 * null case, calls go through guarded, which checks the pointer and catches what the body throws.
 * Inside the body, code_of reduces a result to its code, so message texts end here.
 */
#include "webview/webview_win.h"

#include <windows.h>

#include "webview/detail/backends/win32_edge_engine_win.h"

namespace webview {
namespace {

const char kNoEngine[] = "Cannot cast null pointer to webview instance";

// Runs `body` with the engine, turning anything thrown into an error code.
template <typename Body>
error_code guarded(engine* w, Body body) {
  try {
    // Thrown rather than returned, so a null engine leaves by the same catch as an engine's own
    // exception; only the code gets out, not this text.
    if (w == nullptr) throw exception(error_code::bad_argument, kNoEngine);
    return body(w);
  } catch (const exception& e) {
    return e.error().code();
  } catch (...) {
    return error_code::failure;
  }
}

error_code code_of(const noresult& r) { return r.ok() ? error_code::ok : r.error().code(); }

}  // namespace

error_code create_engine(bool debug, void* parent_window, engine** out) {
  // Cleared before the constructor runs, so a throw leaves null instead of a stale pointer.
  if (out != nullptr) *out = nullptr;
  try {
    auto* created = new detail::win32_edge_engine(debug, parent_window);
    if (out != nullptr) {
      *out = created;
    } else {
      // With nowhere to hand the pointer, the new engine is destroyed again and the call still
      // returns ok.
      delete created;
    }
    return error_code::ok;
  } catch (const exception& e) {
    return e.error().code();
  } catch (...) {
    return error_code::failure;
  }
}

void destroy_engine(engine* w) {
  guarded(w, [](engine* e) {
    delete e;
    return error_code::ok;
  });
}

error_code native_handle(engine* w, int kind, void** out) {
  if (out != nullptr) *out = nullptr;
  return guarded(w, [kind, out](engine* e) {
    // Starts as an error, so a kind outside the three cases comes back as bad_argument without
    // touching the engine.
    result<void*> handle = error_info(error_code::bad_argument, "");
    switch (kind) {
      case native_handle_ui_window: handle = e->window_handle(); break;
      case native_handle_ui_widget: handle = e->widget_handle(); break;
      case native_handle_browser_controller: handle = e->controller_handle(); break;
      default: break;
    }
    if (!handle.ok()) return handle.error().code();
    if (out != nullptr) *out = handle.value();
    return error_code::ok;
  });
}

error_code webview_dispatch(engine* w, void (*function)(engine* w, void* argument), void* argument) {
  return guarded(w, [function, argument](engine* e) {
    return code_of(e->dispatch([e, function, argument]() { function(e, argument); }));
  });
}

error_code webview_dispatch(engine* w, std::function<void()> closure) {
  // guarded runs the body before it returns, so the reference to the parameter cannot dangle.
  return guarded(w, [&closure](engine* e) { return code_of(e->dispatch(std::move(closure))); });
}

error_code webview_bind(engine* w, const char* name,
                        void (*function)(const char* id, const char* request, void* argument), void* argument) {
  return guarded(w, [name, function, argument](engine* e) {
    if (name == nullptr || function == nullptr) return error_code::bad_argument;
    return code_of(e->bind(
        name,
        [function](const std::string& id, const std::string& request, void* arg) {
          // Both pointers belong to strings owned by the caller of this lambda, so function must
          // copy what it wants to keep.
          function(id.c_str(), request.c_str(), arg);
        },
        argument));
  });
}

void set_title(engine* w, const std::string& title) {
  guarded(w, [&title](engine* e) { return code_of(e->set_title(title)); });
}

void navigate(engine* w, const std::string& url) {
  guarded(w, [&url](engine* e) { return code_of(e->navigate(url)); });
}

void add_init_script(engine* w, const std::string& js) {
  guarded(w, [&js](engine* e) { return code_of(e->add_init_script(js)); });
}

void eval(engine* w, const std::string& js) {
  guarded(w, [&js](engine* e) { return code_of(e->eval(js)); });
}

error_code set_size(engine* w, int width, int height, int hint) {
  return guarded(w, [=](engine* e) { return code_of(e->set_size(width, height, hint)); });
}

error_code run(engine* w) {
  return guarded(w, [](engine* e) { return code_of(e->run()); });
}

void terminate(engine* w) {
  if (w == nullptr) {
    // PostQuitMessage acts on the calling thread's queue, so this has to come from the thread that
    // runs the loop.
    PostQuitMessage(0);
    return;
  }
  guarded(w, [](engine* e) { return code_of(e->terminate()); });
}

}  // namespace webview
