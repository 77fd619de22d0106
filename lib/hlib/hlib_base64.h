// Base64 text (RFC 4648 alphabet, '=' fill, no line breaks) to and from bytes.
#ifndef HLIB_BASE64_H
#define HLIB_BASE64_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

#define HLIB_BASE64_E_ARG ((uint32)0x80000001u)
#define HLIB_BASE64_E_FORMAT ((uint32)0x80000002u)
#define HLIB_BASE64_E_SPACE ((uint32)0x80000003u)

// Bytes needed for the text of n bytes and its NUL; 0 for null data, n = 0, or a length above 32 bits.
uint32 hlib_getBase64EncodeLength(const void* data, uint32 n);
HLIB_NODISCARD uint32 hlib_encodeBase64(char* out, uint32* written, uint32 outSize, const uint8* data, uint32 n);
// Bytes that the text (up to its NUL, at most n characters) decodes to.
HLIB_NODISCARD uint32 hlib_getBase64DecodeLength(uint32* length, const char* text, uint32 n);
HLIB_NODISCARD uint32 hlib_decodeBase64(uint8* out, uint32* written, uint32 outSize, const char* text, uint32 n);

HLIB_EXTERN_C_END

#endif  // HLIB_BASE64_H
