// Unique ids for stored data, with the hardware-address and clock readers under them, and a byte comparison.
#ifndef FSW_FILEUTIL_H
#define FSW_FILEUTIL_H

#include "hlib_defs.h"

#include <stdbool.h>

// Bytes of a unique id.
#define FILE_UUID_SIZE 16u

HLIB_EXTERN_C_BEGIN

// Copies the hardware address of the first Ethernet interface with an IPv4 address (read once per
// process) into the first min(size, 6) bytes after zeroing size bytes.
HLIB_NODISCARD uint32 file_ReadMacAdrs(unsigned char* buffer, unsigned int size);
// Seconds since 1970-01-01 UTC, cut to 32 bits.
HLIB_NODISCARD uint32 file_GetSystemTime(unsigned int* seconds);
// 16 bytes: hardware address, time (LSB first), two 24-bit generator values (LSB first).
// Safe to call from any thread: no two calls get the same generator step.
HLIB_NODISCARD uint32 file_getUuid(unsigned char* id, unsigned int size);
HLIB_NODISCARD uint32 file_compareData(unsigned char const* a, unsigned char const* b, unsigned int size,
                                       bool* equal);

HLIB_EXTERN_C_END

#endif  // FSW_FILEUTIL_H
