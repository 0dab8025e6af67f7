/*
 * Sets the process's DPI awareness through functions looked up at run time, so the program still
 * loads on a Windows that lacks them. They are tried from newest to oldest, and the first of the
 * newer two that is found ends the search, whatever it returns. Windows expects this before the
 * process creates its first window.
 */
#include "launcher/dpi_awareness_win.h"

#include <windows.h>

#include "launcher/proc_address_win.h"

namespace mirelo {
namespace {

using SetContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using SetAwareFn = BOOL(WINAPI*)();
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

// True below Windows 10 build 15063, where the V2 context does not exist.
bool before_creators_update() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // RtlGetVersion reports the real version, while GetVersionEx depends on the application
  // manifest.
  auto rtl_get_version = proc_address<RtlGetVersionFn>(ntdll, "RtlGetVersion");
  if (rtl_get_version == nullptr) return false;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (rtl_get_version(&info) != 0) return false;
  // Version 6.3 gives true and 11.0 false; 10.0 is decided by the build, so 14393 gives true.
  if (info.dwMajorVersion != 10) return info.dwMajorVersion < 10;
  return info.dwMinorVersion == 0 && info.dwBuildNumber < 15063;
}

}  // namespace

void enable_dpi_awareness() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (auto set_context = proc_address<SetContextFn>(user32, "SetProcessDpiAwarenessContext")) {
    const auto context = before_creators_update() ? reinterpret_cast<HANDLE>(-3) : reinterpret_cast<HANDLE>(-4);
    set_context(context);
    return;
  }
  if (HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    if (auto set_awareness = proc_address<SetAwarenessFn>(shcore, "SetProcessDpiAwareness")) {
      set_awareness(2);  // PROCESS_PER_MONITOR_DPI_AWARE
      return;
    }
  }
  if (auto set_aware = proc_address<SetAwareFn>(user32, "SetProcessDPIAware")) set_aware();
}

}  // namespace mirelo
