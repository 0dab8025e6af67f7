#pragma once
// The common part of the callback objects of the services: QueryInterface
// answers IUnknown and the one interface, the count starts at 1 and is atomic
// (Windows may release them on its own threads), and the object deletes
// itself when the count drops to zero.
#include <unknwn.h>

#include <atomic>

namespace mirelo {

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
