// The unit's factory identity kept in small files of the system-data folder: where each file lies
// and the serial number read back from its file.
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

// The stored serial number (1 to 32 printable, non-blank characters) into buffer, NUL-terminated;
// the file read's result (1 when it stopped at the file's end). 0x80000000 with buffer emptied for
// a null buffer, a size below 33, a missing or empty file, or a file holding anything else.
[[nodiscard]] uint32 macbar_GetSerialNo(char* buffer, unsigned int size);

} // namespace MACBAR

#endif // MACBAR_IDENTITY_H
