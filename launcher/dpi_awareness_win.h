#pragma once

namespace mirelo {

// Makes the process per-monitor DPI aware with the best means the system has:
// the V2 context (V1 before Windows 10 1703), else shcore, else the old
// system-aware call. Failures are ignored.
void enable_dpi_awareness();

}  // namespace mirelo
