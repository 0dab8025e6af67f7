/*
 * Moves bytes and whole lines over the backend pipe, and checks or narrows who may use a pipe. A
 * reply goes from send_reply through send_line to write_line_to, which holds the shared write lock
 * while write_all repeats pipe_io until the line is out. pipe_io itself takes no lock, so a read
 * waiting for data does not hold up writers. lock_pipe builds its access list from the user's SID
 * and applies it only once same_user_pipe has accepted the pipe's server.
 */
#include "wire/transport_win.h"

#include <aclapi.h>
#include <sddl.h>

#include <mutex>
#include <vector>

#include "launcher/diag.h"
#include "launcher/scoped_handles_win.h"
#include "launcher/state_win.h"
#include "wire/reply_bodies.h"
#include "wire/unicode_win.h"

namespace mirelo {

bool pipe_io(HANDLE pipe, PipeDirection direction, void* buffer, DWORD length, DWORD* transferred) {
  *transferred = 0;
  // Each call has its own event, so a read and a write can be in flight at once.
  ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  const BOOL started = direction == PipeDirection::read
                           ? ReadFile(pipe, buffer, length, nullptr, &overlapped)
                           : WriteFile(pipe, buffer, length, nullptr, &overlapped);
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  DWORD moved = 0;
  // TRUE waits for the operation to end, so `overlapped`, the event and the caller's buffer
  // outlive the system's use of them. This also covers an operation that finished at once, and it
  // is the one source of the byte count.
  if (!GetOverlappedResult(pipe, &overlapped, &moved, TRUE)) return false;
  *transferred = moved;
  return moved > 0;
}

namespace {

bool write_all(HANDLE pipe, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // The cap keeps the length within a DWORD: 2.5 GiB goes out as 1, 1 and 0.5 GiB when each
    // write is taken whole. After a short write the loop resumes at `done`.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!pipe_io(pipe, PipeDirection::write, const_cast<char*>(bytes.data() + done), chunk, &written)) return false;
    done += written;
  }
  return true;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

bool write_line_to(HANDLE pipe, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  // Held across all chunks of the line, so lines from two threads cannot mix.
  std::lock_guard<std::mutex> hold(state().write_lock);
  return write_all(pipe, line);
}

void send_line(std::string_view text) {
  // "a\nb" would reach the other end as two lines, so such a text is dropped whole rather than
  // cut.
  if (has_line_break(text)) {
    debug_diag("dropped a wire line with a raw line break\n");
    return;
  }
  const HANDLE pipe = state().pipe;
  if (pipe == INVALID_HANDLE_VALUE || pipe == nullptr) return;
  (void)write_line_to(pipe, text);
}

void send_reply(std::string_view id, std::string_view json) {
  std::string line;
  line.reserve(id.size() + json.size() + 5);
  line.append("GOT ").append(id).append(" ").append(json);
  send_line(line);
}

void send_unsupported(std::string_view id) { send_reply(id, kUnsupportedOnWindows); }

void send_not_built_in(std::string_view id) { send_reply(id, kNotBuiltIn); }

std::string user_sid(HANDLE process) {
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return {};
  ScopedHandle token(raw_token);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> data(size);
  if (!GetTokenInformation(token.get(), TokenUser, data.data(), size, &size)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(data.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  // The SID lies inside `data`, which is freed on return, so its bytes are copied out. They are
  // binary and may contain zeros: use the string's size, not a C string.
  return std::string(static_cast<const char*>(sid), GetLengthSid(sid));
}

namespace {
// Set only by a test program's static initialiser, before any thread exists,
// so it needs no lock. Null (constant-initialised, so no initialiser order
// can undo a hook) means user_sid.
ServerSidLookup server_sid_hook = nullptr;
}  // namespace

void set_server_sid_lookup(ServerSidLookup lookup) { server_sid_hook = lookup; }

bool same_user_pipe(HANDLE pipe) {
  ULONG server_pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &server_pid) || server_pid == 0) return false;
  ScopedHandle server(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server_pid));
  if (!server) return false;
  const std::string theirs = server_sid_hook ? server_sid_hook(server.get()) : user_sid(server.get());
  const std::string ours = user_sid(GetCurrentProcess());
  // Empty means a failed lookup, so two failures must not pass as the same user.
  if (theirs.empty() || ours.empty() || theirs.size() != ours.size()) return false;
  return EqualSid(const_cast<char*>(theirs.data()), const_cast<char*>(ours.data())) != FALSE;
}

HANDLE open_pipe_client(const std::wstring& path, DWORD access, DWORD flags) {
  // Identification only: the server may learn who we are but cannot act as us.
  return CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING,
                     flags | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

void lock_pipe(const std::string& pipe_path) {
  const std::string sid = user_sid(GetCurrentProcess());
  LPWSTR sid_text = nullptr;
  if (sid.empty() || !ConvertSidToStringSidW(const_cast<char*>(sid.data()), &sid_text)) {
    diag("PIPELOCK: no user SID\n");
    return;
  }
  ScopedLocal sid_text_owner(sid_text);
  // The deny entry comes first because entries are checked in order: the user's own network logon
  // would otherwise be granted by the entry after it.
  const std::wstring sddl = std::wstring(L"D:P(D;;GA;;;NU)(A;;GA;;;") + sid_text + L")(A;;GA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    diag("PIPELOCK: bad SDDL\n");
    return;
  }
  ScopedLocal descriptor_owner(descriptor);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);

  DWORD error = ERROR_SUCCESS;
  ScopedHandle pipe(open_pipe_client(widen(pipe_path), WRITE_DAC | READ_CONTROL, 0));
  if (!pipe) {
    error = GetLastError();
  } else if (!same_user_pipe(pipe.get())) {
    error = ERROR_ACCESS_DENIED;
  } else {
    // Uses the very handle that was checked, so the pipe changed is the pipe accepted. `dacl`
    // points into the descriptor, which must stay allocated until this call returns.
    error = SetSecurityInfo(pipe.get(), SE_KERNEL_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            dacl, nullptr);
  }
  if (error != ERROR_SUCCESS) diag("PIPELOCK %s failed (%lu)\n", pipe_path.c_str(), error);
}

}  // namespace mirelo
