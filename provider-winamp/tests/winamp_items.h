// kvWinamp's items read as the host reads them: by name, through the
// addresses PPC_SUBSCRIBE returned to the stand-in host. Shared by the
// provider's Wine tests and any test that watches the values arrive from a
// real info server.
#pragma once
#include <windows.h>

#include <climits>
#include <string>

#include "protocol/provider.h"
#include "testkit/host/host_standin.h"

namespace kvwtest {

class WinampProvider {
public:
    bool Load(const std::string& path) { return host_.Load(path); }
    void Unload() { host_.Unload(); }
    HMODULE Module() const { return host_.Module(); }
    kvtest::HostStandIn& Host() { return host_; }
    const std::string& Error() const { return host_.Error(); }

    int32_t Call(int32_t command, int32_t argument = 0, void* pointer = nullptr) {
        return host_.Send(command, argument, pointer);
    }
    // 0 as PPC_ATTACH and PPC_DETACH answer, -1 for another answer.
    int32_t Attach(int32_t cookie = kvtest::HostStandIn::DEFAULT_COOKIE) { return host_.Attach(cookie) ? 0 : -1; }
    int32_t Detach() { return host_.Detach() ? 0 : -1; }
    int32_t Check() { return host_.Check(); }

    // Registers, lists the items and subscribes to each, as the host does.
    bool Subscribe() { return host_.Register() && host_.ListItems() && host_.SubscribeAll(); }

    int32_t Id(const std::string& name) const {
        for (const kvtest::HostItem& i : host_.Items())
            if (i.Name == name) return i.Id;
        return 0;
    }
    // An unknown name reads as a value no item has.
    std::string Text(const std::string& name) const {
        const int32_t id = Id(name);
        return id != 0 ? host_.Text(id) : "<no item " + name + ">";
    }
    int32_t Int(const std::string& name) const {
        const int32_t id = Id(name);
        return id != 0 ? host_.Int(id) : INT32_MIN;
    }
    HBITMAP Bitmap(const std::string& name) const {
        const int32_t id = Id(name);
        return id != 0 ? host_.Bitmap(id) : reinterpret_cast<HBITMAP>(-1);
    }

private:
    kvtest::HostStandIn host_;
};

}  // namespace kvwtest
