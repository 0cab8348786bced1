/*
 * Exercises the COM layer from creation to teardown, and the registry tables against the real
 * current-user hive. Two small classes serve as subjects: one plain and reached through a factory
 * table, one that can be aggregated. Their destructors bump a shared counter, and the tests
 * compare it and the module lock count with values taken at their start, so they do not depend on
 * what ran before. The registry test writes its rows, reads them back and then removes its whole
 * tree.
 */
#include <gtest/gtest.h>

#include <objbase.h>
#include <ocidl.h>

#include "common/com/class_factory.h"
#include "common/com/com_object.h"
#include "common/com/com_ptr.h"
#include "common/com/registration.h"
#include "common/handle.h"
#include "testkit/com/outer_object.h"

namespace {

// {6A3C51E2-0B7D-4C39-9A57-1E0F7A6C2B11}
const CLSID CLSID_Probe = {0x6a3c51e2, 0x0b7d, 0x4c39, {0x9a, 0x57, 0x1e, 0x0f, 0x7a, 0x6c, 0x2b, 0x11}};
// Differs from CLSID_Probe in the last byte alone and has no entry in g_factories, so a lookup
// must compare the full id to miss it.
const CLSID CLSID_Unknown = {0x6a3c51e2, 0x0b7d, 0x4c39, {0x9a, 0x57, 0x1e, 0x0f, 0x7a, 0x6c, 0x2b, 0x12}};

// Counts destructor runs of both test classes and is never set back, so tests check differences.
int g_deleted = 0;

// IPersistStream comes first in the list and therefore supplies the IUnknown identity. IPersist,
// its base, is not listed and can be had only through QueryMore.
class CProbe final : public kv::ComObject<CProbe, IPersistStream, IOleWindow> {
public:
    ~CProbe() override { ++g_deleted; }
    STDMETHODIMP GetClassID(CLSID* id) override {
        *id = CLSID_Probe;
        return S_OK;
    }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP GetWindow(HWND*) override { return E_NOTIMPL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

protected:
    // Returns the pointer uncounted; InternalQueryInterface adds the reference afterwards, so an
    // AddRef here would leak the object.
    HRESULT QueryMore(REFIID riid, void** ppv) override {
        if (riid != __uuidof(IPersist)) return E_NOINTERFACE;
        *ppv = static_cast<IPersist*>(static_cast<IPersistStream*>(this));
        return S_OK;
    }
};

// The outer object can be ignored: the table entry is not marked aggregatable, so CreateInstance
// refuses a non-null outer before calling this.
HRESULT CreateProbe(IUnknown*, REFIID riid, void** ppv) { return kv::CreateComObject<CProbe>(riid, ppv); }

kv::ClassFactory g_factories[] = {{CLSID_Probe, &CreateProbe}};

TEST(ComLayerTest, QueryInterfaceRulesReferenceCountsAndTheModuleLock) {
    const LONG locks = kv::ModuleLockCount();
    kv::ComPtr<IUnknown> unknown;
    // The creator's own reference is already dropped on return, which leaves a count of 1, held by
    // unknown.
    ASSERT_EQ(kv::CreateComObject<CProbe>(__uuidof(IUnknown), unknown.put_void()), S_OK);
    EXPECT_EQ(kv::ModuleLockCount(), locks + 1);

    kv::ComPtr<IPersistStream> persist;
    kv::ComPtr<IOleWindow> window;
    kv::ComPtr<IPersist> base;
    ASSERT_EQ(unknown.As(persist), S_OK);
    ASSERT_EQ(unknown.As(window), S_OK);
    // Takes the QueryMore path, starting from the second interface of the object.
    ASSERT_EQ(window.As(base), S_OK);
    kv::ComPtr<IUnknown> again;
    ASSERT_EQ(window.As(again), S_OK);
    EXPECT_EQ(again.get(), unknown.get());  // one identity from every interface

    kv::ComPtr<IStream> none;
    // Starts as a non-null value, so the null check below proves that the failed query cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->QueryInterface(__uuidof(IStream), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(unknown->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);

    // Five pointers hold the object here (unknown, persist, window, base and again), so one more
    // makes 6.
    EXPECT_EQ(unknown->AddRef(), 6u);
    EXPECT_EQ(unknown->Release(), 5u);
    const int deleted = g_deleted;
    again.reset();
    base.reset();
    window.reset();
    persist.reset();
    // Four of the five references are gone; the one in unknown must still keep the object alive.
    EXPECT_EQ(g_deleted, deleted);
    unknown.reset();
    EXPECT_EQ(g_deleted, deleted + 1);
    EXPECT_EQ(kv::ModuleLockCount(), locks);
}

TEST(ComLayerTest, ClassFactoryTableAggregationAndLocks) {
    const LONG locks = kv::ModuleLockCount();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(kv::GetClassObject(g_factories, CLSID_Unknown, __uuidof(IClassFactory), &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(kv::GetClassObject(g_factories, CLSID_Probe, __uuidof(IClassFactory), factory.put_void()), S_OK);
    EXPECT_EQ(kv::ModuleLockCount(), locks + 1);  // a factory held outside counts
    EXPECT_EQ(factory->AddRef(), 2u);             // references held outside
    EXPECT_EQ(factory->Release(), 1u);

    kv::ComPtr<IUnknown> outer;
    // A second probe serves merely as a non-null outer. The refusal comes before the create
    // function is called, so no further object is made.
    ASSERT_EQ(kv::CreateComObject<CProbe>(__uuidof(IUnknown), outer.put_void()), S_OK);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.get(), __uuidof(IUnknown), &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    outer.reset();

    kv::ComPtr<IPersistStream> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(IPersistStream), object.put_void()), S_OK);
    EXPECT_EQ(kv::CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    object.reset();
    // Factory and object have given back their locks; the one left comes from LockServer(TRUE).
    EXPECT_EQ(kv::ModuleLockCount(), locks + 1);
    // An empty pointer has nothing to query, so As answers E_POINTER without a call.
    EXPECT_EQ(kv::ComPtr<IClassFactory>().As(object), E_POINTER);
    kv::ComPtr<IClassFactory> second;
    ASSERT_EQ(kv::GetClassObject(g_factories, CLSID_Probe, __uuidof(IClassFactory), second.put_void()), S_OK);
    // The server lock belongs to the module and not to a factory reference, so a newly fetched
    // pointer can undo it. The count goes from locks + 2 to locks + 1 here, and the reset below
    // brings it back to locks.
    EXPECT_EQ(second->LockServer(FALSE), S_OK);
    second.reset();
    EXPECT_EQ(kv::ModuleLockCount(), locks);
}

// Aggregatable, and busy with its own references while it is torn down.
int g_finalReleases = 0;
class CInner final : public kv::ComObject<CInner, IOleWindow> {
public:
    explicit CInner(IUnknown* outer) : ComObject(outer) {}
    ~CInner() override { ++g_deleted; }
    // The static switch lets a test make creation fail after the constructor has succeeded.
    HRESULT FinalConstruct() override { return failConstruct ? E_FAIL : S_OK; }
    void FinalRelease() override {
        ++g_finalReleases;
        // By now InternalRelease has set the count to LONG_MAX / 2 = 1073741823. The copy raises
        // it to 1073741824 and its destructor returns it to 1073741823, never to 0, so
        // FinalRelease is not entered a second time.
        kv::ComPtr<IOleWindow> self = kv::ComPtr<IOleWindow>::Copy(this);  // AddRef, then Release at 0 again
    }
    STDMETHODIMP GetWindow(HWND*) override { return E_NOTIMPL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    static bool failConstruct;
};
bool CInner::failConstruct = false;

TEST(ComLayerTest, FinalReleaseRunsOnceAndATeardownReferenceCannotDeleteAgain) {
    const int deleted = g_deleted;
    const int finals = g_finalReleases;
    kv::ComPtr<IOleWindow> window;
    // With a null outer the class behaves as a standalone object and may be asked for any of its
    // interfaces.
    ASSERT_EQ(kv::CreateAggregatableComObject<CInner>(nullptr, __uuidof(IOleWindow), window.put_void()), S_OK);
    window.reset();
    EXPECT_EQ(g_finalReleases, finals + 1);
    EXPECT_EQ(g_deleted, deleted + 1);

    CInner::failConstruct = true;
    void* out = reinterpret_cast<void*>(1);
    // When FinalConstruct fails, the query is skipped and dropping the creator's reference deletes
    // the object. That is the second deletion counted below.
    EXPECT_EQ(kv::CreateAggregatableComObject<CInner>(nullptr, __uuidof(IOleWindow), &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    CInner::failConstruct = false;
    EXPECT_EQ(g_deleted, deleted + 2);
}

TEST(ComLayerTest, AnAggregatedObjectDelegatesToItsOuterAndKeepsItsInnerIdentity) {
    const LONG locks = kv::ModuleLockCount();
    const int deleted = g_deleted;
    kvtest::OuterObject outer;
    void* out = reinterpret_cast<void*>(1);
    // With an outer object, anything but IUnknown is refused before the object is constructed, so
    // neither g_deleted nor the lock count moves.
    EXPECT_EQ(kv::CreateAggregatableComObject<CInner>(&outer, __uuidof(IOleWindow), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(kv::CreateAggregatableComObject<CInner>(&outer, __uuidof(IUnknown), outer.inner.put_void()), S_OK);
    // The IUnknown query counted on the inner object, so creation added nothing to the outer
    // count.
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_EQ(kv::ModuleLockCount(), locks + 1);

    kv::ComPtr<IOleWindow> window;
    ASSERT_EQ(outer.inner.As(window), S_OK);
    EXPECT_EQ(outer.refs, 2u);  // counted on the outer object
    kv::ComPtr<IUnknown> identity;
    // A query through a listed interface goes to the outer object, which answers with its own
    // identity; the inner one is not reachable this way.
    ASSERT_EQ(window.As(identity), S_OK);
    EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
    identity.reset();
    kv::ComPtr<IUnknown> inner;
    // Asking the inner IUnknown for IUnknown returns that same inner pointer and counts on the
    // inner object.
    ASSERT_EQ(outer.inner.As(inner), S_OK);
    EXPECT_EQ(inner.get(), outer.inner.get());
    EXPECT_EQ(inner->AddRef(), 3u);  // the inner count: the outer's, this one, and the AddRef
    EXPECT_EQ(inner->Release(), 2u);
    inner.reset();
    // Must go before outer.inner: window does not keep the inner object alive, and its Release
    // still runs through that object to reach the outer one.
    window.reset();
    EXPECT_EQ(outer.refs, 1u);
    // Drops the last inner reference by hand, since outer itself lives until the end of the test
    // and the deletion is checked before that.
    outer.inner.reset();
    EXPECT_EQ(g_deleted, deleted + 1);
    EXPECT_EQ(kv::ModuleLockCount(), locks);
}

TEST(ComLayerTest, RegistrationRowsRoundTrip) {
    kv::RegistryContext context{kv::GuidText(CLSID_Probe), L"C:\\probe\\server.dll", 0};
    EXPECT_EQ(context.Clsid, L"{6A3C51E2-0B7D-4C39-9A57-1E0F7A6C2B11}");
    // Covers each row type, with tokens in keys, in a text and in a value name. Two rows share the
    // class key, so opening an existing key again must keep what it holds.
    const kv::RegistryRow rows[] = {
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\CLSID\\{CLSID}", nullptr, REG_SZ, L"Probe", 0},
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\CLSID\\{CLSID}\\InprocServer32", nullptr, REG_SZ, L"{MODULE}", 0},
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\CLSID\\{CLSID}", L"Flags", REG_DWORD, nullptr, 0xE0000001},
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\Empty", nullptr, REG_NONE, nullptr, 0},
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\Approved", L"{CLSID}", REG_SZ, L"Probe", 0},
    };
    ASSERT_EQ(kv::WriteRegistryRows(rows, context), S_OK);

    wchar_t text[MAX_PATH] = {};
    DWORD size = sizeof text;
    // Reads with the id spelled out, which shows that {CLSID} was expanded in the key and {MODULE}
    // in the data.
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                           L"Software\\kvCommonTest\\CLSID\\{6A3C51E2-0B7D-4C39-9A57-1E0F7A6C2B11}\\InprocServer32",
                           nullptr, RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"C:\\probe\\server.dll");
    DWORD number = 0;
    size = sizeof number;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\kvCommonTest\\CLSID\\{6A3C51E2-0B7D-4C39-9A57-1E0F7A6C2B11}",
                           L"Flags", RRF_RT_REG_DWORD, nullptr, &number, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 0xE0000001u);

    // RegGetValueW stores the returned byte count in size, so it is set afresh before each read;
    // it would still say 4 from the DWORD.
    size = sizeof text;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\kvCommonTest\\Approved",
                           L"{6A3C51E2-0B7D-4C39-9A57-1E0F7A6C2B11}", RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"Probe");
    // The second row names a key that was never created, so its open fails with not found and must
    // still count as done.
    const kv::RegistryValuePath values[] = {
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\Approved", L"{CLSID}"},
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\NeverThere", L"{CLSID}"},
    };
    EXPECT_EQ(kv::DeleteRegistryValues(values, context), S_OK);
    EXPECT_EQ(kv::DeleteRegistryValues(values, context), S_OK);  // value gone: still done
    size = sizeof text;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\kvCommonTest\\Approved",
                           L"{6A3C51E2-0B7D-4C39-9A57-1E0F7A6C2B11}", RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_FILE_NOT_FOUND);
    kv::UniqueRegKey approved;  // the key stays
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\kvCommonTest\\Approved", 0, KEY_READ, approved.put()),
              ERROR_SUCCESS);
    approved.reset();

    // The first row has a subkey, so it needs a recursive delete. The last removes what remains of
    // the test tree, including the Approved and Empty keys.
    const kv::RegistryKeyPath keys[] = {
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\CLSID\\{CLSID}"},
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest\\NeverThere"},
        {HKEY_CURRENT_USER, L"Software\\kvCommonTest"},
    };
    EXPECT_EQ(kv::DeleteRegistryKeys(keys, context), S_OK);
    // Now both kinds of absence occur: the first row no longer finds its parent key, while the
    // last finds Software but not the key below it.
    EXPECT_EQ(kv::DeleteRegistryKeys(keys, context), S_OK);  // nothing left: still done
    kv::UniqueRegKey gone;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\kvCommonTest", 0, KEY_READ, gone.put()),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
