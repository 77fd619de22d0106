// Unique ids for stored data, with the hardware-address and clock readers under them, and a byte comparison.
#ifndef FSW_FILEUTIL_H
#define FSW_FILEUTIL_H

#include "hlib_defs.h"

#include <stdbool.h>

#ifdef __cplusplus
#include <vector>
#endif

// Bytes of a unique id.
#define FILE_UUID_SIZE 16u

HLIB_EXTERN_C_BEGIN

// Copies the hardware address of the first Ethernet interface with an IPv4 address (read once per
// process) into the first min(size, 6) bytes after zeroing size bytes.
HLIB_NODISCARD uint32 file_ReadMacAdrs(unsigned char* buffer, unsigned int size);
// Seconds since 1970-01-01 UTC, cut to 32 bits.
HLIB_NODISCARD uint32 file_GetSystemTime(unsigned int* seconds);
// 16 bytes: hardware address, time (LSB first), two 24-bit generator values (LSB first). A host
// without a hardware address gets 47 random bits with the multicast bit set in its place, drawn
// once per process. Safe to call from any thread: no two calls get the same generator step.
HLIB_NODISCARD uint32 file_getUuid(unsigned char* id, unsigned int size);
HLIB_NODISCARD uint32 file_compareData(unsigned char const* a, unsigned char const* b, unsigned int size,
                                       bool* equal);

HLIB_EXTERN_C_END

#ifdef __cplusplus
namespace OSSUPPORT {
struct NetworkInterface;
}  // namespace OSSUPPORT

namespace FSW {

// The interface list the hardware address is read from; null restores the system's. The address
// read and the random stand-in are forgotten, so that the next id reads again (tests).
typedef uint32 (*InterfaceLister)(std::vector<OSSUPPORT::NetworkInterface>& list);
void setInterfaceListerForTest(InterfaceLister lister);

}  // namespace FSW
#endif

#endif  // FSW_FILEUTIL_H
