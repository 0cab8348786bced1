// An outer object for aggregation tests: it keeps the inner IUnknown it was
// given and answers every interface but IUnknown from it; its own count is
// a plain number the test reads.
#pragma once
#include <unknwn.h>

#include "common/com/com_ptr.h"

namespace kvtest {

class OuterObject final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == __uuidof(IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    ULONG refs = 1;
    kv::ComPtr<IUnknown> inner;
};

}  // namespace kvtest
