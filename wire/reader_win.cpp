// The reader thread: reads the backend pipe, frames lines, parses each command
// and either carries it out here (PIPELOCK, QUITHOOK, the context-menu
// suppression flag, the fixed replies, the audio tap) or posts its handler to
// the UI thread. It never touches a window.
#include "wire/reader_win.h"

#include <exception>
#include <thread>
#include <utility>
#include <variant>

#include "launcher/diag.h"
#include "launcher/state_win.h"
#include "launcher/ui_queue_win.h"
#include "wire/command_handlers_win.h"
#include "wire/commands.h"
#include "wire/transport_win.h"

namespace mirelo {
namespace {

template <class Record>
void post_record(Record& rec) {
  post_to_ui([rec = std::move(rec)](Engine* engine) mutable { run_command(engine, rec); });
}

// Work done at once on this thread; its effects and replies may overtake
// commands whose handlers still wait in the UI queue.
void run_on_reader(PipeLockRecord& rec) { lock_pipe(rec.path); }
void run_on_reader(QuitHookRecord& rec) { state().quit_hook.exchange(rec.on); }
void run_on_reader(ContextSuppressRecord& rec) {
  // The context-menu handler reads the flag directly; the posted record lets
  // the UI side apply it to the web views.
  state().context_menu_suppressed.store(rec.suppressed);
  post_record(rec);
}
void run_on_reader(ImmediateReply& rec) { send_reply(rec.id, rec.json); }
void run_on_reader(AudioTapRecord& rec) { audiotap_start(rec); }
void run_on_reader(AudioTapStopRecord&) { audiotap_stop(); }

void dispatch(Command& command) {
  std::visit(
      [](auto& rec) {
        using Record = std::decay_t<decltype(rec)>;
        if constexpr (Record::on_reader) {
          run_on_reader(rec);
        } else {
          post_record(rec);
        }
      },
      command);
}

void read_until_the_pipe_ends() {
  ReaderState reader;
  char buffer[4096];
  DWORD got = 0;
  while (pipe_io(state().pipe, PipeDirection::read, buffer, sizeof buffer, &got)) {
    reader.receive.append(std::string_view(buffer, got));
    std::string_view line;
    while (reader.receive.next_line(line)) {
      if (auto command = parse_line(reader, line)) dispatch(*command);
    }
  }
}

void reader_thread() noexcept {
  try {
    read_until_the_pipe_ends();
  } catch (const std::exception& e) {
    // Out of memory for a huge line, most likely: without the reader the
    // launcher can no longer be driven, so it ends as at the end of the pipe.
    diag("reader thread stopped: %s\n", e.what());
  }
  // The end of the pipe ends the program.
  post_to_ui([](Engine*) { request_terminate(); });
}

}  // namespace

void start_reader_thread() { std::thread(reader_thread).detach(); }

}  // namespace mirelo
