/*
 * Runs one set of COM rules against each in-process server DLL described by a ComServerCase. SetUp
 * loads the DLL and looks up its four standard exports; the tests then call these directly,
 * without going through COM activation. DllCanUnloadNow doubles as the leak check: it must say
 * S_OK before a test, S_FALSE while something is held, and S_OK again once all is released, which
 * TearDown confirms before the DLL is freed. The registration test writes to the registry and ends
 * with the server unregistered.
 */
#include "testkit/com/server_contract.h"

#include <objbase.h>
#include <objidl.h>

#include <cwctype>

#include "common/com/com_ptr.h"
#include "common/handle.h"
#include "testkit/testutil.h"

namespace kvtest {
namespace {

// {0F2A6D90-5C43-4E8B-9D21-7A3B5E6C8F01}: served by nobody.
const CLSID CLSID_Nobody = {0x0f2a6d90, 0x5c43, 0x4e8b, {0x9d, 0x21, 0x7a, 0x3b, 0x5e, 0x6c, 0x8f, 0x01}};

// An interface no server of the project answers.
const IID& OtherInterface() { return __uuidof(IStorage); }

// A would-be outer object for aggregation.
class Outer final : public IUnknown {
public:
    // Answers IUnknown only, and without counting, since the object lives on a test's stack and no
    // reference decides its lifetime.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = riid == __uuidof(IUnknown) ? this : nullptr;
        return *ppv != nullptr ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // The fixed, non-zero answer matters to the aggregation test: an inner object that wrongly
    // passed its own Release on to the outer one would return 1 where 0 is expected.
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// Put into an out parameter before a call that must fail, so that a callee which leaves it
// untouched can be told from one that sets it to null. It is compared, not dereferenced.
void* const NOT_SET = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A5A5A));

// view is added to the access rights to choose the registry view that is searched. Any failure to
// open counts as absent, a denied access included.
bool KeyExists(const RegistryKeyCheck& key, REGSAM view) {
    kv::UniqueRegKey opened;
    return RegOpenKeyExW(key.Root, key.Key, 0, KEY_READ | view, opened.put()) == ERROR_SUCCESS;
}

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// Widens char by char without a code page, so it is right for ASCII paths only.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The default value of a key, or empty.
std::wstring DefaultText(HKEY root, const std::wstring& key, REGSAM view) {
    kv::UniqueRegKey opened;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, opened.put()) != ERROR_SUCCESS) return {};
    wchar_t text[MAX_PATH * 4] = {};
    // One character less than the buffer is offered, because a REG_SZ may be stored without its
    // terminator; the zeroed last element then ends the text. With MAX_PATH at 260, the buffer has
    // 1040 characters and 1039 can be filled. A longer value makes the query fail and gives an
    // empty result.
    DWORD type = 0, size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(opened.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return text;
}

std::wstring ClsidText(REFCLSID clsid) {
    // The braced text form has 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

}  // namespace

// Becomes part of the test's name, so Name has to be unique among the cases and made of characters
// that googletest accepts there.
std::string ComServerCaseName(const ::testing::TestParamInfo<ComServerCase>& info) { return info.param.Name; }

// Found by googletest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const ComServerCase& server, std::ostream* os) { *os << server.Name; }

void ComServerContract::SetUp() {
    module_.reset(LoadLibraryA(GetParam().DllPath.c_str()));
    ASSERT_TRUE(module_) << GetParam().DllPath << " error " << GetLastError();
    canUnloadNow_ = ExportOf<decltype(canUnloadNow_)>(module_.get(), "DllCanUnloadNow");
    getClassObject_ = ExportOf<decltype(getClassObject_)>(module_.get(), "DllGetClassObject");
    registerServer_ = ExportOf<decltype(registerServer_)>(module_.get(), "DllRegisterServer");
    unregisterServer_ = ExportOf<decltype(unregisterServer_)>(module_.get(), "DllUnregisterServer");
    // A fatal failure here keeps the test body from running, so the tests call these pointers
    // without checking them.
    ASSERT_TRUE(canUnloadNow_ && getClassObject_ && registerServer_ && unregisterServer_);
    ASSERT_EQ(canUnloadNow_(), S_OK) << "a fresh server holds nothing";
}

