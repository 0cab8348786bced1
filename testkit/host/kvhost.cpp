// kvhost.exe: the stand-in host as a program of its own.
//
//   kvhost.exe <provider.dll> [--cookie N] [--update ARG]... [--watch MS] [--out FILE]
//
// Loads the provider, reads its resources, starts it in the host's order,
// sends each --update in turn, prints every value, then for --watch MS
// milliseconds dispatches messages and prints each value that changes, and
// detaches. One line per fact, to FILE or standard output:
//   export <name> <ordinal>
//   module-type <guid> | module-type missing
//   string <id> <language, 4 hex digits> <text>          (ids 100 to 102, languages 0400 and 0407)
//   register cookie=<n> items=<n> icon=<0|1> id=<guid> name=<text>
//   item <index> <id> <type> <name>
//   update <argument> <result>
//   value <id> <value>                                   (HostStandIn::ValueText)
//   detach 0
//   end
// Failures print "error <text>" and end with exit code 1; bad usage exits 2.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "testkit/host/host_standin.h"

namespace {

std::FILE* g_out = stdout;

void Line(const std::string& s) {
    std::fprintf(g_out, "%s\n", s.c_str());
    std::fflush(g_out);
}

bool ParseInt(const char* s, int32_t* v) {
    char* end = nullptr;
    const long long n = std::strtoll(s, &end, 0);
    if (end == s || *end != '\0' || n < INT32_MIN || n > UINT32_MAX) return false;
    *v = static_cast<int32_t>(static_cast<uint32_t>(n));
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: kvhost.exe <provider.dll> [--cookie N] [--update ARG]... [--watch MS] [--out FILE]\n");
    return 2;
}

int Run(int argc, char** argv) {
    if (argc < 2) return Usage();
    int32_t cookie = kvtest::HostStandIn::DEFAULT_COOKIE, watch = 0;
    std::vector<int32_t> updates;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* v = argv[++i];
        if (a == "--out") {
            g_out = std::fopen(v, "wb");
            if (g_out == nullptr) {
                std::fprintf(stderr, "kvhost: cannot write %s\n", v);
                return 2;
            }
            continue;
        }
        int32_t n;
        if (!ParseInt(v, &n)) return Usage();
        if (a == "--cookie")
            cookie = n;
        else if (a == "--update")
            updates.push_back(n);
        else if (a == "--watch" && n >= 0)
            watch = n;
        else
            return Usage();
    }

    kvtest::HostStandIn host;
    if (!host.Load(argv[1])) {
        Line("error " + host.Error());
        return 1;
    }
    for (const auto& e : host.ExportNames())
        Line("export " + e.first + " " + std::to_string(e.second));
    kv::KvGuid guid;
    Line(host.ModuleTypeGuid(&guid) ? "module-type " + kvtest::GuidText(guid) : "module-type missing");
    for (UINT id = 100; id <= 102; ++id)
        for (WORD lang : {WORD(0x0400), WORD(0x0407)}) {
            char t[24];
            std::snprintf(t, sizeof t, "string %u %04X ", id, lang);
            Line(t + kvtest::Escaped(host.String(id, lang)));
        }

    if (!host.Start(cookie)) {
        Line("error " + host.Error());
        return 1;
    }
    const kvtest::HostRegistration& reg = host.Registration();
    Line("register cookie=" + std::to_string(reg.Cookie) + " items=" + std::to_string(reg.Info.ItemCount) +
         " icon=" + (reg.Info.Icon != nullptr ? "1" : "0") + " id=" + kvtest::GuidText(reg.Info.ProviderId) +
         " name=" + kvtest::Escaped(reg.Name));
    for (const kvtest::HostItem& item : host.Items())
        Line("item " + std::to_string(item.Index) + " " + std::to_string(item.Id) + " " + std::to_string(item.Type) +
             " " + kvtest::Escaped(item.Name));
    for (int32_t u : updates)
        Line("update " + std::to_string(u) + " " + std::to_string(host.Update(u)));

    std::map<int32_t, std::string> shown;
    auto showChanges = [&] {
        for (const kvtest::HostItem& item : host.Items()) {
            const std::string v = host.ValueText(item);
            auto it = shown.find(item.Id);
            if (it != shown.end() && it->second == v) continue;
            shown[item.Id] = v;
            Line("value " + std::to_string(item.Id) + " " + v);
        }
        return false;
    };
    showChanges();
    if (watch > 0) host.PumpUntil(showChanges, static_cast<DWORD>(watch));

    if (!host.Detach()) {
        Line("error " + host.Error());
        return 1;
    }
    Line("detach 0");
    Line("end");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rc = kv::Guarded(-1, [&] { return Run(argc, argv); });
    if (g_out != stdout) std::fclose(g_out);
    if (rc != -1) return rc;
    std::fprintf(stderr, "kvhost: unexpected exception\n");
    return 1;
}
