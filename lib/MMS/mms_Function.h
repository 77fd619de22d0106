// Low-level helpers of the parameter memory: heap-1 blocks, bounded memory and text work, float
// remainder, file reading, MD5 text and assertion output.
#ifndef MMS_FUNCTION_H
#define MMS_FUNCTION_H

#include "fsw.h"
#include "hlib_defs.h"

namespace MMS {

// The allocation tag of every heap-1 block of the parameter memory.
inline constexpr char kMmsAllocTag[] = "MMS Wrap";

// A file opened for reading; the block itself lives on heap 1.
struct T_MMS_FILE {
    FSW_HANDLE handle;
};

// mmsFileOpen modes; both may be combined.
inline constexpr uint32 MMS_FILE_READ = 1u;
inline constexpr uint32 MMS_FILE_EXISTING = 2u;

// mmsStrchr's own failure codes.
inline constexpr uint32 MMS_STRCHR_E_ARG = 0x80000003u;
inline constexpr uint32 MMS_STRCHR_E_ABSENT = 0x80000004u;

// A heap-1 block; null for size 0 or when heap 1 has no manager or is exhausted.
[[nodiscard]] void* mmsMalloc(uint32 size);
// Frees a heap-1 block; null is ignored. Always 0.
uint32 mmsFree(void* block);

uint32 mmsMemset(void* block, uint8 byte, uint32 n);
uint32 mmsMemcpy(void* to, void const* from, uint32 n);
// 0 when equal, non-zero otherwise.
[[nodiscard]] uint32 mmsMemcmp(void const* a, void const* b, uint32 n);
// 0 when equal up to the first terminator of a or n characters; non-zero otherwise (also n = 0).
[[nodiscard]] uint32 mmsStrncmp(char const* a, char const* b, uint32 n);
// Copies at most n characters and always terminates: the destination needs n + 1 bytes.
uint32 mmsStrncpy(char* to, char const* from, uint32 n);
// Length of text within its first n bytes (never reads more); n when none is a terminator; 0 for null.
[[nodiscard]] uint32 mmsStrnlen(char const* text, uint32 n);
// Index (from text) of the first c in text[from .. to - 1], stopping at a terminator;
// MMS_STRCHR_E_ARG for a null text or to <= from, MMS_STRCHR_E_ABSENT when absent.
[[nodiscard]] uint32 mmsStrchr(char const* text, char c, uint32 from, uint32 to);
// a - b * trunc(a / b) in float, the quotient truncated toward zero; a quotient that is not
// finite or lies outside the 32-bit integer range gives 0.
[[nodiscard]] float mmsFmod(float a, float b);

// MMS_E_FAIL for a null target, a mode with neither bit, no memory or a failed open (*file null).
[[nodiscard]] uint32 mmsFileOpen(T_MMS_FILE** file, char const* path, uint32 mode);
// 0 also when the end of the file cut the read short; MMS_E_FAIL for a null file or a read error.
[[nodiscard]] uint32 mmsFileRead(void* buffer, uint32* count, uint32 n, T_MMS_FILE* file);
// Closes and frees the file; MMS_E_FAIL for a null file or a close error.
uint32 mmsFileClose(T_MMS_FILE* file);

// MD5 of n bytes as 32 lower-case hexadecimal characters into text; no terminator is written.
uint32 mmsCalcMD5(char* text, void const* data, uint32 n);
// Zero-fills a text field of size bytes and copies at most size - 1 characters of text (null: empty).
void mmsSetTextField(char* field, uint32 size, char const* text);
// Bytes for n one-bit flags.
[[nodiscard]] uint32 mmsLinkDirtyMemorySize(uint32 n);
// Formats into 256 bytes (cut beyond) and prints through the debug print API. Always 0.
uint32 mmsAssertOutput(char const* format, ...) HLIB_PRINTF(1, 2);

} // namespace MMS

#endif // MMS_FUNCTION_H
