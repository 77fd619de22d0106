// Shared encoding steps of the single-character types HUnicode and HChar.
#ifndef HLIB_CHARCODEC_H
#define HLIB_CHARCODEC_H

#include "hlib_ctype.h"
#include "hlib_defs.h"

// Result codes of the character types.
#define HLIB_CHR_E_NULL ((uint32)0x80000001u)       // null input or output pointer
#define HLIB_CHR_E_SPACE ((uint32)0x80000002u)      // the output does not fit
#define HLIB_CHR_E_NOTREPR ((uint32)0x80000003u)    // not representable in ASCII or Latin-1
#define HLIB_CHR_E_SHORT ((uint32)0x80000004u)      // input too short for the character
#define HLIB_CHR_E_MALFORMED ((uint32)0x80000005u)  // malformed input
#define HLIB_CHR_E_RANGE ((uint32)0x80000007u)      // value outside the type's range
#define HLIB_CHR_E_MBCS ((uint32)0x80000008u)       // multi-byte code pages are not supported
#define HLIB_CHR_S_PAIR ((uint32)6u)                // two UTF-16 units were consumed

namespace HLIB {
namespace charcodec {

// Outcome of decoding one character; value is meaningful when 'valueSet'.
struct Decoded {
    uint32 result;
    unsigned int used;
    uint32 value;
    bool valueSet;
};

// One character from UTF-8; values at or above 'limit' give the substitute and the range code.
Decoded fromUTF8(unsigned char const* p, unsigned int n, uint32 limit, uint32 substitute);
// One code point from UTF-16 (big-endian unless 'little'); surrogate pairs combined.
Decoded fromUTF16(unsigned char const* p, unsigned int n, bool little);

uint32 toUTF8(uint32 cp, unsigned char* p, unsigned int n, unsigned int* used);
uint32 toUTF16(uint32 cp, unsigned char* p, unsigned int n, unsigned int* used, bool little);

inline void setUsed(unsigned int* used, unsigned int v) {
    if (used != nullptr) {
        *used = v;
    }
}

inline bool isHighSurrogateUnit(uint32 u) { return (u & ~0x3FFu) == 0xD800u; }
inline bool isLowSurrogateUnit(uint32 u) { return (u & ~0x3FFu) == 0xDC00u; }
inline bool isSurrogateUnit(uint32 u) { return (u & ~0x7FFu) == 0xD800u; }

inline uint32 combineSurrogates(uint32 hi, uint32 lo) { return 0x10000u + ((hi & 0x3FFu) << 10) + (lo & 0x3FFu); }

// The ASCII classes: false above 0x7F.
inline bool inClass(uint32 cp, int (*cls)(int)) { return cp < 0x80u && cls(static_cast<int>(cp)) != 0; }
inline uint32 asciiUpper(uint32 cp) { return cp < 0x80u ? static_cast<uint32>(hlib_toupper(static_cast<int>(cp))) : cp; }
inline uint32 asciiLower(uint32 cp) { return cp < 0x80u ? static_cast<uint32>(hlib_tolower(static_cast<int>(cp))) : cp; }

}  // namespace charcodec
}  // namespace HLIB

#endif  // HLIB_CHARCODEC_H
