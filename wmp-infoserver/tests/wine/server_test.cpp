// The in-process server: exports, class object, unloading, QueryInterface,
// aggregation, the IWMPPluginUI methods that do nothing, the object's
// window, and the registration with the prefix's regsvr32.
#include "wmp-infoserver/tests/wine/fixture.h"

#include "common/handle.h"
#include "testkit/com/outer_object.h"
#include "testkit/com/server_contract.h"

namespace wmpt {
namespace {

using ServerTest = WmpdeckTest;

using CanUnloadFn = HRESULT(WINAPI*)();
using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using RegisterFn = HRESULT(WINAPI*)();

// The root is HKEY_CLASSES_ROOT for this path and HKEY_LOCAL_MACHINE for the two below.
const wchar_t CLASS_KEY[] = L"CLSID\\{945467C9-54AC-4F98-B772-CCB69F6F1349}";
// Kept apart from the plug-in's own key because removal must leave this parent in place, and one
// test replaces it with a volatile key.
const wchar_t UIPLUGINS[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\UIPlugins";
// The same class id as above in lower case. Registry lookups ignore case, so either spelling finds
// the key.
const wchar_t PLUGIN_KEY[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\UIPlugins\\{945467c9-54ac-4f98-b772-ccb69f6f1349}";

// False means the key could not be opened for reading, whatever the reason. The handle closes on
// return.
bool KeyExists(HKEY root, const std::wstring& path) {
    kv::UniqueRegKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}
// A null name reads the key's default value. A missing value, or one that is not REG_SZ, gives
// "(none)", which stays distinct from a value that exists but is empty.
std::wstring TextValue(HKEY root, const std::wstring& path, const wchar_t* name) {
    wchar_t text[1024] = {};
    // The size is in bytes, not characters: 2048 for the 1024 wide characters.
    DWORD size = sizeof text;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return L"(none)";
    return text;
}
// A missing value and a stored 0 look the same here, so use it only where the expected number is
// not 0.
DWORD NumberValue(HKEY root, const std::wstring& path, const wchar_t* name) {
    DWORD number = 0, size = sizeof number;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &number, &size) != ERROR_SUCCESS) return 0;
    return number;
}
// Widens char by char without a code page, which is right for ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A top-level window that counts "WMPlayer_PluginAddRemove" posts.
class PluginListWatcher {
public:
    PluginListWatcher() {
        // A registered message has one number for the whole session, so a post from the regsvr32
        // process matches the one asked for here.
        message_ = RegisterWindowMessageA("WMPlayer_PluginAddRemove");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "WmpdeckTestPluginList";
        // The result is not looked at: the class outlives a watcher, so a second one in this
        // process finds the name taken and uses the existing class.
        RegisterClassA(&wc);
        // An invisible popup without a parent is top-level and so gets broadcasts; a message-only
        // window would not.
        wnd_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
        // Set only after creation, so Proc sees a null pointer for the messages sent while the
        // window is being made.
        SetWindowLongPtrA(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // DestroyWindow works only on the thread that created the window, so the watcher must die on
    // the thread that made it.
    ~PluginListWatcher() { DestroyWindow(wnd_); }
    // Waits until n posts have arrived (and a moment more for any extra one).
    int Count(int n) {
        // Gives up after 5 seconds, in which case the count returned is below n and the caller's
        // comparison fails.
        kvtest::PumpUntil([&] { return count_ >= n; }, 5000);
        kvtest::PumpFor(200);
        const int c = count_;
        // Starting again from 0 lets one watcher check several registrations in turn, each
        // expected to add exactly 1.
        count_ = 0;
        return c;
    }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<PluginListWatcher*>(GetWindowLongPtrA(w, GWLP_USERDATA));
        // Posts with other parameters are not counted, so the tests also fix both parameters at 0.
        if (self && msg == self->message_ && wp == 0 && lp == 0) ++self->count_;
        return DefWindowProcA(w, msg, wp, lp);
    }
    UINT message_;
    HWND wnd_;
    int count_ = 0;
};

TEST_F(ServerTest, ExportsAtTheirOrdinalsClassObjectAndUnloading) {
    // This reference keeps the DLL loaded throughout, so the function pointers taken below stay
    // valid even when it reports that it can unload.
    kv::UniqueModule dll(LoadLibraryA(DllPath().c_str()));
    ASSERT_TRUE(dll);
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
    for (int i = 0; i < 4; ++i) {
        FARPROC byName = GetProcAddress(dll.get(), names[i]);
        EXPECT_NE(nullptr, byName) << names[i];
        // Index 0 belongs to ordinal 1, so the order of the names above is part of the check:
        // DllUnregisterServer, at index 3, must be ordinal 4.
        EXPECT_EQ(byName, GetProcAddress(dll.get(), MAKEINTRESOURCEA(i + 1))) << names[i];
    }
    auto canUnload = kvtest::ExportOf<CanUnloadFn>(dll.get(), "DllCanUnloadNow");
    auto getClassObject = kvtest::ExportOf<GetClassObjectFn>(dll.get(), "DllGetClassObject");
    EXPECT_EQ(S_OK, canUnload());

    // Starts as a non-null value, so the null found afterwards must have been written by the
    // failing call.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(__uuidof(IWMPCore), __uuidof(IClassFactory), &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, getClassObject(CLSID_Wmpdeck, __uuidof(IClassFactory), nullptr));

    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject(CLSID_Wmpdeck, __uuidof(IClassFactory), factory.put_void()));
    EXPECT_EQ(S_FALSE, canUnload());  // a factory held outside
    kv::ComPtr<IWMPPluginUI> object;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(IWMPPluginUI), object.put_void()));
    // With the factory gone, the object alone has to keep the answer at S_FALSE.
    factory.reset();
    EXPECT_EQ(S_FALSE, canUnload());  // a live object
    object.reset();
    EXPECT_EQ(S_OK, canUnload());

