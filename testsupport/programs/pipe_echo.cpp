// A client that writes back every line it reads from the pipe named by its
// first argument, until the pipe closes: the baseline of the round-trip
// benchmark, a peer that does nothing but move bytes.
#include <windows.h>

#include <string>

#include "wire/transport_win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HANDLE pipe = mirelo::open_pipe_client(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
  if (pipe == INVALID_HANDLE_VALUE) return 1;
  std::string buffer;
  char chunk[4096];
  DWORD got = 0;
  while (mirelo::pipe_io(pipe, mirelo::PipeDirection::read, chunk, sizeof chunk, &got)) {
    buffer.append(chunk, got);
    size_t start = 0;
    for (size_t lf; (lf = buffer.find('\n', start)) != std::string::npos; start = lf + 1)
      if (!mirelo::write_line_to(pipe, std::string_view(buffer).substr(start, lf - start))) return 1;
    buffer.erase(0, start);
  }
  CloseHandle(pipe);
  return 0;
}
