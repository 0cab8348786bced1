// A text of n characters that shows where it was cut: "0123456789012...".
#pragma once
#include <cstddef>
#include <string>

namespace kvtest {

inline std::string Digits(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('0' + i % 10);
    return s;
}

}  // namespace kvtest