    // CoCreateInstance loads the same module.
    ASSERT_EQ(S_OK, first.Create());
    // The count is seen through the export of the module loaded by path above, which is how the
    // test knows COM did not load a second copy.
    EXPECT_EQ(S_FALSE, canUnload());
    // Create gave the object no core, so it can be released without a SetCore(nullptr) first.
    first.ui.reset();
    EXPECT_EQ(S_OK, canUnload());
}

TEST_F(ServerTest, QueryInterfaceAnswersExactlyItsThreeInterfaces) {
    ASSERT_EQ(S_OK, first.Create());
    kv::ComPtr<IUnknown> unknown;
    kv::ComPtr<IWMPEvents> events;
    ASSERT_EQ(S_OK, first.ui.As(unknown));
    ASSERT_EQ(S_OK, first.ui.As(events));
    kv::ComPtr<IUnknown> fromEvents;
    ASSERT_EQ(S_OK, events.As(fromEvents));
    // COM identity: asking for IUnknown through any interface of one object must give the same
    // pointer.
    EXPECT_EQ(unknown.get(), fromEvents.get());
    // The cast is plain pointer conversion with no QueryInterface, so this pins which base class
    // supplies the identity.
    EXPECT_EQ(static_cast<IUnknown*>(events.get()), unknown.get());  // the identity is the event sink

    const IID refused[] = {__uuidof(IDispatch), __uuidof(IClassFactory), __uuidof(IConnectionPoint), __uuidof(IWMPCore),
                           __uuidof(IPersist)};
    for (const IID& iid : refused) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, unknown->QueryInterface(iid, &out));
        // A refusal must also null the caller's pointer, which was set to 1 just before.
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(E_POINTER, unknown->QueryInterface(__uuidof(IUnknown), nullptr));
}

