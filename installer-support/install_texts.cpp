/*
 * Builds the command line and the registry texts from plain strings, without touching the system.
 * Lengths come from the inputs, and only the command line is cut, to fit the host's buffer and the
 * view.
 */
#include "installer-support/install_texts.h"

#include <algorithm>
#include <cstring>

namespace kv::install {

std::size_t WriteCommandLine(std::string_view text, char* view, std::size_t viewBytes) {
    if (view == nullptr || viewBytes == 0) return 0;
    // One byte is kept for the NUL: a view of 4096 leaves 1023 characters, one of 10 leaves 9. The
    // check above keeps a size of 0 from wrapping around here.
    const std::size_t room = std::min(viewBytes, COMMAND_BUFFER_BYTES) - 1;
    const std::size_t characters = std::min(text.size(), room);
    // An empty string_view may hold a null pointer, which memcpy must not get even for 0 bytes.
    if (characters != 0) std::memcpy(view, text.data(), characters);
    view[characters] = '\0';
    return characters + 1;
}

std::optional<std::string> AppIdKeyPath(std::string_view guid) {
    if (guid.find('\\') != std::string_view::npos) return std::nullopt;
    std::string path = "SOFTWARE\\Classes\\AppID\\{";
    path.append(guid);
    path += '}';
    return path;
}

std::string KeyText(std::string_view company, std::string_view name) {
    std::string text;
    text.reserve(company.size() + name.size() + 2);
    text.append(company);
    text += '\\';
    text.append(name);
    text += '\\';
    return text;
}

bool TextValue::operator==(const TextValue& o) const { return std::strcmp(Name, o.Name) == 0 && Text == o.Text; }

std::vector<TextValue> AppIdTextValues(const char* name, const char* company) {
    std::vector<TextValue> values;
    // Null is tested first because a std::string or string_view must not be built from it.
    if (name != nullptr) values.push_back({"Name", name});
    if (company != nullptr) values.push_back({"Company", company});
    if (name != nullptr && company != nullptr) values.push_back({"Key", KeyText(company, name)});
    return values;
}

}  // namespace kv::install
