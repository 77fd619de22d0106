/*
 * Wraps the C text and memory functions with explicit bounds and null checks. Failures come back
 * as codes with the high bit set and comparisons as 0, 1 or 2, so a caller must not test a
 * comparison for a negative result. hlib_strlen has no failure code and returns 0 instead.
 */
#include "hlib_string.h"

#include <cstring>

extern "C" uint32 hlib_strlen(const char* s, uint32 n) {
    if (s == nullptr || n == 0) {
        return 0;
    }
    const void* nul = std::memchr(s, 0, n);
    return nul == nullptr ? n : static_cast<uint32>(static_cast<const char*>(nul) - s);
}

extern "C" uint32 hlib_strncmp(const char* a, const char* b, uint32 n) {
    if (a == nullptr || b == nullptr || n == 0) {
        return HLIB_E_NULL;
    }
    for (uint32 i = 0; i < n; ++i) {
        // Signed order puts bytes from 0x80 up below ASCII: 0xE9 counts as -23 and sorts before
        // 'a'.
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb) {
            return ca > cb ? HLIB_CMP_GREATER : HLIB_CMP_SMALLER;
        }
        // Both bytes are equal here, so both texts end together.
        if (ca == 0) {
            break;
        }
    }
    return HLIB_CMP_EQUAL;
}

extern "C" uint32 hlib_strcpy(char* dst, uint32 size, const char* src) {
    if (dst == nullptr || src == nullptr || size == 0) {
        return HLIB_E_NULL;
    }
    // Looks at no more than size - 1 bytes, which keeps one for the terminator. With "abcdef" and
    // size 4, "abc" is copied and src[3] is 'd', so the result is HLIB_E_TRUNCATED.
    const std::size_t len = strnlen(src, size - 1);
    std::memcpy(dst, src, len);
    dst[len] = 0;
    // src[len] is either src's NUL or its first byte that did not fit.
    return src[len] == 0 ? HLIB_OK : HLIB_E_TRUNCATED;
}

extern "C" uint32 hlib_strnchr(const char* s, int c, uint32 n, const char** found) {
    if (found == nullptr) {
        return HLIB_E_NULL;
    }
    *found = nullptr;
    if (s == nullptr || n == 0) {
        return HLIB_E_NULL;
    }
    const char want = static_cast<char>(c);
    for (uint32 i = 0; i < n; ++i) {
        // Tested before the NUL check, so a search for 0 finds the terminator.
        if (s[i] == want) {
            *found = s + i;
            return HLIB_OK;
        }
        if (s[i] == 0) {
            return HLIB_E_NOTFOUND;
        }
    }
    // The bound is a maximum length: the byte at index n still belongs to the text.
    if (s[n] == want) {
        *found = s + n;
        return HLIB_OK;
    }
    return HLIB_E_NOTFOUND;
}

extern "C" uint32 hlib_memset(void* p, int c, uint32 n) {
    if (p == nullptr || n == 0) {
        return HLIB_E_NULL;
    }
    std::memset(p, c & 0xFF, n);
    return HLIB_OK;
}

extern "C" uint32 hlib_memcpy(void* dst, const void* src, uint32 n) {
    if (dst == nullptr || src == nullptr) {
        return HLIB_E_NULL;
    }
    // Zero length succeeds here, whereas hlib_memset reports it as HLIB_E_NULL.
    if (n != 0) {
        std::memcpy(dst, src, n);
    }
    return HLIB_OK;
}

extern "C" uint32 hlib_memcmp(const void* a, const void* b, uint32 n) {
    if (a == nullptr || b == nullptr) {
        return HLIB_E_NULL;
    }
    if (n == 0) {
        return HLIB_CMP_EQUAL;
    }
    const int d = std::memcmp(a, b, n);
    // Just the sign of memcmp's result is defined, so it is mapped to fixed codes.
    return d == 0 ? HLIB_CMP_EQUAL : (d > 0 ? HLIB_CMP_GREATER : HLIB_CMP_SMALLER);
}
