// Cutting texts to a byte budget without splitting a UTF-8 character.
#ifndef OAK_OAKXWPRESETPEQ_H
#define OAK_OAKXWPRESETPEQ_H

#include "hlib_defs.h"

#include <string>

namespace OAK {

// Bytes of the character that leadByte begins; 0 for a continuation byte or 0xF8 to 0xFF.
unsigned utf8CharSize(char leadByte);

// The longest prefix of whole characters within maxBytes. Bytes that begin no character (stray
// continuation bytes) cost nothing and are kept while the prefix goes on.
std::string truncateUTF8(std::string const& text, uint64 maxBytes);

}  // namespace OAK

#endif  // OAK_OAKXWPRESETPEQ_H