TEST_F(ServerTest, AggregatedItDelegatesToTheOuterObjectAndKeepsItsOwnIdentity) {
    kvtest::OuterObject outer;
    void* out = reinterpret_cast<void*>(1);
    // An aggregated object may be created only through IUnknown; asking for another interface has
    // to fail and leave null.
    EXPECT_NE(S_OK, CoCreateInstance(CLSID_Wmpdeck, &outer, CLSCTX_INPROC_SERVER, __uuidof(IWMPPluginUI), &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Wmpdeck, &outer, CLSCTX_INPROC_SERVER, __uuidof(IUnknown),
                                     outer.inner.put_void()));
    // A counted reference back to the outer object would form a cycle, and neither of the two
    // could ever go away.
    EXPECT_EQ(1u, outer.refs);  // the inner object holds no reference on its outer

    kv::ComPtr<IWMPPluginUI> ui;
    ASSERT_EQ(S_OK, outer.inner.As(ui));
    // The interface came from the inner object, but its AddRef goes to the outer one: 1 becomes 2.
    EXPECT_EQ(2u, outer.refs);  // counted on the outer object
    kv::ComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, ui.As(identity));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.get());  // the outer identity
    identity.reset();
    kv::ComPtr<IUnknown> innerAgain;
    ASSERT_EQ(S_OK, outer.inner.As(innerAgain));
    // Asked directly, the inner IUnknown answers with itself. The outer object needs that pointer
    // to control the inner one's lifetime.
    EXPECT_EQ(outer.inner.get(), innerAgain.get());  // the inner identity stays its own
    innerAgain.reset();
    EXPECT_EQ(E_NOTIMPL, ui->Destroy());
    // Interface pointers are given back before the inner object goes, and the outer count returns
    // to 1.
    ui.reset();
    EXPECT_EQ(1u, outer.refs);
    // Each object has one window, so counting windows shows whether the object still lives.
    EXPECT_EQ(1u, ServerWindows().size());
    outer.inner.reset();  // the last inner reference: the object goes
    EXPECT_EQ(0u, ServerWindows().size());
}

TEST_F(ServerTest, PluginUiMethodsOtherThanSetCoreDoNothing) {
    ASSERT_EQ(S_OK, first.Create());
    HWND window = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(E_NOTIMPL, first.ui->Create(GetDesktopWindow(), &window));
    // The made-up handle has to survive: a method that is not implemented leaves the output alone.
    EXPECT_EQ(reinterpret_cast<HWND>(0x1234), window);
    EXPECT_EQ(E_NOTIMPL, first.ui->Destroy());
    EXPECT_EQ(E_NOTIMPL, first.ui->DisplayPropertyPage(nullptr));
    // The null pointer is checked first; with a valid one the answer is E_NOTIMPL.
    EXPECT_EQ(E_POINTER, first.ui->GetProperty(L"Name", nullptr));
    VARIANT v;
    v.vt = VT_I4;
    // Type and value are filled in so that a write to either would show. An integer variant owns
    // nothing, so it needs no clearing.
    v.lVal = 77;
    EXPECT_EQ(E_NOTIMPL, first.ui->GetProperty(L"Name", &v));
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(77, v.lVal);
    EXPECT_EQ(E_NOTIMPL, first.ui->SetProperty(L"Name", &v));
    MSG m = {};
    EXPECT_EQ(E_NOTIMPL, first.ui->TranslateAccelerator(&m));
}

