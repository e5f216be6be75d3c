#pragma once

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Deeply nested statements recurse in the parser, the translator and SQLite. How deep is
// safe depends on the thread (its stack size) and the build (a sanitizer's frames are
// several times larger), so the thread's own stack is asked, not a fixed count.
namespace qsrv {

namespace detail {

struct StackBounds {
    std::uintptr_t low = 0;  // lowest usable address; 0 when the thread cannot tell
    std::size_t reserve = 0;
};

inline StackBounds queryStackBounds() {
    StackBounds b;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return b;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 0) {
        std::size_t guard = 0;
        pthread_attr_getguardsize(&attr, &guard);
        b.low = reinterpret_cast<std::uintptr_t>(addr) + guard;
        // What is left must carry the work done between two checks: a catalog lookup in
        // SQLite, a message. SQLite runs the whole statement later, from a shallow frame.
        b.reserve = std::clamp<std::size_t>(size / 16, 256 * 1024, 512 * 1024);
    }
    pthread_attr_destroy(&attr);
    return b;
}

}  // namespace detail

// False when the calling thread is close to the end of its stack: the caller should give
// up on the statement (SQL Server's 191) instead of going deeper.
inline bool stackRoomLeft() {
    thread_local const detail::StackBounds bounds = detail::queryStackBounds();
    if (bounds.low == 0) return true;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return here > bounds.low && here - bounds.low > bounds.reserve;
}

}  // namespace qsrv
