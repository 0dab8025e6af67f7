#pragma once
// The base of every stand-in COM object: reference counting, a table-driven
// QueryInterface, the owner-thread check and the count of live objects.
#include <windows.h>

#include "testsupport/webview2/standin_runtime.h"
#include "testsupport/webview2/strictness.h"

namespace mirelo::standin {

// Methods the stand-in does not model: reported, so a test sees what the host
// tried, and answered E_NOTIMPL.
#define STANDIN_UNSUPPORTED(name)                         \
  {                                                       \
    STANDIN_OWNER_THREAD_ONLY();                          \
    report(Line{"unsupported", {}}.add("method", #name)); \
    return E_NOTIMPL;                                     \
  }

// Reference counting and a table-driven QueryInterface for one object that
// may answer several IIDs with the same pointer (one inheritance chain).
// As in the runtime, IUnknown answers any thread and every other method only
// the thread that created the object (STANDIN_OWNER_THREAD_ONLY at its top).
// Live objects are counted by kind, and the last Release leaves the storage
// to a released object (strictness.h), so a stale pointer is reported.
template <typename Top>
class ComObject : public Top {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || answers(iid)) {
      *out = static_cast<Top*>(this);
      this->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++tally_.refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --tally_.refs;
    if (left == 0) {
      const char* kind = tally_.kind;
      this->~ComObject();  // virtual: the whole object; its storage is kept
      bury(static_cast<Top*>(this), kind);
    }
    return left;
  }

  // A reference for work the stand-in queued (a completion to come), so it
  // is not counted as the host's at exit.
  void hold_for_queued_work() {
    ++tally_.queued;
    AddRef();
  }
  void release_from_queued_work() {
    --tally_.queued;
    Release();
  }

 protected:
  explicit ComObject(const char* kind) : tally_(kind) { count_created(&tally_); }
  virtual ~ComObject() { count_destroyed(&tally_); }
  virtual bool answers(REFIID iid) const = 0;
  HRESULT refuse_other_thread(const char* method) const {
    return mirelo::standin::refuse_other_thread(owner_thread_, tally_.kind, method);
  }

 private:
  ObjectTally tally_;
  DWORD owner_thread_ = GetCurrentThreadId();
};

// The first statement of every method but IUnknown's.
#define STANDIN_OWNER_THREAD_ONLY() \
  if (HRESULT refused = this->refuse_other_thread(__func__); refused != S_OK) return refused

// The body of a property getter after the thread check.
template <typename T, typename V>
HRESULT give(T* out, const V& value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}
inline HRESULT give(LPWSTR* out, const std::wstring& text) {
  if (!out) return E_POINTER;
  *out = co_copy(text);
  return S_OK;
}

// A property getter: the thread check, then the value.
#define STANDIN_GETTER(Name, Type, expression)                 \
  HRESULT STDMETHODCALLTYPE get_##Name(Type* value) override { \
    STANDIN_OWNER_THREAD_ONLY();                               \
    return give(value, expression);                            \
  }

}  // namespace mirelo::standin
