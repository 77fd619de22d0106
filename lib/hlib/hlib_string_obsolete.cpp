/*
 * Length, copy, fill and compare calls that report through uint32 status codes. The two length
 * functions share boundedLength and differ in how many bytes they look at, while three of the
 * others hand their arguments straight to the hlib_string functions. hlib_strncpy and
 * hlib_memsetlong do their own work after checking pointers and counts.
 */
#include "hlib_string_obsolete.h"

#include <cstdint>
#include <cstring>

namespace {

uint32 boundedLength(const char* s, uint32 window, uint32 reportIfNone, uint32* len) {
    if (len == nullptr) {
        return HLIB_E_NULL;
    }
    if (s == nullptr) {
        *len = 0;
        return HLIB_E_NULL;
    }
    // strnlen gives back the window itself when no NUL lies inside it; a NUL that is found sits at
    // window - 1 at most.
    const std::size_t found = strnlen(s, window);
    if (found == window) {
        *len = reportIfNone;
        return HLIB_E_NOTFOUND;
    }
    *len = static_cast<uint32>(found);
    return HLIB_OK;
}

} // namespace

extern "C" uint32 hlib_strnlen_s(const char* s, uint32 n, uint32* len) {
    return boundedLength(s, n, n, len);
}

extern "C" uint32 hlib_strnlen(const char* s, uint32 n, uint32* len) {
    if (len != nullptr && s != nullptr && n == 0xFFFFFFFFu) {
        // The n + 1 byte window does not fit in 32 bits; an unbounded text is read to its NUL.
        *len = static_cast<uint32>(std::strlen(s));
        return HLIB_OK;
    }
    // A null argument with n = 0xFFFFFFFF also lands here; n + 1 wraps to 0, but boundedLength
    // returns before using it.
    return boundedLength(s, n + 1, n, len);
}

extern "C" uint32 hlib_strcpy_s(char* dst, uint32 size, const char* src) {
    return hlib_strcpy(dst, size, src);
}

extern "C" uint32 hlib_strncpy(char* dst, const char* src, uint32 n) {
    if (dst == nullptr || src == nullptr || n == 0) {
        return HLIB_E_NULL;
    }
    const std::size_t len = strnlen(src, n);
    std::memcpy(dst, src, len);
    dst[len] = 0;
    return len < n ? HLIB_OK : HLIB_S_STRNCPY_FULL;
}

extern "C" uint32 hlib_memsetlong(uint32* p, uint32 value, uint32 n) {
    if (p == nullptr || n == 0 || (reinterpret_cast<std::uintptr_t>(p) & 3u) != 0 || (n & 3u) != 0) {
        return HLIB_E_NULL;
    }
    // n counts bytes: 12 writes p[0] to p[2].
    for (uint32 i = 0; i < n / 4; ++i) {
        p[i] = value;
    }
    return HLIB_OK;
}

extern "C" uint32 hlib_memncpy(void* dst, const void* src, uint32 n) {
    return hlib_memcpy(dst, src, n);
}

extern "C" uint32 hlib_memncmp(const void* a, const void* b, uint32 n) {
    return hlib_memcmp(a, b, n);
}
