// MD5 message digest (RFC 1321) with an incremental context.
#ifndef HLIB_MD5_H
#define HLIB_MD5_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

typedef struct {
    uint32 state[4];   // A, B, C, D
    uint32 count[2];   // number of bits, low word first
    uint8 buffer[64];  // input not yet consumed
} T_MD5_CTX;

void hlib_MD5Init(T_MD5_CTX* ctx);
void hlib_MD5Update(T_MD5_CTX* ctx, const uint8* data, uint32 n);
// Pads, writes the 16-byte digest and clears the context.
void hlib_MD5Final(uint8 digest[16], T_MD5_CTX* ctx);

HLIB_EXTERN_C_END

#endif  // HLIB_MD5_H
