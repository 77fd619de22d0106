// The 16-bit checksum of file-transfer data.
#ifndef SCP_SCPCHECKSUM_H
#define SCP_SCPCHECKSUM_H

#include "hlib_defs.h"

namespace SCP {

// Sum of little-endian 16-bit words (an odd last byte on its own) in 32 bits, folded once, not
// inverted; in the low 16 bits. 0 for null data.
unsigned int scp_calcChecksum(const unsigned char* data, unsigned int length);

}  // namespace SCP

#endif  // SCP_SCPCHECKSUM_H
