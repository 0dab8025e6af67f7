/*
 * Ties an operating system handle to the lifetime of a C++ object. The class template holds the
 * handle, and a small traits type tells it which value is empty, which values are open and which
 * call closes them. Destruction, move assignment and reset share one path that closes the old
 * handle, while release hands it out unclosed.
 */
#pragma once
// One move-only RAII wrapper per handle kind. A handle is empty when it is
// null or INVALID_HANDLE_VALUE, so both conventions of the API are covered.
#include <windows.h>

#include <utility>

namespace mirelo {

template <typename Traits>
class ScopedGeneric {
 public:
  using Handle = typename Traits::Handle;
  ScopedGeneric() = default;
  explicit ScopedGeneric(Handle h) : handle_(h) {}
  ScopedGeneric(const ScopedGeneric&) = delete;
  ScopedGeneric& operator=(const ScopedGeneric&) = delete;
  ScopedGeneric(ScopedGeneric&& other) noexcept : handle_(other.release()) {}
  ScopedGeneric& operator=(ScopedGeneric&& other) noexcept {
    // The source is emptied before the old handle here is closed, so the moved handle has one
    // owner throughout.
    if (this != &other) reset(other.release());
    return *this;
  }
  ~ScopedGeneric() { reset(); }

  Handle get() const { return handle_; }
  bool valid() const { return Traits::valid(handle_); }
  explicit operator bool() const { return valid(); }
  // The caller becomes the owner; the destructor then finds the empty value and closes nothing.
  Handle release() { return std::exchange(handle_, Traits::empty()); }
  void reset(Handle h = Traits::empty()) {
    // The new handle must not be the one already held, because that one is closed before the new
    // one is stored.
    if (Traits::valid(handle_)) Traits::close(handle_);
    handle_ = h;
  }

 private:
  Handle handle_ = Traits::empty();
};

struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle empty() { return nullptr; }
  static bool valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(Handle h) { CloseHandle(h); }
};
using ScopedHandle = ScopedGeneric<KernelHandleTraits>;

struct LocalMemoryTraits {
  using Handle = HLOCAL;
  static Handle empty() { return nullptr; }
  static bool valid(Handle h) { return h != nullptr; }
  static void close(Handle h) { LocalFree(h); }
};
using ScopedLocal = ScopedGeneric<LocalMemoryTraits>;

struct ModuleTraits {
  using Handle = HMODULE;
  static Handle empty() { return nullptr; }
  static bool valid(Handle h) { return h != nullptr; }
  static void close(Handle h) { FreeLibrary(h); }
};
using ScopedModule = ScopedGeneric<ModuleTraits>;

struct IconTraits {
  using Handle = HICON;
  static Handle empty() { return nullptr; }
  static bool valid(Handle h) { return h != nullptr; }
  static void close(Handle h) { DestroyIcon(h); }
};
using ScopedIcon = ScopedGeneric<IconTraits>;

}  // namespace mirelo
