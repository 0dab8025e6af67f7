#include "testsupport/webview2/strictness.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "testsupport/webview2/standin_runtime.h"

namespace mirelo::standin {

HRESULT refuse_other_thread(DWORD owner, const char* object, const char* method) {
  if (GetCurrentThreadId() == owner) return S_OK;
  report(Line{"wrong-thread", {}}.add("object", object).add("method", method));
  return RPC_E_WRONG_THREAD;
}

namespace {
std::mutex g_count_lock;
std::set<const ObjectTally*> g_live;  // under g_count_lock
}  // namespace

void count_created(const ObjectTally* tally) {
  std::lock_guard<std::mutex> hold(g_count_lock);
  g_live.insert(tally);
}

void count_destroyed(const ObjectTally* tally) {
  std::lock_guard<std::mutex> hold(g_count_lock);
  g_live.erase(tally);
}

Line leaks_line(const char* at, const char* module_name) {
  Line line{"leaks", {}};
  line.add("at", at).add("module", module_name).add("pid", std::to_string(GetCurrentProcessId()));
  long total = 0;
  std::vector<std::pair<std::string, std::string>> kinds;
  {
    std::lock_guard<std::mutex> hold(g_count_lock);
    std::map<std::string, long> held;
    for (const ObjectTally* tally : g_live)
      if (tally->refs > tally->queued) ++held[tally->kind];
    for (const auto& [kind, live] : held) {
      total += live;
      kinds.emplace_back(kind, std::to_string(live));
    }
  }
  line.add("total", std::to_string(total));
  for (auto& [kind, live] : kinds) line.add(kind, live);
  return line;
}

namespace {

// A released object. Any call through a stale pointer lands here: IUnknown's
// three by name, every later method of the interface it was in one of the
// slots below (the x64 convention lets the caller clean up the arguments these
// ignore).
class ReleasedObject final : public IUnknown {
 public:
  explicit ReleasedObject(const char* kind) : kind_(kind) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return called("QueryInterface");
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    called("AddRef");
    return 0;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    report(Line{"double-release", {}}.add("object", kind_));
    return 0;
  }

 private:
  HRESULT called(const char* method) {
    report(Line{"call-after-release", {}}.add("object", kind_).add("method", method));
    return RPC_E_DISCONNECTED;
  }
  // Slot "100" is the first after IUnknown's three.
  HRESULT called_slot(const char* number) {
    return called(("vtable slot " + std::to_string(std::atoi(number) - 100 + 3)).c_str());
  }

  const char* kind_;

 public:
  // clang-format off
  // The slots after IUnknown's, in declaration order; more than the largest
  // interface of the stand-in has methods.
#define STANDIN_SLOT(n) virtual HRESULT STDMETHODCALLTYPE slot_##n() { return called_slot(#n); }
#define STANDIN_SLOTS10(n) STANDIN_SLOT(n##0) STANDIN_SLOT(n##1) STANDIN_SLOT(n##2) STANDIN_SLOT(n##3) \
  STANDIN_SLOT(n##4) STANDIN_SLOT(n##5) STANDIN_SLOT(n##6) STANDIN_SLOT(n##7) STANDIN_SLOT(n##8) STANDIN_SLOT(n##9)
#define STANDIN_SLOTS100(n) STANDIN_SLOTS10(n##0) STANDIN_SLOTS10(n##1) STANDIN_SLOTS10(n##2) STANDIN_SLOTS10(n##3) \
  STANDIN_SLOTS10(n##4) STANDIN_SLOTS10(n##5) STANDIN_SLOTS10(n##6) STANDIN_SLOTS10(n##7) STANDIN_SLOTS10(n##8) \
  STANDIN_SLOTS10(n##9)
  STANDIN_SLOTS100(1) STANDIN_SLOTS100(2) STANDIN_SLOTS100(3)
#undef STANDIN_SLOTS100
#undef STANDIN_SLOTS10
#undef STANDIN_SLOT
  // clang-format on
};

}  // namespace

void bury(void* storage, const char* kind) {
  static_assert(sizeof(ReleasedObject) <= 2 * sizeof(void*));
  new (storage) ReleasedObject(kind);
}

}  // namespace mirelo::standin
