#pragma once
// The backend pipe: overlapped I/O, line writes under the write lock, the
// same-user checks and PIPELOCK.
#include <windows.h>

#include <string>
#include <string_view>

namespace mirelo {

enum class PipeDirection { read, write };

// One overlapped read or write on `pipe` with its own manual-reset event.
// True only when the operation completed and moved at least one byte.
[[nodiscard]] bool pipe_io(HANDLE pipe, PipeDirection direction, void* buffer, DWORD length, DWORD* transferred);

// Writes text + LF to the backend pipe under the write lock. A text holding CR
// or LF is never written (notice only with MIRELO_LAUNCHER_DEBUG).
void send_line(std::string_view text);
// "GOT " + id + " " + json.
void send_reply(std::string_view id, std::string_view json);
// {"ok":false,"error":"unsupported on windows"}
void send_unsupported(std::string_view id);
// {"ok":false,"error":"not built in"}
void send_not_built_in(std::string_view id);
// Writes one line to any pipe handle under the write lock (also used by the
// stand-in backend); false when a write failed part-way.
[[nodiscard]] bool write_line_to(HANDLE pipe, std::string_view text);

// The user SID of a process (empty on failure).
std::string user_sid(HANDLE process);
// True only when the pipe's server process runs as the same user as we do.
[[nodiscard]] bool same_user_pipe(HANDLE pipe);

// How same_user_pipe learns the user of the pipe's server process: user_sid
// unless a test program links in another lookup. Nothing read at run time
// (no argument, no environment variable) reaches it, so a release launcher
// always asks Windows. Null means user_sid.
using ServerSidLookup = std::string (*)(HANDLE server_process);
void set_server_sid_lookup(ServerSidLookup lookup);
// PIPELOCK: a protected DACL for the user and SYSTEM that denies network logons.
void lock_pipe(const std::string& pipe_path);

// Opens a pipe as a client the way every launcher pipe is opened: read/write,
// no sharing, overlapped when asked, and an identification-only impersonation
// level so that the server cannot act as our user.
HANDLE open_pipe_client(const std::wstring& path, DWORD access, DWORD flags);

}  // namespace mirelo