TEST_F(ServerTest, EachObjectOwnsAHiddenToolWindowThatOutlivesWmClose) {
    ASSERT_EQ(S_OK, first.Create());
    std::vector<HWND> windows = ServerWindows();
    // The object has no core yet, so the window comes with the object and not with SetCore.
    ASSERT_EQ(1u, windows.size());
    HWND w = windows[0];
    EXPECT_FALSE(IsWindowVisible(w));
    // Desktop as parent and no owner together make it an independent top-level window.
    EXPECT_EQ(GetDesktopWindow(), GetAncestor(w, GA_PARENT));
    EXPECT_EQ(nullptr, GetWindow(w, GW_OWNER));
    EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & WS_POPUP);
    // Begins as "x" so that the empty string is known to come from the call.
    char title[16] = "x";
    GetWindowTextA(w, title, sizeof title);
    EXPECT_STREQ("", title);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(0, r.right - r.left);
    EXPECT_EQ(0, SendMessageA(w, WM_CLOSE, 0, 0));
    // The default handling of WM_CLOSE would destroy the window, so the plug-in's procedure must
    // answer it itself.
    EXPECT_TRUE(IsWindow(w));

    ASSERT_EQ(S_OK, second.Create());
    EXPECT_EQ(2u, ServerWindows().size());
    HINSTANCE dll = GetModuleHandleA("wmpdeck.dll");
    WNDCLASSA wc;
    // Releasing the first object takes only its own window; the class has to stay while the second
    // still uses it.
    first.ui.reset();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(GetClassInfoA(dll, "WMP9_LCD_SERVER", &wc));  // still used by the second window
    second.ui.reset();
    EXPECT_EQ(0u, ServerWindows().size());
    // With the last window gone the class is unregistered too.
    EXPECT_FALSE(GetClassInfoA(dll, "WMP9_LCD_SERVER", &wc));
}

TEST_F(ServerTest, RegistrationEndStateRegisteringTwiceAndRemoval) {
    // Created before regsvr32 runs, since a broadcast reaches only windows that already exist.
    PluginListWatcher watcher;
    ASSERT_EQ(0u, RunRegsvr32(false));
    EXPECT_EQ(1, watcher.Count(1));
    const std::wstring inproc = std::wstring(CLASS_KEY) + L"\\InprocServer32";
    EXPECT_EQ(L"Wmpdeck Class", TextValue(HKEY_CLASSES_ROOT, CLASS_KEY, nullptr));
    // Compared as text, so the DLL must register the same spelling of its path that DllPath gives.
    EXPECT_EQ(Wide(DllPath()), TextValue(HKEY_CLASSES_ROOT, inproc, nullptr));
    EXPECT_EQ(L"Apartment", TextValue(HKEY_CLASSES_ROOT, inproc, L"ThreadingModel"));
    EXPECT_EQ(L"res://wmpdeck.dll/RT_STRING/#102", TextValue(HKEY_LOCAL_MACHINE, PLUGIN_KEY, L"FriendlyName"));
    EXPECT_EQ(L"res://wmpdeck.dll/RT_STRING/#103", TextValue(HKEY_LOCAL_MACHINE, PLUGIN_KEY, L"Description"));
    EXPECT_EQ(0xE0000001u, NumberValue(HKEY_LOCAL_MACHINE, PLUGIN_KEY, L"Capabilities"));

    // Registering again replaces both class keys whole.
    for (const auto& k : {std::make_pair(HKEY_CLASSES_ROOT, std::wstring(CLASS_KEY)),
                          std::make_pair(HKEY_LOCAL_MACHINE, std::wstring(PLUGIN_KEY))}) {
        kv::UniqueRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(k.first, (k.second + L"\\Stale").c_str(), 0, nullptr, 0, KEY_WRITE,
                                                 nullptr, key.put(), nullptr));
        // Plants a stray value beside the stray subkey. The 4 bytes are one wide character and its
        // terminator, 2 bytes each.
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(k.first, k.second.c_str(), L"Stale", REG_SZ, L"x", 4));
    }
    ASSERT_EQ(0u, RunRegsvr32(false));
    EXPECT_EQ(1, watcher.Count(1));
    for (const auto& k : {std::make_pair(HKEY_CLASSES_ROOT, std::wstring(CLASS_KEY)),
                          std::make_pair(HKEY_LOCAL_MACHINE, std::wstring(PLUGIN_KEY))}) {
        // An overwrite in place would keep both strays; they vanish only if the key is deleted and
        // built anew.
        EXPECT_FALSE(KeyExists(k.first, k.second + L"\\Stale"));
        EXPECT_EQ(L"(none)", TextValue(k.first, k.second, L"Stale"));
    }
    EXPECT_EQ(L"Apartment", TextValue(HKEY_CLASSES_ROOT, inproc, L"ThreadingModel"));

    // Removal takes exactly the two class keys; unregistering again still succeeds.
    for (int round = 0; round < 2; ++round) {
        // In the second round the keys are already gone, and the exit code and the single
        // broadcast must be the same.
        ASSERT_EQ(0u, RunRegsvr32(true)) << round;
        EXPECT_EQ(1, watcher.Count(1));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, CLASS_KEY));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, PLUGIN_KEY));
        // The parent keys are shared with other classes and plug-ins, so removal must not take
        // them.
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, UIPLUGINS));
    }
    void* out = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_Wmpdeck, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), &out));
    // Puts the registration back, and the creation that follows shows it works after a removal.
    ASSERT_EQ(0u, RunRegsvr32(false));
    EXPECT_EQ(1, watcher.Count(1));
    ASSERT_EQ(S_OK, first.Create());
}

