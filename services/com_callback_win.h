#pragma once
// A completion handler of one interface whose Invoke runs a closure: the
// shape every WebView2 and WinRT completion of the services takes. The count
// is atomic because WinRT completions may be released on any thread.
#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <new>
#include <utility>

namespace mirelo {

// The IID an object answers besides IUnknown: the interface's own, or one
// named for interfaces declared without __uuidof (the WinRT ones of the
// notifications) or whose IID_* constant is the one to use (WebView2's).
template <class Interface>
struct UuidOf {
  static REFIID iid() { return __uuidof(Interface); }
};
template <const IID& kInterfaceId>
struct NamedIid {
  static REFIID iid() { return kInterfaceId; }
};

// IUnknown for an object of one interface: QueryInterface answers IUnknown
// and that interface; the count starts at 1 and the last Release deletes.
// Objects that only the UI thread ever counts may take a plain Count.
template <class Interface, class Count = std::atomic<ULONG>, class Id = UuidOf<Interface>>
class ComUnknown : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Id::iid())) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComUnknown() = default;

 private:
  Count count_{1};
};

template <class Interface, class Function, class... Args>
class CompletionCallback final : public ComUnknown<Interface> {
 public:
  explicit CompletionCallback(Function function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      function_(args...);
    } catch (...) {
      // nothing may cross a COM method
    }
    return S_OK;
  }

 private:
  ~CompletionCallback() override = default;
  Function function_;
};

// A new callback holding one reference (the caller's), or null when out of
// memory.
template <class Interface, class... Args, class Function>
Interface* make_completion(Function function) {
  return new (std::nothrow) CompletionCallback<Interface, Function, Args...>(std::move(function));
}

// Releases a COM pointer when the scope ends.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : p_(p) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* get() const { return p_; }
  T** put() {
    reset();
    return &p_;
  }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The same for an interface whose IID is named.
template <typename Interface, const IID& kInterfaceId>
using ComCallback = ComUnknown<Interface, std::atomic<ULONG>, NamedIid<kInterfaceId>>;

}  // namespace mirelo
