// Plain C entry points to the parameter memory's heap-1 blocks and bounded memory and text
// helpers, for code written against a C allocator (the expression evaluator).
#ifndef MMS_PUREFUNCTION_H
#define MMS_PUREFUNCTION_H

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

unsigned int mmsPureMemset(void* block, unsigned char byte, unsigned int n);
// 0 when equal, non-zero otherwise.
HLIB_NODISCARD unsigned int mmsPureMemcmp(void const* a, void const* b, unsigned int n);
unsigned int mmsPureMemcpy(void* to, void const* from, unsigned int n);
HLIB_NODISCARD unsigned int mmsPureStrnlen(char const* text, unsigned int n);
HLIB_NODISCARD unsigned int mmsPureStrncmp(char const* a, char const* b, unsigned int n);
// Copies at most n characters and terminates: the destination needs n + 1 bytes.
unsigned int mmsPureStrncpy(char* to, char const* from, unsigned int n);
HLIB_NODISCARD void* mmsPureMalloc(unsigned int size);
unsigned int mmsPureFree(void* block);
// The block itself when it is at least newSize bytes (oldSize says how large it is); otherwise a
// new block with the old one's oldSize bytes copied in, the old one freed. newSize 0 frees the
// block and answers null; a failed allocation answers null and leaves the block as it was.
HLIB_NODISCARD void* mmsPureRealloc(void* block, unsigned int oldSize, unsigned int newSize);

HLIB_EXTERN_C_END

#endif // MMS_PUREFUNCTION_H