void ComServerContract::TearDown() {
    // googletest runs TearDown even after SetUp failed, and then there may be no module to ask.
    if (module_) {
        // Asked while the DLL is still loaded. Any interface pointer a test kept would point into
        // unmapped code after the reset.
        EXPECT_EQ(canUnloadNow_(), S_OK) << "everything taken was given back";
        module_.reset();
    }
}

TEST_P(ComServerContract, UnknownClassIsNotAvailable) {
    void* out = NOT_SET;
    EXPECT_EQ(getClassObject_(CLSID_Nobody, __uuidof(IClassFactory), &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // The class is a known one here, so the null out pointer alone must cause the refusal.
    EXPECT_EQ(getClassObject_(GetParam().Clsid, __uuidof(IClassFactory), nullptr), E_POINTER);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_P(ComServerContract, ClassFactoryInterfacesAndReferenceCounts) {
    void* out = NOT_SET;
    EXPECT_EQ(getClassObject_(GetParam().Clsid, OtherInterface(), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // A factory made for the refused request must have been destroyed again, or the server would
    // still count it.
    EXPECT_EQ(canUnloadNow_(), S_OK);

    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(GetParam().Clsid, __uuidof(IClassFactory), factory.put_void()), S_OK);
    ASSERT_TRUE(factory);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    kv::ComPtr<IUnknown> unknown;
    ASSERT_EQ(getClassObject_(GetParam().Clsid, __uuidof(IUnknown), unknown.put_void()), S_OK);
    kv::ComPtr<IUnknown> identity;
    ASSERT_EQ(factory.As(identity), S_OK);
    // Two separate requests must lead to the same IUnknown, which by COM's identity rule means one
    // and the same class object.
    EXPECT_EQ(identity.get(), unknown.get());
    // Both extra references go first, so that factory holds the only one and the counts below are
    // exactly 2, 1 and 0.
    identity.reset();
    unknown.reset();

    out = NOT_SET;
    EXPECT_EQ(factory->QueryInterface(OtherInterface(), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->QueryInterface(__uuidof(IClassFactory), nullptr), E_POINTER);

    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    // detach gives up ownership, so the last Release is made here, where its result can be
    // checked, and not a second time by the ComPtr.
    EXPECT_EQ(factory.detach()->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_P(ComServerContract, AggregationFollowsTheClass) {
    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(GetParam().Clsid, __uuidof(IClassFactory), factory.put_void()), S_OK);
    Outer outer;
    // Both requests pass an outer object. A class without aggregation refuses both; one with it
    // grants IUnknown and refuses its own interface.
    for (const IID* riid : {&__uuidof(IUnknown), &GetParam().Interface}) {
        void* out = NOT_SET;
        const HRESULT hr = factory->CreateInstance(&outer, *riid, &out);
        if (!GetParam().Aggregatable) {
            EXPECT_EQ(hr, CLASS_E_NOAGGREGATION);
            EXPECT_EQ(out, nullptr);
        } else if (*riid != __uuidof(IUnknown)) {
            EXPECT_EQ(hr, E_NOINTERFACE) << "an aggregated object hands out its inner IUnknown only";
            EXPECT_EQ(out, nullptr);
        } else {
            ASSERT_EQ(hr, S_OK);
            IUnknown* inner = static_cast<IUnknown*>(out);
            ASSERT_NE(inner, nullptr);
            // The creator must get the object's own IUnknown, not the outer one, or it could not
            // control the inner object's lifetime.
            EXPECT_NE(inner, static_cast<IUnknown*>(&outer));
            EXPECT_EQ(inner->Release(), 0u) << "the creator's reference is the only one";
        }
    }
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_OK) << "no object was left behind";
}

TEST_P(ComServerContract, ObjectQueryInterfaceRulesAndReferenceCounts) {
    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(GetParam().Clsid, __uuidof(IClassFactory), factory.put_void()), S_OK);
    void* out = NOT_SET;
    EXPECT_EQ(factory->CreateInstance(nullptr, OtherInterface(), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // An object created before the null pointer was noticed would leak and show up in the last
    // unload check of this test.
    EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IUnknown), nullptr), E_POINTER);

    // Raw pointers from here on, because each Release result is checked; a ComPtr would release
    // out of sight.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(IUnknown), reinterpret_cast<void**>(&unknown)), S_OK);
    // With the factory gone, the S_FALSE below can come from the object alone.
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "a live object holds the server";

    IUnknown* object = nullptr;
    ASSERT_EQ(unknown->QueryInterface(GetParam().Interface, reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_NE(object, nullptr);
    IUnknown* again = nullptr;
    ASSERT_EQ(object->QueryInterface(GetParam().Interface, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, object);  // the same interface from itself
    IUnknown* identity = nullptr;
    ASSERT_EQ(object->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, unknown);  // one identity from every interface

    out = NOT_SET;
    EXPECT_EQ(object->QueryInterface(OtherInterface(), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);

    // Four references: unknown, object, again, identity; one count for all of them.
    EXPECT_EQ(object->AddRef(), 5u);
    EXPECT_EQ(object->Release(), 4u);
    EXPECT_EQ(identity->Release(), 3u);
    EXPECT_EQ(again->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    // The first pointer is released last, which shows that it kept the object alive after the
    // others were gone.
    EXPECT_EQ(unknown->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_P(ComServerContract, CanUnloadNowWhileAFactoryALockOrAnObjectIsHeld) {
    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject_(GetParam().Clsid, __uuidof(IClassFactory), factory.put_void()), S_OK);
    kv::ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, GetParam().Interface, object.put_void()), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // Locked twice to show that locks are counted and not just switched on.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    object.reset();
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "two locks are held";

    // The factory that took the locks is gone, so the unlocking goes through a newly requested
    // one: locks belong to the server, not to a factory pointer.
    ASSERT_EQ(getClassObject_(GetParam().Clsid, __uuidof(IClassFactory), factory.put_void()), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the factory is held";
    factory.reset();
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_P(ComServerContract, RegisterAndUnregisterRoundTrip) {
    const ComServerCase& server = GetParam();
    // Also removes what an earlier registration may have left, so that the absence check below
    // starts from a known state.
    ASSERT_EQ(unregisterServer_(), S_OK) << "removal of what is not there";
    const std::wstring clsidKey = L"CLSID\\" + ClsidText(server.Clsid);
    const std::wstring serverKey = clsidKey + L"\\InprocServer32";
    EXPECT_FALSE(KeyExists({HKEY_CLASSES_ROOT, clsidKey.c_str()}, server.View));

    // The second round registers over existing keys, which must succeed just like the first time.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(registerServer_(), S_OK) << "round " << round;
        for (const RegistryKeyCheck& key : server.Keys)
            EXPECT_TRUE(KeyExists(key, server.View)) << "missing " << std::string(key.Key, key.Key + wcslen(key.Key));
        const std::wstring path = DefaultText(HKEY_CLASSES_ROOT, serverKey, server.View);
        std::wstring file = Widen(server.DllPath);
        // Keeps the part after the last separator: "bin/a.dll" becomes "a.dll". Without a
        // separator, npos + 1 wraps to 0 and the whole string stays. Comparing the file name in
        // lower case leaves directory and letter case open.
        file = file.substr(file.find_last_of(L"\\/") + 1);
        EXPECT_NE(Lower(path).find(Lower(file)), std::wstring::npos) << "the server's own file is registered";
    }

    EXPECT_EQ(unregisterServer_(), S_OK);
    // One unregistration must undo both rounds, so registering twice may not leave anything extra
    // behind.
    EXPECT_FALSE(KeyExists({HKEY_CLASSES_ROOT, clsidKey.c_str()}, server.View));
    for (const RegistryKeyCheck& key : server.Keys)
        EXPECT_FALSE(KeyExists(key, server.View)) << "left " << std::string(key.Key, key.Key + wcslen(key.Key));
    EXPECT_EQ(unregisterServer_(), S_OK) << "removal twice";
}

}  // namespace kvtest
