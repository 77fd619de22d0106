/*
 * Converts between byte arrays and numbers with the most significant byte first, whatever the
 * machine's own order. The signed and float forms build on the same byte loops.
 */
#include "comctrl_Utility.h"

#include "comctrl_Defs.h"

#include <cstring>

namespace ComControl {

unsigned Utility::toUint(const unsigned char* p, unsigned n) {
    if (p == nullptr || n == 0 || n > 4) return 0;
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

int Utility::toInt(const unsigned char* p, unsigned n) {
    if (p == nullptr || n == 0 || n > 4) return 0;
    // Starting from all ones carries the sign into the unread upper bytes: FF FE gives 0xFFFFFFFE,
    // which is -2. With four bytes the seed is shifted out entirely.
    unsigned v = (p[0] & 0x80u) != 0 ? 0xFFFFFFFFu : 0u;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    return static_cast<int>(v);
}

float Utility::toFloat(const unsigned char* p) {
    if (p == nullptr) return 2147483648.0f;
    const uint32 bits = toUint(p, 4);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32 Utility::fromUint(unsigned char* p, unsigned n, unsigned value) {
    if (p == nullptr || n == 0 || n > 4) return COMCTRL_E_FAIL;
    // For n = 3 the shifts are 16, 8 and 0, so 0x11223344 is stored as 22 33 44.
    for (unsigned i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(value >> (8 * (n - 1 - i)));
    return COMCTRL_OK;
}

uint32 Utility::fromInt(unsigned char* p, unsigned n, int value) { return fromUint(p, n, static_cast<unsigned>(value)); }

uint32 Utility::fromFloat(unsigned char* p, float value) {
    if (p == nullptr) return COMCTRL_E_FAIL;
    uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return fromUint(p, 4, bits);
}

}  // namespace ComControl
