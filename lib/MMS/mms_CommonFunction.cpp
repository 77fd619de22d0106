/*
 * Provides stateless helpers on raw memory: a byte-order test, byte reversal, stepping of index
 * vectors, changes to runs of flag bits, and byte scans. The bitmap functions count bits from the
 * most significant one and report whether anything really changed. Bit runs and scans handle large
 * units first where they can and finish with single bytes or part of one, so they stay within the
 * given range.
 */
#include "mms_CommonFunction.h"

#include "mms_Result.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MMS {

// Reads the byte at the lowest address of 0x0102: it is 0x01 when the high byte is stored first,
// 0x02 otherwise.
bool CommonFunction::isBigEndian() {
    const uint16 probe = 0x0102;
    uint8 first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0x01;
}

uint32 CommonFunction::swapEndian(void* value, uint32 size) {
    if (value == nullptr || (size != 2 && size != 4 && size != 8)) {
        return MMS_OK;
    }
    uint8* bytes = static_cast<uint8*>(value);
    // Stops at half the size, since going on would swap each pair back. For size 4 it swaps bytes
    // 0 and 3, then 1 and 2.
    for (uint32 i = 0; i < size / 2; ++i) {
        const uint8 t = bytes[i];
        bytes[i] = bytes[size - 1 - i];
        bytes[size - 1 - i] = t;
    }
    return MMS_OK;
}

uint32 CommonFunction::incrementVector(uint32* current, uint32 const* minimum, uint32 const* maximum,
                                       uint32 levels) {
    if (levels == 0) {
        return MMS_OK;
    }
    if (current == nullptr || minimum == nullptr || maximum == nullptr) {
        return MMS_E_BADARG;
    }
    // Runs as a separate pass before stepping: in one loop, a bad level could turn up after later
    // levels had already been reset.
    for (uint32 i = 0; i < levels; ++i) {
        if (minimum[i] > maximum[i]) {
            return MMS_E_BADARG;
        }
        if (current[i] < minimum[i] || current[i] > maximum[i]) {
            return MMS_E_NOTFOUND;
        }
    }
    // A level with room takes the step and ends the call; a full one returns to its minimum and
    // carries to the level before it. With minimum {0,0} and maximum {1,2}, {0,2} becomes {1,0},
    // and {1,2} becomes {0,0} and reports the wrap.
    for (uint32 i = levels; i-- > 0;) {
        if (current[i] < maximum[i]) {
            ++current[i];
            return MMS_OK;
        }
        current[i] = minimum[i];
    }
    return MMS_VECTOR_WRAPPED;
}

uint32 CommonFunction::incrementDigit(uint32* current, uint32 minimum, uint32 maximum) {
    if (current == nullptr || minimum > maximum) {
        return MMS_E_BADARG;
    }
    if (*current < minimum || *current > maximum) {
        return MMS_E_NOTFOUND;
    }
    // Unlike incrementVector, this does not wrap: the value stays at the maximum.
    if (*current == maximum) {
        return MMS_E_REFUSED;
    }
    ++*current;
    return MMS_OK;
}

namespace {

// Applies mask within one byte; true when the byte changed.
bool applyMask(uint8& byte, uint8 mask, bool on) {
    uint8 const next = on ? uint8(byte | mask) : uint8(byte & ~mask);
    bool const changed = next != byte;
    byte = next;
    return changed;
}

// The bits from (bit & 7) to (bit & 7) + n - 1 of one byte, most significant first.
uint8 runMask(uint32 firstInByte, uint32 n) {
    // top drops the bits before the run, below marks those after it. For firstInByte 2 and n 3
    // they are 0x3F and 0x07, giving 0x38. The sum firstInByte + n must not exceed 8.
    uint32 const top = 0xFFu >> firstInByte;
    uint32 const below = 0xFFu >> (firstInByte + n);
    return uint8(top & ~below);
}

} // namespace

