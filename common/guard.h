// Entry-edge guards. Exceptions of this toolchain cannot cross Windows' own
// frames, so every export, window procedure, enumeration callback and COM
// method runs its body through one of these and answers the edge's failure
// value instead. Inner try blocks are not needed below an edge.
#pragma once
#include <windows.h>

#include <new>
#include <utility>

namespace kv {

// Runs body() and returns its result, or failure when it throws.
template <class R, class Body>
R Guarded(R failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// The same for a body without a result.
template <class Body>
void Guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
    }
}

// COM methods: an allocation failure answers E_OUTOFMEMORY, anything else E_UNEXPECTED.
template <class Body>
HRESULT GuardedHr(Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace kv
