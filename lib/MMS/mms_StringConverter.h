// String addresses and node-name slots: splitting, joining and measuring "/"-separated names.
#ifndef MMS_STRINGCONVERTER_H
#define MMS_STRINGCONVERTER_H

#include "hlib_defs.h"

namespace MMS {

// A node name's slot: at most 23 characters, zero-terminated and zero-filled.
inline constexpr uint32 kNodeNameSize = 24;

class StringConverter {
public:
    // Copies a name of 1 to 23 characters (counted within 24) and its terminator into slot;
    // MMS_E_BADARG for a null argument or a length of 0 or 24.
    [[nodiscard]] static uint32 nodeNameCopy(char* slot, char const* name);
    // Splits a leading root name off an address that starts with "/" (leading and following
    // separators skipped); otherwise no root name and the whole address as the rest, its length
    // counting the terminator when one lies within length. Missing parts answer null and 0.
    // MMS_E_BADARG for a null output, MMS_E_NOTFOUND for a null address with a non-zero length.
    [[nodiscard]] static uint32 getRootName(char const** outRoot, uint32* outRootLength, char const** outRest,
                                            uint32* outRestLength, char const* address, uint32 length);
    // The number of leading "/" (length when nothing else is there); MMS_E_BADARG for a null argument.
    [[nodiscard]] static uint32 separatorCounter(uint32* out, uint32 length, char const* address);
    // The first name's length and where the rest begins (length when nothing follows);
    // MMS_E_BADARG for a null argument or length 0.
    [[nodiscard]] static uint32 getAddressFirstNameSize(uint32* outNameLength, uint32* outRestOffset,
                                                        char const* address, uint32 length);
    // Appends "/" (unless the buffer is empty and leadingSlash is clear) and name, always
    // terminated; MMS_E_BADARG (buffer unchanged) unless separator, name and terminator fit in size.
    [[nodiscard]] static uint32 appendStringAddress(char* buffer, uint32 size, char const* name, bool leadingSlash);
    // Adds the name's length plus 1 for its separator (the first name only with leadingSlash).
    [[nodiscard]] static uint32 getAddressSize(uint32* inOut, char const* name, bool leadingSlash);
};

} // namespace MMS

#endif // MMS_STRINGCONVERTER_H
