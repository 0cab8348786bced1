/*
 * Checks the installer's decisions on made-up findings, so no row needs a real Winamp or an
 * installed copy. The tests follow the course of an install: version numbers are split and
 * compared, findings become a state word of bits, state and flags become a plan, and the outcome
 * becomes a result code. The same state bits run through the later tables, so changing one bit
 * means changing several tests.
 */
#include "winamp-infoserver/install_logic.h"

#include <gtest/gtest.h>

namespace {

using kv::FileVersionNumbers;

FileVersionNumbers V(int32_t a, int32_t b, int32_t c, int32_t d) {
    FileVersionNumbers v;
    v.Major = a;
    v.Minor = b;
    v.Release = c;
    v.Build = d;
    return v;
}

// Each 32-bit word carries two numbers, high half first: 0x00010006 gives 1 and 6. A half of
// 0xFFFF has to come out as 65535, not as -1.
TEST(InstallVersions, FromFixedRecord) {
    const FileVersionNumbers v = kv::VersionFromFixed(0x00010006, 0x00000002);
    EXPECT_EQ(1, v.Major);
    EXPECT_EQ(6, v.Minor);
    EXPECT_EQ(0, v.Release);
    EXPECT_EQ(2, v.Build);
    const FileVersionNumbers top = kv::VersionFromFixed(0xFFFFFFFF, 0xFFFF0000);
    EXPECT_EQ(65535, top.Major);
    EXPECT_EQ(65535, top.Minor);
    EXPECT_EQ(65535, top.Release);
    EXPECT_EQ(0, top.Build);
}

TEST(InstallVersions, OrderTable) {
    struct Case {
        FileVersionNumbers installed, own;
        int order;
    } cases[] = {
        {V(1, 6, 0, 1), V(1, 6, 0, 2), -1},
        {V(1, 7, 0, 0), V(1, 6, 0, 2), 1},
        {V(1, 5, 9, 9), V(1, 6, 0, 0), -1},
        {V(1, 6, 0, 2), V(1, 6, 0, 2), 0},
        {V(2, 0, 0, 0), V(1, 65535, 65535, 65535), 1},
        {V(1, 6, 1, 0), V(1, 6, 0, 9), 1},
        {V(0, 0, 0, 0), V(0, 0, 0, 1), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.order, kv::CompareVersions(c.installed, c.own))
            << c.installed.Major << "." << c.installed.Minor << "." << c.installed.Release << "." << c.installed.Build;
}

// The state is a sum of bits: 0x02 no program, 0x04 no copy, 0x08 older, 0x10 newer, 0x20 window
// found, 0x100 playing. Playing counts only with a window and play state 1, so a paused Winamp (3)
// gives 0x24. A missing program hides the missing copy: 0x122 has no 0x04.
TEST(InstallState, FindingsTable) {
    struct Case {
        const char* what;
        bool program, copy, versions;
        FileVersionNumbers installed;
        bool window;
        int32_t playState;
        int32_t state;
    } cases[] = {
        {"no winamp.exe", false, true, true, V(1, 0, 0, 0), false, 0, 0x02},
        {"no winamp.exe, playing", false, false, false, V(0, 0, 0, 0), true, 1, 0x122},
        {"copy missing, stopped", true, false, false, V(0, 0, 0, 0), true, 0, 0x24},
        {"copy missing, paused", true, false, false, V(0, 0, 0, 0), true, 3, 0x24},
        {"copy missing, playing", true, false, false, V(0, 0, 0, 0), true, 1, 0x124},
        {"copy missing, no window", true, false, false, V(0, 0, 0, 0), false, 1, 0x04},
        {"older", true, true, true, V(1, 6, 0, 1), false, 0, 0x08},
        {"newer", true, true, true, V(1, 7, 0, 0), false, 0, 0x10},
        {"equal", true, true, true, V(1, 6, 0, 2), false, 0, 0x00},
        {"no comparison", true, true, false, V(1, 0, 0, 0), false, 0, 0x00},
        {"newer, playing", true, true, true, V(9, 0, 0, 0), true, 1, 0x130},
        {"equal, odd answer", true, true, true, V(1, 6, 0, 2), true, 2, 0x20},
    };
    for (const Case& c : cases) {
        kv::InstallFindings f;
        f.WinampProgram = c.program;
        f.CopyPresent = c.copy;
        f.VersionsRead = c.versions;
        // The own version is the same for the whole table, so "older" and "newer" in the rows are
        // relative to 1.6.0.2.
        f.Own = V(1, 6, 0, 2);
        f.Installed = c.installed;
        f.WinampWindow = c.window;
        f.PlayState = c.playState;
        EXPECT_EQ(c.state, kv::InstallStateOf(f)) << c.what;
    }
}

// Plans as "finished:result" or "ask close errorbox start play" letters.
std::string Describe(const kv::RegisterPlan& p) {
    // A finished plan shows its result alone, in decimal, so state 0x124 handed back reads "=292";
    // its other fields are not compared.
    if (p.Finished) return "=" + std::to_string(p.Result);
    std::string s;
    s += p.Question == kv::InstallQuestion::MissingCopy ? "M"
         : p.Question == kv::InstallQuestion::OlderCopy ? "O"
                                                        : "-";
    s += p.CloseWinamp ? "C" : "-";
    s += p.ErrorBox ? "E" : "-";
    s += p.StartWinamp ? "S" : "-";
    s += p.Play ? "P" : "-";
    return s;
}
std::string Describe(const kv::UnregisterPlan& p) {
    if (p.Finished) return "=" + std::to_string(p.Result);
    std::string s;
    s += p.Notice ? "N" : "-";
    s += p.CloseWinamp ? "C" : "-";
    s += p.ErrorBox ? "E" : "-";
    s += p.StartWinamp ? "S" : "-";
    s += p.Play ? "P" : "-";
    return s;
}

// Flag 0x04 only asks for the state, 0x01 drops the question, 0x02 the error box, and 0x08 the
// restart, even against 0x10. Flags 0x10 and 0x20 ask for start and play where Winamp was not
// running, but 0x20 without a start does nothing. State 0x24 with flags 0x03 thus gives "-C-S-".
TEST(InstallPlans, RegisterTable) {
    struct Case {
        int32_t state;
        uint32_t flags;
        const char* plan;
    } cases[] = {
        {0x02, 0x04, "=2"},    {0x02, 0x00, "=-2"},    {0x122, 0x01, "=-290"},       {0x124, 0x04, "=292"},
        {0x00, 0x00, "=1"},    {0x10, 0x00, "=1"},     {0x130, 0x30, "=1"},          {0x124, 0x00, "MCESP"},
        {0x04, 0x00, "M-E--"}, {0x08, 0x00, "O-E--"},  {0x28, 0x09, "-CE--"},        {0x04, 0x30, "M-ESP"},
        {0x04, 0x18, "M-E--"}, {0x124, 0x08, "MCE--"}, {0x24, 0x03, "-C-S-"},        {0x24, 0x21, "-CESP"},
        {0x04, 0x10, "M-ES-"}, {0x04, 0x20, "M-E--"},  {0x124, 0xFFFFFFC0, "MCESP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plan, Describe(kv::PlanRegister(c.state, c.flags)))
            << "state 0x" << std::hex << c.state << " flags 0x" << c.flags;
}

// Unlike registering, flags 0x10 and 0x20 start nothing here: state 0x00 with 0x30 stays "--E--".
// The notice needs an open Winamp window and flag 0x01 clear.
TEST(InstallPlans, UnregisterTable) {
    struct Case {
        int32_t state;
        uint32_t flags;
        const char* plan;
    } cases[] = {
        {0x02, 0x00, "=1"},     {0x24, 0x00, "=1"},     {0x124, 0x04, "=292"},  {0x00, 0x00, "--E--"},
        {0x10, 0x01, "--E--"},  {0x08, 0x02, "-----"},  {0x20, 0x00, "NCES-"},  {0x120, 0x00, "NCESP"},
        {0x120, 0x01, "-CESP"}, {0x120, 0x08, "NCE--"}, {0x130, 0x03, "-C-SP"}, {0x00, 0x30, "--E--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plan, Describe(kv::PlanUnregister(c.state, c.flags)))
            << "state 0x" << std::hex << c.state << " flags 0x" << c.flags;
}

// A failed copy adds 0x40 to the state and negates the sum: 0x04 gives -0x44. Declining negates
// the state alone.
TEST(InstallResults, Arithmetic) {
    EXPECT_EQ(1, kv::RegisterResult(0x124, true));
    EXPECT_EQ(-0x44, kv::RegisterResult(0x04, false));
    EXPECT_EQ(-0x168, kv::RegisterResult(0x128, false));
    EXPECT_EQ(-0x124, kv::DeclinedResult(0x124));
    EXPECT_EQ(1, kv::UnregisterResult(true));
    EXPECT_EQ(-128, kv::UnregisterResult(false));
    // The server wrapper passes a failed copy on, and nothing else.
    struct Case {
        int32_t registerResult, serverResult;
    } server[] = {{1, 1}, {-2, 1}, {-0x22, 1}, {-0x44, -0x44}, {-0x168, -0x168}, {-0x40, -0x40}};
    // The 0x40 in the magnitude tells a failed copy from other negative results, so -0x22 becomes
    // 1 while -0x44 stays.
    for (const Case& c : server)
        EXPECT_EQ(c.serverResult, kv::RegisterServerResult(c.registerResult)) << c.registerResult;
}

// The system's text passes through with its line end, and the fallback prints the error unsigned,
// so 0xFFFFFFFF is not shown as -1.
TEST(InstallResults, ErrorBoxText) {
    EXPECT_EQ("Access is denied.\r\n", kv::ErrorBoxText(5, "Access is denied.\r\n"));
    EXPECT_EQ("Error 5", kv::ErrorBoxText(5, ""));
    EXPECT_EQ("Error 4294967295", kv::ErrorBoxText(0xFFFFFFFF, ""));
}

}  // namespace
