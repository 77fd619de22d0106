// The one-byte mask over item names in the product's archives; every packer and unpacker of them
// uses this value.
#ifndef COMMON_KRVARCHIVENAMEMASK_H
#define COMMON_KRVARCHIVENAMEMASK_H

namespace KRV {

constexpr unsigned char kArchiveNameMask = 0x5A;

}  // namespace KRV

#endif  // COMMON_KRVARCHIVENAMEMASK_H
