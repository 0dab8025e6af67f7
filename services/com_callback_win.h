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

// IUnknown for an object of one interface: QueryInterface answers IUnknown
// and that interface; the count starts at 1 and the last Release deletes.
// Objects that only the UI thread ever counts may take a plain Count.
template <class Interface, class Count = std::atomic<ULONG>>
class ComUnknown : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface))) {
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

// The same IUnknown for interfaces declared without __uuidof (the WinRT
// ones of the notifications): the interface's IID is named instead.
template <typename Interface, const IID& kInterfaceId>
class ComCallback : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kInterfaceId)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComCallback() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace mirelo
