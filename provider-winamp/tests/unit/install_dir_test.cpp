/*
 * Checks how the stored registry bytes become an install folder ending in a backslash, and which
 * folders count as fully qualified.
 */
#include "protocol/winamp_install.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallDir, FromRegistryBytes) {
    // The size is given separately because stored data may lack a NUL or contain one inside: the
    // 18 bytes stop at the first NUL, after 9 characters.
    struct Case {
        const char* bytes;
        std::size_t size;
        const char* dir;
    } cases[] = {
        {"C:\\Program Files\\Winamp", 24, "C:\\Program Files\\Winamp\\"},
        {"C:\\Program Files\\Winamp\\", 25, "C:\\Program Files\\Winamp\\"},
        {"C:\\Winamp", 9, "C:\\Winamp\\"},  // stored without its NUL
        {"C:\\Winamp\0D:\\Other", 18, "C:\\Winamp\\"},
        {"C:\\WinampXYZ", 9, "C:\\Winamp\\"},  // no further than the stored length
        {"", 1, ""},
        {"", 0, ""},
        {"\\", 2, "\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dir, kv::InstallDirFromValue(c.bytes, c.size)) << c.bytes;
    EXPECT_EQ("", kv::InstallDirFromValue(nullptr, 10));
}

TEST(InstallDir, OnlyFullyQualifiedFolders) {
    for (const char* d : {"C:\\Winamp\\", "z:\\", "D:/Winamp/", "\\\\server\\share\\Winamp\\"})
        EXPECT_TRUE(kv::IsAbsoluteFolder(d)) << d;
    // "C:Winamp\" depends on the current folder of drive C, and "\Winamp\" on the current drive.
    for (const char* d : {"", "\\", "Winamp\\", "C:Winamp\\", "\\Winamp\\", "..\\Winamp\\", "1:\\", "\\\\\\x\\", "C:"})
        EXPECT_FALSE(kv::IsAbsoluteFolder(d)) << d;
}

}  // namespace
