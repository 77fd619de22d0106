/*
 * Sums the data byte by byte, so the buffer needs no alignment and the host's byte order does not
 * matter.
 */
#include "scp_ScpChecksum.h"

namespace SCP {

unsigned int scp_calcChecksum(const unsigned char* data, unsigned int length) {
    if (data == nullptr) return 0;
    uint32 sum = 0;
    unsigned int i = 0;
    for (; i + 1 < length; i += 2) {
        sum += static_cast<uint32>(data[i]) | (static_cast<uint32>(data[i + 1]) << 8);
    }
    if (i < length) sum += data[i];
    // A carry out of the fold is dropped: 0x1FFFF gives 1 + 0xFFFF = 0x10000, which becomes 0.
    return ((sum >> 16) + (sum & 0xFFFFu)) & 0xFFFFu;
}

}  // namespace SCP
