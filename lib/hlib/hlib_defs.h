// Fixed-width type names and the result codes shared by every library of the system.
#ifndef HLIB_DEFS_H
#define HLIB_DEFS_H

#include <stdint.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

// A result code is 0 on success; the top bit marks a failure; small positive values report
// outcomes that are not failures. Test with HLIB_FAILED, never with != 0.
#define HLIB_OK ((uint32)0x00000000u)
#define HLIB_E_FAIL ((uint32)0x80000000u)
#define HLIB_E_ARG ((uint32)0x80000001u)

#define HLIB_FAILED(r) (((int32)(uint32)(r)) < 0)
#define HLIB_SUCCEEDED(r) (!HLIB_FAILED(r))

#ifdef __cplusplus
#define HLIB_EXTERN_C extern "C"
#define HLIB_EXTERN_C_BEGIN extern "C" {
#define HLIB_EXTERN_C_END }
#else
#define HLIB_EXTERN_C
#define HLIB_EXTERN_C_BEGIN
#define HLIB_EXTERN_C_END
#endif

// Marks a result code that the caller must look at.
#if defined(__cplusplus)
#define HLIB_NODISCARD [[nodiscard]]
#elif defined(__GNUC__)
#define HLIB_NODISCARD __attribute__((warn_unused_result))
#else
#define HLIB_NODISCARD
#endif

// printf-style checking for the system's own format engine and log entry points.
#if defined(__GNUC__)
#define HLIB_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define HLIB_PRINTF(fmt, args)
#endif

#endif  // HLIB_DEFS_H
