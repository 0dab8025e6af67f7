#pragma once

namespace mirelo {

// Starts the detached reader thread: it reads and frames the backend's lines,
// parses each command and hands it on, until a read fails.
void start_reader_thread();

}  // namespace mirelo
