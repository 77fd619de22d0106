// The event executor: runs the unit's answers and the unit-side requests; here its PIN digest.
#ifndef COMMON_BASALTEVENTEXECUTOR_H
#define COMMON_BASALTEVENTEXECUTOR_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <string>

namespace BASALT {

class BasaltEventExecutor {
public:
    // The 16-byte MD5 digest (a binary value) of the value's binary form followed by the
    // "Profile" session key's, read at the call; without a readable key, of the value alone.
    // PINs travel and are stored only as this digest.
    [[nodiscard]] static HVariant scrambledHash(const HVariant& value);
    // A 32-bit number or float: its 4 bytes in host order; a text: its characters; a binary
    // value: its bytes; anything else: nothing.
    [[nodiscard]] static std::string convertToBinary(const HVariant& value);
};

}  // namespace BASALT

#endif  // COMMON_BASALTEVENTEXECUTOR_H
