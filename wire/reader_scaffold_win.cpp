// Scaffold until the command dispatcher lands: ends on QUIT and at the end of
// the pipe, ignores everything else.
#include <thread>
#include <string>

#include "launcher/state_win.h"
#include "launcher/ui_queue_win.h"
#include "wire/reader_win.h"
#include "wire/transport_win.h"

namespace mirelo {

void start_reader_thread() {
  std::thread([] {
    std::string buffer;
    char chunk[4096];
    DWORD got = 0;
    while (pipe_io(state().pipe, PipeDirection::read, chunk, sizeof chunk, &got)) {
      buffer.append(chunk, got);
      size_t lf;
      while ((lf = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, lf);
        buffer.erase(0, lf + 1);
        if (line == "QUIT") post_to_ui([](auto*) { PostQuitMessage(0); });
      }
    }
    post_to_ui([](auto*) { PostQuitMessage(0); });
  }).detach();
}

}  // namespace mirelo
