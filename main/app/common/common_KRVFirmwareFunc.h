// Firmware files of the product: the update container's name prefix, the finders of the container,
// the image and the audio-network module's firmware in a folder, and the MD5 digest of a file.
#ifndef COMMON_KRVFIRMWAREFUNC_H
#define COMMON_KRVFIRMWAREFUNC_H

#include "hlib_defs.h"

#include <string>

namespace KRV {

// The product name and "_updater_"; a version text and ".bin" follow in a saved container.
[[nodiscard]] std::string getFirmwareMbdfFilePrefix();
// Each gives the first matching file name of the folder, without the folder; "" when none.
[[nodiscard]] std::string findFirmwareMbdfFileName(const std::string& directory);
[[nodiscard]] std::string findFirmwareImageFileName(const std::string& directory);
[[nodiscard]] std::string findDanteFirmwareFileName(const std::string& directory);
// The same for a given product name.
[[nodiscard]] std::string findDanteFirmwareFileName(const std::string& directory, const char* productName);
// The first regular file whose first prefixLength - 1 characters are those of prefix and whose
// last extensionLength characters, its terminating zero counted, are extension's.
[[nodiscard]] std::string findFirmwareFileName(const std::string& directory, const char* prefix,
                                               unsigned int prefixLength, const char* extension,
                                               unsigned int extensionLength);

// The digest of the file's contents in the first 16 bytes of buffer, the rest zero-filled; 0.
// 0x80000000 for a null argument or a size below 16 (buffer untouched), and for a file that
// cannot be opened or read (buffer all zeros).
uint32 calcMD5FromFile(const char* path, unsigned char* buffer, unsigned int size);

}  // namespace KRV

#endif  // COMMON_KRVFIRMWAREFUNC_H
