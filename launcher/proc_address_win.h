#pragma once
// Typed GetProcAddress for entries resolved at run time (an import that a
// Windows version or Wine lacks would keep the executable from loading).
#include <windows.h>

namespace mirelo {

template <typename Function>
Function proc_address(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  FARPROC address = GetProcAddress(module, name);
  // Through void* so that the compiler accepts the change of function type.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

}  // namespace mirelo
