#include "installer-support/tests/wine/installer_standin.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/guard.h"
#include "testkit/testutil.h"

namespace {

// What the thunk saw: the stack pointer with the argument pushed, before the
// call and after it, and the callee-saved registers after it.
struct CallRegisters {
    uint32_t EspBefore, EspAfter, Ebx, Esi, Edi, Ebp;
};
constexpr uint32_t EBX_MARK = 0x3B3B3B3B, ESI_MARK = 0x5E5E5E5E, EDI_MARK = 0xD1D1D1D1, EBP_MARK = 0xB0B0B0B0;

}  // namespace

// uint32_t KvCallChecked(fn, argument, out): pushes argument, calls fn with the
// marks in ebx, esi, edi and ebp, records what fn left, and restores its own
// stack from a saved copy whatever fn did to it.
extern "C" uint32_t KvCallChecked(const void* fn, uint32_t argument, CallRegisters* out);
asm(R"(
    .data
    .balign 4
kv_checked_out: .long 0
kv_checked_esp: .long 0
    .text
    .globl _KvCallChecked
_KvCallChecked:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl 24(%esp), %edx
    movl 28(%esp), %ecx
    movl %ecx, kv_checked_out
    movl $0x3B3B3B3B, %ebx
    movl $0x5E5E5E5E, %esi
    movl $0xD1D1D1D1, %edi
    movl $0xB0B0B0B0, %ebp
    pushl %edx
    movl %esp, kv_checked_esp
    call *%eax
    movl kv_checked_out, %ecx
    movl %esp, 4(%ecx)
    movl %ebx, 8(%ecx)
    movl %esi, 12(%ecx)
    movl %edi, 16(%ecx)
    movl %ebp, 20(%ecx)
    movl kv_checked_esp, %edx
    movl %edx, 0(%ecx)
    leal 4(%edx), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace kvtest {
namespace {

InstallerStandIn* g_installer = nullptr;  // the one whose table the library holds

}  // namespace

std::string ToString(const std::vector<VariableAccess>& log) {
    std::string s;
    for (const VariableAccess& a : log)
        s += (a.Set ? "set " : "get ") + a.Name + " " + std::to_string(a.Value) + "; ";
    return s;
}

InstallerStandIn::InstallerStandIn() {
    std::memset(table_, 0, sizeof table_);
    const void* get = reinterpret_cast<const void*>(&GetSetupVariable);
    const void* set = reinterpret_cast<const void*>(&SetSetupVariable);
    std::memcpy(table_ + GET_OFFSET, &get, sizeof get);
    std::memcpy(table_ + SET_OFFSET, &set, sizeof set);
    g_installer = this;
}

InstallerStandIn::~InstallerStandIn() {
    module_.reset();
    if (g_installer == this) g_installer = nullptr;
}

bool InstallerStandIn::Load(const std::string& path) {
    module_.reset(LoadLibraryA(path.c_str()));
    if (!module_) {
        error_ = "LoadLibrary failed: " + path + " error " + std::to_string(GetLastError());
        return false;
    }
    advanced_ = ExportOf<const void*>(module_.get(), "AdvancedEntry");
    entry11_ = ExportOf<const void*>(module_.get(), "EntryPoint11");
    entry12_ = ExportOf<const void*>(module_.get(), "EntryPoint12");
    if (advanced_ == nullptr || entry11_ == nullptr || entry12_ == nullptr) {
        error_ = "an export is missing";
        return false;
    }
    return true;
}

uint32_t InstallerStandIn::Call(const char* name, const void* fn, uint32_t argument) {
    if (fn == nullptr) {
        ADD_FAILURE() << name << ": not loaded";
        return 0;
    }
    CallRegisters r = {};
    const uint32_t result = KvCallChecked(fn, argument, &r);
    EXPECT_EQ(r.EspBefore + 4, r.EspAfter) << name << " is not stdcall with one 32-bit argument";
    EXPECT_EQ(EBX_MARK, r.Ebx) << name << " changed ebx";
    EXPECT_EQ(ESI_MARK, r.Esi) << name << " changed esi";
    EXPECT_EQ(EDI_MARK, r.Edi) << name << " changed edi";
    EXPECT_EQ(EBP_MARK, r.Ebp) << name << " changed ebp";
    return result;
}

// Called from inside the library: no exception may leave them.
const char* __stdcall InstallerStandIn::GetSetupVariable(const char* name) {
    return kv::Guarded<const char*>(nullptr, [name]() -> const char* {
        InstallerStandIn* self = g_installer;
        if (self == nullptr || name == nullptr) return nullptr;
        auto it = self->texts_.find(name);
        self->Log.push_back({false, name, it != self->texts_.end() ? 1 : 0});
        return it != self->texts_.end() ? it->second.c_str() : nullptr;
    });
}

void __stdcall InstallerStandIn::SetSetupVariable(const char* name, int32_t value) {
    kv::Guarded([name, value] {
        InstallerStandIn* self = g_installer;
        if (self == nullptr || name == nullptr) return;
        self->Log.push_back({true, name, value});
    });
}

}  // namespace kvtest
