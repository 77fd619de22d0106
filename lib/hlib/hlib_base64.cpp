/*
 * Converts bytes to Base64 text three at a time and turns text back into bytes bit by bit. The
 * encoder takes its space check from the same formula as the public length function, and the
 * decoder calls its length function first, so sizes are settled before any output is written.
 * There is no shared state.
 */
#include "hlib_base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Computed in 64 bits so that a length near 4 GiB is refused instead of wrapping.
uint64 encodeLength64(uint32 n) { return (uint64(n) + 2u) / 3u * 4u + 1u; }

int decodeValue(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

}  // namespace

extern "C" uint32 hlib_getBase64EncodeLength(const void* data, uint32 n) {
    if (data == nullptr || n == 0) {
        return 0;
    }
    // The length counts the NUL: 4 bytes give (4 + 2) / 3 * 4 + 1 = 9.
    const uint64 len = encodeLength64(n);
    return len > 0xFFFFFFFFull ? 0u : static_cast<uint32>(len);
}

extern "C" uint32 hlib_encodeBase64(char* out, uint32* written, uint32 outSize, const uint8* data, uint32 n) {
    if (out == nullptr || outSize == 0) {
        return HLIB_BASE64_E_ARG;
    }
    if (data == nullptr || n == 0) {
        out[0] = '\0';
        if (written != nullptr) {
            *written = 0;
        }
        return HLIB_OK;
    }
    const uint64 need = encodeLength64(n);
    if (uint64(outSize) < need) {
        return HLIB_BASE64_E_SPACE;
    }
    char* o = out;
    uint32 i = 0;
    // Comparing n - i instead of i + 3 avoids wraparound for n near the 32-bit limit; i never
    // passes n. The bytes of "Man" form 0x4D616E, whose six-bit groups 19, 22, 5 and 46 give
    // "TWFu".
    for (; n - i >= 3; i += 3) {
        const uint32 v = uint32(data[i]) << 16 | uint32(data[i + 1]) << 8 | data[i + 2];
        *o++ = kAlphabet[(v >> 18) & 0x3F];
        *o++ = kAlphabet[(v >> 12) & 0x3F];
        *o++ = kAlphabet[(v >> 6) & 0x3F];
        *o++ = kAlphabet[v & 0x3F];
    }
    // Two leftover bytes fill three digits, the last padded with two zero bits; one leftover byte
    // fills two digits, padded with four.
    if (n - i == 2) {
        const uint32 v = uint32(data[i]) << 16 | uint32(data[i + 1]) << 8;
        *o++ = kAlphabet[(v >> 18) & 0x3F];
        *o++ = kAlphabet[(v >> 12) & 0x3F];
        *o++ = kAlphabet[(v >> 6) & 0x3F];
        *o++ = '=';
    } else if (n - i == 1) {
        const uint32 v = uint32(data[i]) << 16;
        *o++ = kAlphabet[(v >> 18) & 0x3F];
        *o++ = kAlphabet[(v >> 12) & 0x3F];
        *o++ = '=';
        *o++ = '=';
    }
    *o = '\0';
    // The count includes the closing NUL, so 3 bytes report 5.
    if (written != nullptr) {
        *written = static_cast<uint32>(need);
    }
    return HLIB_OK;
}

extern "C" uint32 hlib_getBase64DecodeLength(uint32* length, const char* text, uint32 n) {
    if (length == nullptr) {
        return HLIB_BASE64_E_ARG;
    }
    *length = 0;
    if (text == nullptr || n == 0) {
        return HLIB_OK;
    }
    uint32 len = 0;
    while (len < n && text[len] != '\0') {
        ++len;
    }
    if (len == 0) {
        return HLIB_OK;
    }
    // Unpadded text is refused here. Past this point len is at least 4, which keeps the len - 2
    // index below in bounds.
    if (len % 4 != 0) {
        return HLIB_BASE64_E_FORMAT;
    }
    uint64 d = uint64(len) / 4u * 3u;
    // "QQ==" has length 4, so 3 - 2 = 1 byte.
    if (text[len - 2] == '=') {
        d -= 2;
    } else if (text[len - 1] == '=') {
        d -= 1;
    }
    *length = static_cast<uint32>(d);
    return HLIB_OK;
}

extern "C" uint32 hlib_decodeBase64(uint8* out, uint32* written, uint32 outSize, const char* text, uint32 n) {
    if (text == nullptr && n > 0) {
        return HLIB_BASE64_E_ARG;
    }
    if (out == nullptr && outSize > 0) {
        return HLIB_BASE64_E_ARG;
    }
    // Cleared before the text is examined, so later failures report 0 bytes; the argument errors
    // above leave it untouched.
    if (written != nullptr) {
        *written = 0;
    }
    uint32 d = 0;
    if (text != nullptr && n > 0) {
        const uint32 r = hlib_getBase64DecodeLength(&d, text, n);
        if (HLIB_FAILED(r)) {
            return r;
        }
        if (d > outSize) {
            return HLIB_BASE64_E_SPACE;
        }
    }
    // The loop below only ORs in set bits, so the buffer must start at zero. This also clears the
    // bytes beyond the decoded length.
    if (outSize > 0) {
        std::memset(out, 0, outSize);
    }
    // Stops the padding bits from being written: "QQ==" carries 12 bits, of which the first 8 give
    // 0x41 and the last 4 are dropped.
    const uint64 limitBits = uint64(d) * 8u;
    uint64 bit = 0;
    for (uint32 i = 0; i < n; ++i) {
        const char ch = text[i];
        if (ch == '=' || ch == '\0') {
            break;
        }
        const int v = decodeValue(ch);
        // Bytes decoded before the bad character stay in out, while written remains 0.
        if (v < 0) {
            return HLIB_BASE64_E_FORMAT;
        }
        for (int b = 5; b >= 0 && bit < limitBits; --b, ++bit) {
            if ((v >> b) & 1) {
                out[bit >> 3] |= uint8(0x80u >> (bit & 7u));
            }
        }
    }
    if (written != nullptr) {
        *written = d;
    }
    return HLIB_OK;
}
