// The fixture of the provider's tests against the scripted server: the
// server in its own process, kvWinamp loaded and subscribed as the host does,
// and a fence for the notices the server posts.
#pragma once
#include <gtest/gtest.h>

#include "provider-winamp/tests/winamp_items.h"
#include "testkit/wine_support.h"

namespace kvwtest {

class ServedProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        ASSERT_TRUE(host_.Load(kvtest::DistPath("kvWinamp.dll")));
        ASSERT_TRUE(host_.Subscribe());
    }
    void TearDown() override { host_.Unload(); }

    const kvscript::Remote& Server() const { return server_.Remote(); }
    bool WaitForLog(size_t n, DWORD timeoutMs = 5000) {
        return kvtest::PumpUntil([&] { return Server().Log().size() >= n; }, timeoutMs);
    }
    // Check (pictures loaded) unless told not to, attach, and wait for the
    // connect and the six requests.
    void Attach(bool check = true) {
        if (check) host_.Check();
        ASSERT_EQ(0, host_.Attach());
        ASSERT_TRUE(WaitForLog(7));
    }

    ServerProcess server_;
    WinampProvider host_;
    Fence fence_;
};

}  // namespace kvwtest
