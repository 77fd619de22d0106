/*
 * Splits, joins and measures "/"-separated addresses without allocating: the splitting methods
 * answer with pointers into the caller's text, or with lengths and offsets. Their scans stop at
 * the given length or at a terminator, whichever comes first, so an address needs no terminator.
 * getAddressSize adds up what repeated appendStringAddress calls write, without the final
 * terminator.
 */
#include "mms_StringConverter.h"

#include "mms_Function.h"
#include "mms_Result.h"

#include <cstring>

namespace MMS {

uint32 StringConverter::nodeNameCopy(char* slot, char const* name) {
    if (slot == nullptr || name == nullptr) {
        return MMS_E_BADARG;
    }
    const uint32 length = mmsStrnlen(name, kNodeNameSize);
    if (length == 0 || length >= kNodeNameSize) {
        return MMS_E_BADARG;
    }
    // Writes length + 1 bytes; the rest of the slot keeps its content, so it is zero-filled only
    // if the caller cleared it before.
    std::memcpy(slot, name, length);
    slot[length] = '\0';
    return MMS_OK;
}

uint32 StringConverter::getRootName(char const** outRoot, uint32* outRootLength, char const** outRest,
                                    uint32* outRestLength, char const* address, uint32 length) {
    if (outRoot == nullptr || outRootLength == nullptr || outRest == nullptr || outRestLength == nullptr) {
        return MMS_E_BADARG;
    }
    *outRoot = nullptr;
    *outRootLength = 0;
    *outRest = nullptr;
    *outRestLength = 0;
    if (address == nullptr) {
        return length != 0 ? MMS_E_NOTFOUND : MMS_OK;
    }
    const uint32 text = mmsStrnlen(address, length);
    if (text == 0) {
        return MMS_OK;
    }
    // The address's own length: its terminator counts when it lies within length.
    const uint32 total = text < length ? text + 1 : length;
    if (address[0] != '/') {
        *outRest = address;
        *outRestLength = total;
        return MMS_OK;
    }
    // For "//ab/cd" with length 10, text is 7 and total 8: the root is the 2 characters at offset
    // 2, the rest starts at offset 5 and has length 3, terminator included.
    uint32 i = 0;
    while (i < text && address[i] == '/') {
        ++i;
    }
    const uint32 nameStart = i;
    while (i < text && address[i] != '/') {
        ++i;
    }
    if (i > nameStart) {
        *outRoot = address + nameStart;
        *outRootLength = i - nameStart;
    }
    while (i < text && address[i] == '/') {
        ++i;
    }
    // Tested against text, not total, so "/ab/" answers no rest instead of a lone terminator.
    if (i < text) {
        *outRest = address + i;
        *outRestLength = total - i;
    }
    return MMS_OK;
}

uint32 StringConverter::separatorCounter(uint32* out, uint32 length, char const* address) {
    if (out == nullptr || address == nullptr) {
        return MMS_E_BADARG;
    }
    // "//ab" gives 2, but "//" with length 5 gives 5: an address of separators alone counts as
    // used up.
    uint32 i = 0;
    while (i < length && address[i] == '/') {
        ++i;
    }
    *out = (i == length || address[i] == '\0') ? length : i;
    return MMS_OK;
}

uint32 StringConverter::getAddressFirstNameSize(uint32* outNameLength, uint32* outRestOffset, char const* address,
                                                uint32 length) {
    if (outNameLength == nullptr || outRestOffset == nullptr || address == nullptr || length == 0) {
        return MMS_E_BADARG;
    }
    // "ab//cd" with length 6 gives name length 2 and rest offset 4; "ab" with length 8 gives 2 and
    // 8.
    uint32 i = 0;
    while (i < length && address[i] != '/' && address[i] != '\0') {
        ++i;
    }
    *outNameLength = i;
    while (i < length && address[i] == '/') {
        ++i;
    }
    *outRestOffset = (i == length || address[i] == '\0') ? length : i;
    return MMS_OK;
}

uint32 StringConverter::appendStringAddress(char* buffer, uint32 size, char const* name, bool leadingSlash) {
    if (buffer == nullptr || name == nullptr || size == 0) {
        return MMS_E_BADARG;
    }
    const uint32 current = mmsStrnlen(buffer, size);
    // No terminator within size means there is no end to append to.
    if (current == size) {
        return MMS_E_BADARG;
    }
    const uint32 separator = (current > 0 || leadingSlash) ? 1 : 0;
    // A name of size characters or more counts as size, which fails the fit test below before
    // anything is copied.
    const uint32 nameLength = mmsStrnlen(name, size);
    // Separator, name and terminator must all fit: the result is always a C text.
    if (static_cast<uint64>(current) + separator + nameLength + 1 > size) {
        return MMS_E_BADARG;
    }
    char* end = buffer + current;
    if (separator != 0) {
        *end++ = '/';
    }
    std::memcpy(end, name, nameLength);
    end[nameLength] = '\0';
    return MMS_OK;
}

uint32 StringConverter::getAddressSize(uint32* inOut, char const* name, bool leadingSlash) {
    if (inOut == nullptr || name == nullptr) {
        return MMS_E_BADARG;
    }
    const uint32 separator = (*inOut != 0 || leadingSlash) ? 1 : 0;
    *inOut += mmsStrnlen(name, kNodeNameSize) + separator;
    return MMS_OK;
}

} // namespace MMS
