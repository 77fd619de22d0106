// HChar: one 8-bit character with the operations of HUnicode; the space stands in for what it cannot hold.
#ifndef HLIB_HCHAR_H
#define HLIB_HCHAR_H

#include "hlib_charCodec.h"
#include "hlib_defs.h"

namespace HLIB {

// Anything beyond 0xFF becomes the space; ASCII sources stay 7-bit as for HUnicode.
class HChar : public charcodec::HCharacter<uint8, 0x100u, 0x20u> {
public:
    using HCharacter::HCharacter;
};

}  // namespace HLIB

#endif  // HLIB_HCHAR_H
