// Result codes and sizes of the meter datagrams.
#ifndef HMDP_DEFS_H
#define HMDP_DEFS_H

#include "hlib_defs.h"

namespace HMDP {

inline constexpr uint32 HMDP_OK = 0;
inline constexpr uint32 HMDP_E_FAIL = 0x80000000u;
inline constexpr uint32 HMDP_BLOCKED = 4;  // sendMeter: the last send has not completed

inline constexpr unsigned kMaxDatagramSize = 1400;
inline constexpr unsigned kPacketHeaderSize = 20;
inline constexpr unsigned kBlockHeaderSize = 8;
inline constexpr unsigned kMaxCodeLength = 4;
// A reader takes extended areas of at most this length (their own 4 bytes included).
inline constexpr unsigned kMaxExtendedLength = 1024;

}  // namespace HMDP

#endif  // HMDP_DEFS_H
