// Byte encoding of the control messages that tests send to the stand-ins
// (WM_COPYDATA payloads): little-endian 32-bit values and length-prefixed
// byte strings. The reader never reads past the end it was given; once a read
// fails, every later read fails too. No windows.h here: natively testable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {
namespace wire {

class Writer {
public:
    Writer& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Writer& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Writer& Bytes(const void* data, std::size_t n) {
        U32(static_cast<uint32_t>(n));
        const uint8_t* p = static_cast<const uint8_t*>(data);
        if (n) buf_.insert(buf_.end(), p, p + n);
        return *this;
    }
    Writer& Str(const std::string& s) { return Bytes(s.data(), s.size()); }
    // Appends raw bytes without a length (a fixed-size record).
    Writer& Raw(const void* data, std::size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        if (n) buf_.insert(buf_.end(), p, p + n);
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return buf_; }

private:
    std::vector<uint8_t> buf_;
};

class Reader {
public:
    Reader(const void* data, std::size_t size) : p_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(p_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // A length-prefixed byte string of at most maxLen bytes.
    std::string Str(std::size_t maxLen = 1 << 20) {
        uint32_t n = U32();
        if (n > maxLen || !Need(n)) {
            ok_ = false;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
        pos_ += n;
        return s;
    }
    // Copies exactly n raw bytes into out.
    bool Raw(void* out, std::size_t n) {
        if (!Need(n)) return false;
        if (n) std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool Ok() const { return ok_; }
    std::size_t Remaining() const { return ok_ ? size_ - pos_ : 0; }

private:
    bool Need(std::size_t n) {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const uint8_t* p_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace wire
}  // namespace kvtest
