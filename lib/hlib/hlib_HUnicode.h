// HUnicode: one Unicode code point (at most U+10FFFF) with classification and encodings.
#ifndef HLIB_HUNICODE_H
#define HLIB_HUNICODE_H

#include "hlib_charCodec.h"
#include "hlib_defs.h"

namespace HLIB {

// Anything beyond U+10FFFF becomes U+FFFD.
class HUnicode : public charcodec::HCharacter<uint32, 0x110000u, 0xFFFDu> {
public:
    using HCharacter::HCharacter;
};

}  // namespace HLIB

#endif  // HLIB_HUNICODE_H
