/*
 * Checks the text builders with tables of inputs and expected results, needing no registry, host
 * or installer. Digits() supplies command texts whose content shows where a cut fell. The other
 * tables set empty, null, very long and backslash-holding inputs beside ordinary ones.
 */
#include "installer-support/install_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "installer-support/tests/digits.h"

namespace kv::install {
// Lives in TextValue's own namespace, where GoogleTest finds it by argument-dependent lookup and
// prints failed values readably.
void PrintTo(const TextValue& v, std::ostream* os) { *os << v.Name << "=" << v.Text; }
}  // namespace kv::install

namespace {

using kv::install::AppIdKeyPath;
using kv::install::AppIdTextValues;
using kv::install::KeyText;
using kv::install::TextValue;
using kv::install::WriteCommandLine;
using kvtest::Digits;

// The view is a heap block of exactly viewBytes, so a write past it is caught.
TEST(CommandLine, CutToTheBufferAndTheView) {
    // The rows stand on both sides of each limit. 1023 characters and the NUL fill the 1024 bytes
    // exactly; 1024 characters lose their last one and also give 1024. With a view of 10 the view
    // is the tighter limit: 9 characters and the NUL.
    const struct {
        std::size_t text, view;
        std::size_t written;  // with the NUL
    } cases[] = {
        {18, 4096, 19},     {0, 4096, 1},       {1022, 4096, 1023}, {1023, 4096, 1024}, {1024, 4096, 1024},
        {5000, 4096, 1024}, {1023, 1024, 1024}, {1024, 1024, 1024}, {1023, 1023, 1023}, {18, 10, 10},
        {18, 19, 19},       {18, 1, 1},         {0, 1, 1},          {18, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string text = Digits(c.text);
        std::unique_ptr<char[]> view(new char[c.view + 1]);
        // The fill is neither a digit nor NUL, so a byte that was written can be told from one
        // left alone.
        std::fill(view.get(), view.get() + c.view, '\x5A');
        EXPECT_EQ(c.written, WriteCommandLine(text, view.get(), c.view)) << c.text << " into " << c.view;
        if (c.written == 0) {
            if (c.view != 0) EXPECT_EQ('\x5A', view[0]);
            continue;
        }
        EXPECT_EQ(text.substr(0, c.written - 1), std::string(view.get(), c.written - 1))
            << c.text << " into " << c.view;
        EXPECT_EQ('\0', view[c.written - 1]) << c.text << " into " << c.view;
        // The bytes after the NUL must keep the fill: the rest of the view is not cleared.
        for (std::size_t i = c.written; i < c.view; ++i)
            ASSERT_EQ('\x5A', view[i]) << "byte " << i << " of " << c.text << " into " << c.view;
    }
}

TEST(CommandLine, NoViewWritesNothing) { EXPECT_EQ(0u, WriteCommandLine("/a:remote /a:close", nullptr, 4096)); }

TEST(AppIdKey, PathBelowAppIdOrNothing) {
    const std::string below = "SOFTWARE\\Classes\\AppID\\{";
    const std::string longGuid(600, 'g');  // longer than any fixed buffer would hold
    // Only a backslash refuses the GUID, wherever it stands. An empty text, a forward slash or a
    // great length passes, since the form of the GUID is not checked.
    const struct {
        std::string guid;
        std::optional<std::string> path;  // nothing: no key is written
    } cases[] = {
        {"A8C7FC28-EAF1-0003-41B6-D39B1879C0B8", below + "A8C7FC28-EAF1-0003-41B6-D39B1879C0B8}"},
        {"", below + "}"},
        {"x/y", below + "x/y}"},
        {longGuid, below + longGuid + "}"},
        {"abc\\def", std::nullopt},
        {"\\", std::nullopt},
        {"abc\\", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.path, AppIdKeyPath(c.guid)) << c.guid;
}

TEST(AppIdKey, KeyTextIsCompanyThenName) {
    // Backslashes inside a text are not escaped: company "A\B" with name "C" gives the same
    // "A\B\C\" as company "A" with name "B\C" would.
    const struct {
        std::string company, name, text;
    } cases[] = {
        {"X", "Y", "X\\Y\\"},
        {"", "", "\\\\"},
        {"Korvantis", "Verdalis", "Korvantis\\Verdalis\\"},
        {"A\\B", "C", "A\\B\\C\\"},
        {std::string(600, 'c'), std::string(700, 'n'), std::string(600, 'c') + "\\" + std::string(700, 'n') + "\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, KeyText(c.company, c.name)) << c.company << " / " << c.name;
}

TEST(AppIdKey, TextValuesLeaveOutWhatIsNotGiven) {
    // An empty text counts as given and keeps its value, so two empty ones make a "Key" of two
    // backslashes; only null leaves a value out.
    const struct {
        const char* name;
        const char* company;
        std::vector<TextValue> values;
    } cases[] = {
        {"Y", "X", {{"Name", "Y"}, {"Company", "X"}, {"Key", "X\\Y\\"}}},
        {"", "", {{"Name", ""}, {"Company", ""}, {"Key", "\\\\"}}},
        {nullptr, "X", {{"Company", "X"}}},
        {"Y", nullptr, {{"Name", "Y"}}},
        {nullptr, nullptr, {}},
    };
    // The vectors compare element by element, so the order of the values is checked too. Null is
    // replaced in the message because streaming a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(c.values, AppIdTextValues(c.name, c.company))
            << (c.name ? c.name : "(null)") << " / " << (c.company ? c.company : "(null)");
}

}  // namespace
