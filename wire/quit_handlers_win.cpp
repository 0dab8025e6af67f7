// The ways the backend ends the program: QUIT, a yes to a quit query (QUITR),
// and the end of the pipe, which the reader turns into the same terminate.
#include <windows.h>

#include "launcher/host_window_win.h"
#include "launcher/state_win.h"
#include "webview/detail/engine_base.hh"
#include "wire/command_handlers_win.h"

namespace mirelo {

void request_terminate() {
  if (Engine* engine = state().engine) {
    (void)engine->terminate();
  } else {
    // Without an engine the message loop is the host window's own.
    PostQuitMessage(0);
  }
}

void run_command(Engine*, QuitRecord&) { request_terminate(); }

void run_command(Engine*, QuitAnswerRecord& rec) { handle_quit_answer(rec.qid, rec.yes); }

}  // namespace mirelo
