// kvtest::HostStandIn: loads a provider DLL by path and drives it the way the
// host does, in-process. kvhost.exe (kvhost.cpp) is a thin program over it.
//
//   kvtest::HostStandIn host;
//   ASSERT_TRUE(host.Load(path)) << host.Error();   // LoadLibrary; export by name == by ordinal 1
//   ASSERT_TRUE(host.Start(cookie)) << host.Error(); // PPC_ATTACH, PPC_REGISTER, PPC_ITEMINFO 0..n-1,
//                                                    // PPC_SUBSCRIBE for every item
//   host.Update(0);                 // PPC_UPDATE with that argument, its result
//   host.PumpUntil(pred, ms);       // dispatch this thread's messages (the thread that attached)
//   host.Text(id) / Int(id) / Bitmap(id) / ValueText(item)   // values through the subscribed addresses
//   host.Detach();                  // PPC_DETACH; the destructor detaches and unloads if still needed
//
// The steps of Start one by one: Attach, Register, ListItems, SubscribeAll.
// Send(command, argument, pointer) calls ProviderPluginProc as it is.
// Resources as the host reads them: ModuleTypeGuid, String(id, language),
// ResourceLanguages, ExportNames. Registration() holds what the register
// callback copied (how often it ran, the cookie, the record, the name).
// ReentryWindow() is a window of the host that calls PPC_DETACH whenever it
// is sent REENTER_DETACH: a peer that sends it while the provider waits in a
// send makes the host detach inside the provider's own call.
// Every failure leaves a line in Error(); outside data (counts, names,
// resource sizes) is checked before it is used.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/guard.h"
#include "common/handle.h"
#include "common/window.h"
#include "protocol/provider.h"
#include "testkit/testutil.h"

