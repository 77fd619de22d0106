// The unit's factory identity kept in small files of the system-data folder: the product model
// name, the pair of MAC addresses and the serial number, each with plain result codes (0 success,
// 0x80000000 failure).
#ifndef MACBAR_IDENTITY_H
#define MACBAR_IDENTITY_H

#include "hlib_defs.h"

#include <string>

namespace MACBAR {

enum FileKind : uint32 {
    FILE_MAC_ADDRESS = 0,
    FILE_SERIAL_NO = 2,
};

// The system-data folder, "/", the product model name and the kind's extension (".env",
// ".serialno"); empty for another kind.
[[nodiscard]] std::string getFilePath(uint32 kind);

// The product model name, which also names the files.
[[nodiscard]] const char* macbar_GetProductName();

// Stores text (exactly 12 hexadecimal digits, either case) and the address after it as the MAC
// address file; count must be 2. The file is replaced whole or not at all.
[[nodiscard]] uint32 macbar_WriteMACAddress(unsigned int count, const char* text);

// The first stored address as 12 upper-case hexadecimal digits and a NUL; size at least 13. On a
// failure after the buffer was checked its first byte is NUL.
[[nodiscard]] uint32 macbar_GetMACAddress(char* buffer, unsigned int size);

// Removes the MAC address file; count must be 2. A missing file is no failure.
[[nodiscard]] uint32 macbar_ClearMACAddress(unsigned int count);

// Stores 1 to 32 printable, non-blank characters as the serial number, without a line end. The
// file is replaced whole or not at all.
[[nodiscard]] uint32 macbar_WriteSerialNo(const char* text);

// The stored serial number (1 to 32 printable, non-blank characters) into buffer, NUL-terminated;
// the file read's result (1 when it stopped at the file's end). 0x80000000 with buffer emptied for
// a null buffer, a size below 33, a missing or empty file, or a file holding anything else.
[[nodiscard]] uint32 macbar_GetSerialNo(char* buffer, unsigned int size);

// Removes the serial number file; always 0.
uint32 macbar_ClearSerialNo();

} // namespace MACBAR

#endif // MACBAR_IDENTITY_H