uint32 CommonFunction::dirtyFlagRengeController(uint8* bitmap, uint32 start, uint32 count, bool on) {
    if (bitmap == nullptr || count == 0) {
        return MMS_OK;
    }
    bool changed = false;
    // Positions are 64-bit so that start + count cannot wrap. Start 5 and count 14 give end 19:
    // mask 0x07 in byte 0, all of byte 1, then mask 0xE0 in byte 2.
    uint64_t bit = start;
    uint64_t const end = uint64_t(start) + count;
    // Partial first byte.
    if ((bit & 7u) != 0) {
        uint32 const first = uint32(bit & 7u);
        // The minimum matters when the run ends inside its first byte: start 2 and count 3 give n
        // 3, not 6.
        uint32 const n = uint32(std::min<uint64_t>(8u - first, end - bit));
        changed |= applyMask(bitmap[bit >> 3], runMask(first, n), on);
        bit += n;
    }
    // Whole bytes.
    uint8 const fill = on ? 0xFF : 0x00;
    while (end - bit >= 8) {
        uint8& byte = bitmap[bit >> 3];
        if (byte != fill) {
            byte = fill;
            changed = true;
        }
        bit += 8;
    }
    // Partial last byte.
    if (bit < end) {
        changed |= applyMask(bitmap[bit >> 3], runMask(0, uint32(end - bit)), on);
    }
    return changed ? MMS_S_CHANGED : MMS_OK;
}

uint32 CommonFunction::dirtyFlagRangeCopy(uint8* dest, uint32 destStart, uint8 const* source, uint32 sourceStart,
                                          uint32 count) {
    if (dest == nullptr) {
        return MMS_E_BADARG;
    }
    if (source == nullptr) {
        return dirtyFlagRengeController(dest, destStart, count, false);
    }
    bool changed = false;
    // Goes bit by bit because the two runs may start at different places within a byte. It copies
    // upwards, so if both runs share a bitmap and the destination overlaps the source from above,
    // bits already overwritten are read again.
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t const s = sourceStart + i;
        uint64_t const d = destStart + i;
        bool const on = (source[s >> 3] & bitShiftTable[s & 7u]) != 0;
        changed |= applyMask(dest[d >> 3], bitShiftTable[d & 7u], on);
    }
    return changed ? MMS_S_CHANGED : MMS_OK;
}

bool CommonFunction::anyByteSet(uint8 const* bytes, uint64_t count) {
    auto word = [](uint8 const* p) {
        uint64_t w;
        // memcpy allows a word to be read from any alignment.
        std::memcpy(&w, p, 8);
        return w;
    };
    uint64_t i = 0;
    // Four words are ORed to need one test per 32 bytes. For count 45 this covers 32 bytes, the
    // next loop 8 and the last one 5.
    for (; i + 32 <= count; i += 32) {
        if ((word(bytes + i) | word(bytes + i + 8) | word(bytes + i + 16) | word(bytes + i + 24)) != 0) {
            return true;
        }
    }
    for (; i + 8 <= count; i += 8) {
        if (word(bytes + i) != 0) {
            return true;
        }
    }
    for (; i < count; ++i) {
        if (bytes[i] != 0) {
            return true;
        }
    }
    return false;
}

// When from is not below to, nothing is read and from is returned.
uint64_t CommonFunction::firstDifference(uint8 const* a, uint8 const* b, uint64_t from, uint64_t to) {
    uint64_t i = from;
    auto word = [](uint8 const* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
#if defined(__SSE2__)
    while (i + 64 <= to) {
        auto same = [&](uint64_t at) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(a + at)),
                                  _mm_loadu_si128(reinterpret_cast<__m128i const*>(b + at)));
        };
        // Equal bytes compare as 0xFF, so the AND is all ones only if all 64 bytes match. On a
        // mismatch i stays at the start of the block and the narrower loops below find the exact
        // byte.
        __m128i const all =
            _mm_and_si128(_mm_and_si128(same(i), same(i + 16)), _mm_and_si128(same(i + 32), same(i + 48)));
        if (_mm_movemask_epi8(all) != 0xFFFF) {
            break;
        }
        i += 64;
    }
#endif
    // Four words at a time while nothing differs, then the differing word's first byte.
    while (i + 32 <= to) {
        uint64_t const d = (word(a + i) ^ word(b + i)) | (word(a + i + 8) ^ word(b + i + 8)) |
                           (word(a + i + 16) ^ word(b + i + 16)) | (word(a + i + 24) ^ word(b + i + 24));
        if (d != 0) {
            break;
        }
        i += 32;
    }
    while (i + 8 <= to && word(a + i) == word(b + i)) {
        i += 8;
    }
    // At most eight bytes are left to compare here. Going byte by byte makes the position
    // independent of the host's byte order.
    while (i < to && a[i] == b[i]) {
        ++i;
    }
    return i;
}

} // namespace MMS