TEST_F(ServerTest, AFailedRegistrationIsReportedAndStillBroadcast) {
    kv::UniqueModule dll(LoadLibraryA(DllPath().c_str()));
    ASSERT_TRUE(dll);
    // Called in this process to get the HRESULT itself, where regsvr32 would give only an exit
    // code.
    auto doRegister = kvtest::ExportOf<RegisterFn>(dll.get(), "DllRegisterServer");
    PluginListWatcher watcher;
    // A volatile UIPlugins key takes no lasting subkey.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, UIPLUGINS));
    {
        // The scope closes the handle before the registration runs; the key itself stays, as a
        // volatile key lasts until its registry hive is unloaded.
        kv::UniqueRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, UIPLUGINS, 0, nullptr, REG_OPTION_VOLATILE,
                                                 KEY_WRITE, nullptr, key.put(), nullptr));
    }
    // Windows refuses a non-volatile subkey below a volatile key, which makes this one step fail
    // on demand.
    const HRESULT hr = doRegister();
    EXPECT_TRUE(FAILED(hr)) << Hex(static_cast<uint32_t>(hr));
    EXPECT_EQ(1, watcher.Count(1));

    // The volatile parent has to go first, or the second attempt would fail for the same reason.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, UIPLUGINS));
    ASSERT_EQ(S_OK, doRegister());
    EXPECT_EQ(1, watcher.Count(1));
    // Shows that the failed attempt left nothing in the way, and that tests running later find the
    // plug-in registered.
    EXPECT_EQ(0xE0000001u, NumberValue(HKEY_LOCAL_MACHINE, PLUGIN_KEY, L"Capabilities"));
}

}  // namespace
}  // namespace wmpt

namespace wmpt {
namespace {

using kvtest::ComServerContract;
// The macro builds names from the suite's identifier, so it needs the unqualified name that the
// using declaration supplies. The two keys listed are the ones registration creates; the
// upper-case id in the second still matches PLUGIN_KEY because registry lookups ignore case.
INSTANTIATE_TEST_SUITE_P(Server, ComServerContract,
                         ::testing::Values(kvtest::ComServerCase{
                             "wmpdeck",
                             DllPath(),
                             CLSID_Wmpdeck,
                             __uuidof(IWMPPluginUI),
                             0,
                             {{HKEY_CLASSES_ROOT, L"CLSID\\{945467C9-54AC-4F98-B772-CCB69F6F1349}"},
                              {HKEY_LOCAL_MACHINE,
                               L"SOFTWARE\\Microsoft\\MediaPlayer\\UIPlugins\\{945467C9-54AC-4F98-B772-CCB69F6F1349}"}},
                             true}),
                         kvtest::ComServerCaseName);

}  // namespace
}  // namespace wmpt