namespace kvtest {

typedef int32_t(__stdcall* ProviderProc)(int32_t command, int32_t argument, void* pointer);

// Calls proc and tells how many bytes of its 12 bytes of arguments it left on
// the stack: 0 for stdcall, 12 for a cdecl function.
inline int32_t CallCountingStack(ProviderProc proc, int32_t command, int32_t argument, void* pointer,
                                 int32_t* bytesLeft) {
    int32_t result, left;
    __asm__ volatile(
        "movl %%esp, %%edi\n\t"
        "pushl %4\n\t"
        "pushl %3\n\t"
        "pushl %2\n\t"
        "call *%5\n\t"
        "movl %%edi, %%ecx\n\t"
        "subl %%esp, %%ecx\n\t"
        "movl %%edi, %%esp\n\t"
        : "=a"(result), "=c"(left)
        : "r"(command), "r"(argument), "r"(pointer), "r"(proc)
        : "edx", "edi", "memory", "cc");
    *bytesLeft = left;
    return result;
}

// "{A8C7FC28-EAF1-0003-41B6-D39B1879C0B8}"
inline std::string GuidText(const kv::KvGuid& g) {
    char t[40];
    std::snprintf(t, sizeof t, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return t;
}

// A value text made printable on one line: \\, \n, \r, \t and \xNN for other
// control bytes; bytes of 128 and up stay as they are (code page 1252).
inline std::string Escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 32 || c == 127) {
            char t[8];
            std::snprintf(t, sizeof t, "\\x%02X", c);
            out += t;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

struct HostItem {
    int32_t Index = 0;
    int32_t Id = 0;
    int32_t Type = 0;
    std::string Name;
    std::string Description;
    void* Value = nullptr;  // from PPC_SUBSCRIBE; null before SubscribeAll
};

struct HostRegistration {
    int Calls = 0;            // callbacks during the last Register
    int StrayCalls = 0;       // callbacks outside any Register
    DWORD Thread = 0;         // thread the callback ran on
    int32_t Cookie = 0;       // as the callback received it
    kv::ProviderInfo Info{};  // the record as passed (Name points into the provider)
    std::string Name;         // the provider's name, copied
};

class HostStandIn {
public:
    static constexpr int32_t DEFAULT_COOKIE = 0x4B560001;
    static constexpr int32_t MAX_ITEMS = 1000;     // more than any provider offers
    static constexpr std::size_t MAX_TEXT = 4096;  // longest text read through an address

    HostStandIn() = default;
    HostStandIn(const HostStandIn&) = delete;
    HostStandIn& operator=(const HostStandIn&) = delete;
    ~HostStandIn() { Unload(); }

    // Loads the DLL and finds ProviderPluginProc by name and as ordinal 1.
    bool Load(const std::string& path) {
        Unload();
        module_.reset(LoadLibraryA(path.c_str()));
        if (!module_) return Fail("LoadLibrary failed: " + path + " error " + std::to_string(GetLastError()));
        proc_ = reinterpret_cast<ProviderProc>(
            reinterpret_cast<void*>(GetProcAddress(module_.get(), "ProviderPluginProc")));
        FARPROC byOrdinal = GetProcAddress(module_.get(), MAKEINTRESOURCEA(1));
        if (proc_ == nullptr) return Fail("no export ProviderPluginProc");
        if (reinterpret_cast<void*>(byOrdinal) != reinterpret_cast<void*>(proc_))
            return Fail("ordinal 1 is not ProviderPluginProc");
        return true;
    }
    void Unload() {
        if (attached_) Detach();
        proc_ = nullptr;
        module_.reset();
        items_.clear();
    }

    HMODULE Module() const { return module_.get(); }
    ProviderProc Proc() const { return proc_; }
    const std::string& Error() const { return error_; }

    int32_t Send(int32_t command, int32_t argument = 0, void* pointer = nullptr) {
        return proc_ != nullptr ? proc_(command, argument, pointer) : 0;
    }

    // The host's order: attach, register, list and subscribe.
    bool Start(int32_t cookie = DEFAULT_COOKIE) {
        return Attach(cookie) && Register() && ListItems() && SubscribeAll();
    }

    bool Attach(int32_t cookie = DEFAULT_COOKIE) {
        if (proc_ == nullptr) return Fail("not loaded");
        const int32_t r = Send(kv::PPC_ATTACH, cookie);
        attached_ = true;
        attachThread_ = GetCurrentThreadId();
        return r == 0 || Fail("PPC_ATTACH answered " + std::to_string(r));
    }

    bool Register() {
        if (proc_ == nullptr) return Fail("not loaded");
        reg_.Calls = 0;
        registering_ = this;
        const int32_t r = Send(kv::PPC_REGISTER, 0, reinterpret_cast<void*>(&RegisterCallback));
        registering_ = nullptr;
        if (r != 0) return Fail("PPC_REGISTER answered " + std::to_string(r));
        if (reg_.Calls != 1) return Fail("register callback ran " + std::to_string(reg_.Calls) + " times");
        if (reg_.Info.ItemCount < 0 || reg_.Info.ItemCount > MAX_ITEMS)
            return Fail("item count " + std::to_string(reg_.Info.ItemCount));
        return true;
    }
    const HostRegistration& Registration() const { return reg_; }

    // PPC_ITEMINFO for every index the registration announced. The host-owned
    // bytes of the record are filled with a pattern and must come back as they were.
    bool ListItems() {
        items_.clear();
        for (int32_t i = 0; i < reg_.Info.ItemCount; ++i) {
            kv::ProviderItemInfo p = Blank(i);
            const kv::ProviderItemInfo before = p;
            const int32_t r = Send(kv::PPC_ITEMINFO, 0, &p);
            if (r != 1) return Fail("PPC_ITEMINFO " + std::to_string(i) + " answered " + std::to_string(r));
            if (!HostBytesKept(before, p)) return Fail("PPC_ITEMINFO " + std::to_string(i) + " wrote host bytes");
            HostItem item;
            item.Index = i;
            item.Id = p.ItemId;
            item.Type = p.ItemType;
            item.Name = CopyText(p.Name, 1024);
            item.Description = CopyText(p.Description, 1024);
            items_.push_back(item);
        }
        return true;
    }

    bool SubscribeAll() {
        for (HostItem& item : items_) {
            item.Value = Subscribe(item.Id);
            if (item.Value == nullptr) return Fail("PPC_SUBSCRIBE " + std::to_string(item.Id) + " answered 0");
        }
        return true;
    }

    // PPC_SUBSCRIBE and PPC_UNSUBSCRIBE for one id, with a fresh record.
    void* Subscribe(int32_t id) {
        kv::ProviderItemInfo p = Blank(id);
        return reinterpret_cast<void*>(static_cast<intptr_t>(Send(kv::PPC_SUBSCRIBE, 0, &p)));
    }
    int32_t Unsubscribe(int32_t id) {
        kv::ProviderItemInfo p = Blank(id);
        return Send(kv::PPC_UNSUBSCRIBE, 0, &p);
    }

    int32_t Update(int32_t argument = 0) { return Send(kv::PPC_UPDATE, argument); }
    int32_t Check() { return Send(kv::PPC_CHECK); }

    bool Detach() {
        if (!attached_) return true;
        attached_ = false;
        if (GetCurrentThreadId() != attachThread_) Fail("PPC_DETACH from another thread than PPC_ATTACH");
        const int32_t r = Send(kv::PPC_DETACH);
        return r == 0 || Fail("PPC_DETACH answered " + std::to_string(r));
    }
    bool Attached() const { return attached_; }

    static constexpr UINT REENTER_DETACH = WM_APP + 40;
    HWND ReentryWindow() {
        if (!reentry_.get())
            reentry_.Create(GetModuleHandleA(nullptr), {"KvHostReentry", "", 0, 0, HWND_MESSAGE},
                            kv::WindowHandler::Bind<&HostStandIn::OnReentry>(this));
        return reentry_.get();
    }
    int NestedDetaches() const { return nestedDetaches_; }

    // Dispatches this thread's messages; the provider's window lives on the
    // thread that attached.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
        if (attached_ && GetCurrentThreadId() != attachThread_) return Fail("pumping on another thread");
        return kvtest::PumpUntil(done, timeoutMs);
    }
    void Pump(DWORD ms) { PumpUntil(nullptr, ms); }

    const std::vector<HostItem>& Items() const { return items_; }
    const HostItem* Item(int32_t id) const {
        for (const HostItem& i : items_)
            if (i.Id == id) return &i;
        return nullptr;
    }

    // Values through the addresses PPC_SUBSCRIBE returned.
    std::string Text(int32_t id) const {
        const HostItem* i = Item(id);
        return i != nullptr && i->Value != nullptr ? CopyText(static_cast<const char*>(i->Value), MAX_TEXT) : "";
    }
    int32_t Int(int32_t id) const {
        const HostItem* i = Item(id);
        int32_t v = 0;
        if (i != nullptr && i->Value != nullptr) std::memcpy(&v, i->Value, sizeof v);
        return v;
    }
    HBITMAP Bitmap(int32_t id) const { return reinterpret_cast<HBITMAP>(static_cast<intptr_t>(Int(id))); }

    // One printable line per value: the text escaped, numbers in decimal,
    // a bitmap as "bitmap 0" or "bitmap <handle> <w>x<h>x<bits>".
    std::string ValueText(const HostItem& item) const {
        if (item.Value == nullptr) return "";
        if (item.Type == kv::ITEM_TEXT) return Escaped(Text(item.Id));
        if (item.Type != kv::ITEM_BITMAP) return std::to_string(Int(item.Id));
        HBITMAP b = Bitmap(item.Id);
        if (b == nullptr) return "bitmap 0";
        char t[64];
        BITMAP bm = {};
        if (GetObjectA(b, sizeof bm, &bm) == sizeof bm)
            std::snprintf(t, sizeof t, "bitmap %p %ldx%ldx%u", static_cast<void*>(b), bm.bmWidth, bm.bmHeight,
                          static_cast<unsigned>(bm.bmBitsPixel));
        else
            std::snprintf(t, sizeof t, "bitmap %p invalid", static_cast<void*>(b));
        return t;
    }

    // The 16-byte "KV_MODUL_TYPE_GUID" resource of type "RT_RCDATA".
    bool ModuleTypeGuid(kv::KvGuid* out, WORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) const {
        std::vector<uint8_t> data;
        if (!Resource("RT_RCDATA", "KV_MODUL_TYPE_GUID", language, &data) || data.size() != sizeof *out) return false;
        std::memcpy(out, data.data(), sizeof *out);
        return true;
    }

    // String id in exactly that language, from its block of 16 counted texts.
    bool String(UINT id, WORD language, std::wstring* out) const {
        std::vector<uint8_t> block;
        if (!Resource(reinterpret_cast<const char*>(RT_STRING), MAKEINTRESOURCEA(id / 16 + 1), language, &block))
            return false;
        std::size_t at = 0;
        for (UINT i = 0; i < 16; ++i) {
            if (at + 2 > block.size()) return false;
            const std::size_t len = block[at] | (block[at + 1] << 8);
            at += 2;
            if (at + 2 * len > block.size()) return false;
            if (i == id % 16) {
                out->resize(len);
                if (len != 0) std::memcpy(&(*out)[0], &block[at], 2 * len);
                return len != 0;
            }
            at += 2 * len;
        }
        return false;
    }
    // The same in code page 1252 ("" when missing).
    std::string String(UINT id, WORD language) const {
        std::wstring w;
        if (!String(id, language, &w)) return "";
        std::string a(w.size() * 2 + 1, '\0');
        const int n = WideCharToMultiByte(1252, 0, w.c_str(), static_cast<int>(w.size()), &a[0],
                                          static_cast<int>(a.size()), nullptr, nullptr);
        a.resize(n > 0 ? n : 0);
        return a;
    }

    // The languages a resource exists in.
    std::vector<WORD> ResourceLanguages(const char* type, const char* name) const {
        std::vector<WORD> langs;
        if (module_)
            EnumResourceLanguagesA(module_.get(), type, name, &CollectLanguage, reinterpret_cast<LONG_PTR>(&langs));
        return langs;
    }

    // The raw bytes of a resource in exactly one language.
    bool Resource(const char* type, const char* name, WORD language, std::vector<uint8_t>* out) const {
        if (!module_) return false;
        const HMODULE module = module_.get();
        for (WORD l : ResourceLanguages(type, name)) {
            if (l != language) continue;
            HRSRC r = FindResourceExA(module, type, name, language);
            HGLOBAL g = r != nullptr ? LoadResource(module, r) : nullptr;
            const uint8_t* p = g != nullptr ? static_cast<const uint8_t*>(LockResource(g)) : nullptr;
            if (p == nullptr) return false;
            out->assign(p, p + SizeofResource(module, r));
            return true;
        }
        return false;
    }

    // The names in the export table with their ordinals.
    std::vector<std::pair<std::string, WORD>> ExportNames() const { return kvtest::ExportNames(module_.get()); }

    // A record as the host hands it over: the host-owned bytes patterned.
    static kv::ProviderItemInfo Blank(int32_t selector) {
        kv::ProviderItemInfo p;
        std::memset(&p, 0xA5, sizeof p);
        p.Selector = selector;
        return p;
    }
    static bool HostBytesKept(const kv::ProviderItemInfo& before, const kv::ProviderItemInfo& after) {
        return std::memcmp(before.HostReserved1, after.HostReserved1, sizeof before.HostReserved1) == 0 &&
               std::memcmp(before.HostReserved2, after.HostReserved2, sizeof before.HostReserved2) == 0 &&
               before.Selector == after.Selector;
    }

private:
    void OnReentry(kv::WindowMessage& m) {
        if (m.Msg != REENTER_DETACH) {
            m.Result = kv::DefaultResult(m);
            return;
        }
        ++nestedDetaches_;
        m.Result = Send(kv::PPC_DETACH);
    }

    // Called from inside the provider: no exception may leave it.
    static int32_t __stdcall RegisterCallback(int32_t cookie, kv::ProviderInfo* info) {
        return kv::Guarded<int32_t>(0, [&] {
            HostStandIn* self = registering_;
            if (self == nullptr) {
                ++strayCalls_;
                return 0;
            }
            self->reg_.Calls++;
            self->reg_.StrayCalls = strayCalls_;
            self->reg_.Thread = GetCurrentThreadId();
            self->reg_.Cookie = cookie;
            if (info != nullptr) {
                std::memcpy(&self->reg_.Info, info, sizeof self->reg_.Info);
                self->reg_.Name = CopyText(info->Name, 1024);
            }
            return 1;
        });
    }

    // Called from inside EnumResourceLanguagesA: no exception may leave it.
    static BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
        return kv::Guarded<BOOL>(FALSE, [&] {
            reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
            return TRUE;
        });
    }

    // At most max bytes of a NUL-terminated text at a provider's address.
    static std::string CopyText(const char* p, std::size_t max) {
        if (p == nullptr) return "";
        std::size_t n = 0;
        while (n < max && p[n] != '\0')
            ++n;
        return std::string(p, n);
    }

    bool Fail(const std::string& what) {
        if (!error_.empty()) error_ += "; ";
        error_ += what;
        return false;
    }

    kv::UniqueModule module_;
    ProviderProc proc_ = nullptr;
    bool attached_ = false;
    DWORD attachThread_ = 0;
    HostRegistration reg_;
    std::vector<HostItem> items_;
    std::string error_;
    kv::BoundWindow reentry_;
    int nestedDetaches_ = 0;
    static inline HostStandIn* registering_ = nullptr;
    static inline int strayCalls_ = 0;
};

}  // namespace kvtest
