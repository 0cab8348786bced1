// The texts kvInstall writes: the command line in the host's command buffer,
// the AppID key path and the record's text values. No Windows calls here.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::install {

// The host's command buffer holds one command line of at most 1023
// characters and its NUL.
constexpr std::size_t COMMAND_BUFFER_BYTES = 1024;

// Writes text at the start of a view of viewBytes as a NUL-terminated line:
// its first 1023 characters at most, fewer when the view is smaller, never
// past the view. Returns the bytes written with the NUL; 0 (nothing written)
// when the view holds no byte.
std::size_t WriteCommandLine(std::string_view text, char* view, std::size_t viewBytes);

// "SOFTWARE\Classes\AppID\{" + guid + "}" below HKEY_LOCAL_MACHINE; nothing
// when guid holds a backslash, which would name a key elsewhere.
std::optional<std::string> AppIdKeyPath(std::string_view guid);

// The "Key" value: company, a backslash, name, a backslash.
std::string KeyText(std::string_view company, std::string_view name);

// One REG_SZ value of the AppID record.
struct TextValue {
    const char* Name;
    std::string Text;

    bool operator==(const TextValue& o) const;
};

// "Name", "Company" and "Key", in the order written, for the installer's
// texts; a text not given (null) leaves its value out, and "Key" with it.
std::vector<TextValue> AppIdTextValues(const char* name, const char* company);

}  // namespace kv::install
