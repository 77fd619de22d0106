// Big-endian packing of 1- to 4-byte numbers and IEEE singles.
#ifndef COMCTRL_UTILITY_H
#define COMCTRL_UTILITY_H

#include "hlib_defs.h"

namespace ComControl {

class Utility {
public:
    // 0 without p or for n outside 1..4.
    [[nodiscard]] static unsigned toUint(const unsigned char* p, unsigned n);
    // Sign-extended from the first byte's top bit; 0 without p or for n outside 1..4.
    [[nodiscard]] static int toInt(const unsigned char* p, unsigned n);
    // 2147483648.0 without p.
    [[nodiscard]] static float toFloat(const unsigned char* p);
    // The low n bytes of value, most significant first; 0x80000000 without p or for n outside 1..4.
    static uint32 fromUint(unsigned char* p, unsigned n, unsigned value);
    static uint32 fromInt(unsigned char* p, unsigned n, int value);
    static uint32 fromFloat(unsigned char* p, float value);
};

}  // namespace ComControl

#endif  // COMCTRL_UTILITY_H
