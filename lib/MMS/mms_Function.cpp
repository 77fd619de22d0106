/*
 * Thin layer over the heap manager, the hlib string and MD5 routines, the fsw file calls and debug
 * printing. A file goes through mmsFileOpen, mmsFileRead and mmsFileClose as one block taken by
 * mmsMalloc and returned by mmsFree, so each successful open needs one close. The copy, fill and
 * compare wrappers hand back the hlib result unchanged, so their status values are hlib's own.
 */
#include "mms_Function.h"

#include "dbgc_stdapi.h"
#include "hlib_HHeapManager.h"
#include "hlib_md5.h"
#include "hlib_snprintf.h"
#include "hlib_string.h"
#include "hlib_string_obsolete.h"
#include "mms_MmsHeapManager.h"
#include "mms_Result.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace MMS {

void* mmsMalloc(uint32 size) {
    HLIB::IHeapManager* heap = HLIB::GetHeapManager(kMmsHeapId);
    if (size == 0 || heap == nullptr) {
        return nullptr;
    }
    return heap->allocateMemory(size, HLIB::GetHeapDebugOutputMode(kMmsHeapId), kMmsAllocTag);
}

uint32 mmsFree(void* block) {
    HLIB::IHeapManager* heap = HLIB::GetHeapManager(kMmsHeapId);
    if (block != nullptr && heap != nullptr) {
        (void)heap->freeMemory(block, HLIB::GetHeapDebugOutputMode(kMmsHeapId));
    }
    return MMS_OK;
}

uint32 mmsMemset(void* block, uint8 byte, uint32 n) {
    return hlib_memset(block, byte, n);
}

uint32 mmsMemcpy(void* to, void const* from, uint32 n) {
    return hlib_memncpy(to, from, n);
}

uint32 mmsMemcmp(void const* a, void const* b, uint32 n) {
    return hlib_memncmp(a, b, n);
}

uint32 mmsStrncmp(char const* a, char const* b, uint32 n) {
    return hlib_strncmp(a, b, n);
}

uint32 mmsStrncpy(char* to, char const* from, uint32 n) {
    return hlib_strncpy(to, from, n);
}

uint32 mmsStrnlen(char const* text, uint32 n) {
    if (text == nullptr) {
        return 0;
    }
    // The window of n bytes, not n + 1: callers count within fixed-size slots.
    uint32 length = 0;
    (void)hlib_strnlen_s(text, n, &length);
    return length;
}

uint32 mmsStrchr(char const* text, char c, uint32 from, uint32 to) {
    if (text == nullptr || to <= from) {
        return MMS_STRCHR_E_ARG;
    }
    // The match is tested before the terminator, so a search for the terminator itself finds its
    // index. In "ab=c" with from 0 and to 4, '=' gives 2; with to 2 it is absent.
    for (uint32 i = from; i < to; ++i) {
        if (text[i] == c) {
            return i;
        }
        if (text[i] == '\0') {
            break;
        }
    }
    return MMS_STRCHR_E_ABSENT;
}

float mmsFmod(float a, float b) {
    const float quotient = a / b;
    // Out-of-range quotients give no remainder; converting them would be undefined.
    if (!std::isfinite(quotient) || quotient < -2147483648.0f || quotient >= 2147483648.0f) {
        return 0.0f;
    }
    // For 7.5 and 2 the quotient 3.75 becomes 3 and the result is 1.5; for -7.5 it is -1.5, so the
    // sign follows a.
    const float truncated = static_cast<float>(static_cast<int32>(quotient));
    return a - b * truncated;
}

uint32 mmsFileOpen(T_MMS_FILE** file, char const* path, uint32 mode) {
    if (file == nullptr) {
        return MMS_E_FAIL;
    }
    *file = nullptr;
    if ((mode & (MMS_FILE_READ | MMS_FILE_EXISTING)) == 0) {
        return MMS_E_FAIL;
    }
    uint32 flags = 0;
    if ((mode & MMS_FILE_READ) != 0) {
        flags |= FSW_READ;
    }
    if ((mode & MMS_FILE_EXISTING) != 0) {
        flags |= FSW_EXISTING;
    }
    T_MMS_FILE* opened = static_cast<T_MMS_FILE*>(mmsMalloc(sizeof(T_MMS_FILE)));
    if (opened == nullptr) {
        return MMS_E_FAIL;
    }
    opened->handle = FSW_INVALID_HANDLE;
    if (fsw_open(&opened->handle, path, flags) != FSW_OK) {
        (void)mmsFree(opened);
        return MMS_E_FAIL;
    }
    *file = opened;
    return MMS_OK;
}

uint32 mmsFileRead(void* buffer, uint32* count, uint32 n, T_MMS_FILE* file) {
    if (file == nullptr) {
        return MMS_E_FAIL;
    }
    const uint32 rc = fsw_read(buffer, count, n, &file->handle);
    // A short read counts as success, so MMS_OK alone does not prove that n bytes arrived.
    return rc == FSW_OK || rc == FSW_S_EOF ? MMS_OK : MMS_E_FAIL;
}

uint32 mmsFileClose(T_MMS_FILE* file) {
    if (file == nullptr) {
        return MMS_E_FAIL;
    }
    uint32 rc = fsw_close(&file->handle);
    if (rc != FSW_OK) {
        // A failed close keeps the wrapper's handle; the second close releases it.
        (void)fsw_close(&file->handle);
    }
    (void)mmsFree(file);
    // The first close decides the status, even when the second succeeds. The block is freed either
    // way, so the caller must drop the pointer after a failure too.
    return rc == FSW_OK ? MMS_OK : MMS_E_FAIL;
}

uint32 mmsCalcMD5(char* text, void const* data, uint32 n) {
    static const char kHex[] = "0123456789abcdef";
    T_MD5_CTX context;
    std::memset(&context, 0, sizeof context);
    hlib_MD5Init(&context);
    hlib_MD5Update(&context, static_cast<uint8 const*>(data), n);
    uint8 digest[16];
    hlib_MD5Final(digest, &context);
    // The high half of each byte goes first: 0xA5 becomes 'a', then '5'.
    for (uint32 i = 0; i < 16; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return MMS_OK;
}

void mmsSetTextField(char* field, uint32 size, char const* text) {
    std::memset(field, 0, size);
    // The zero fill supplies the terminator: with size 8 at most 7 characters are copied and the
    // last byte stays 0. Size 1 leaves an empty string.
    if (text != nullptr && size > 1) {
        std::memcpy(field, text, mmsStrnlen(text, size - 1));
    }
}

uint32 mmsLinkDirtyMemorySize(uint32 n) {
    // 9 flags need 1 + 1 = 2 bytes, 8 need 1. Rounding up with n + 7 instead would wrap for n near
    // the uint32 limit.
    return n / 8 + ((n % 8) != 0 ? 1 : 0);
}

uint32 mmsAssertOutput(char const* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    (void)hlib_vsnprintf(text, sizeof text, nullptr, format, args);
    va_end(args);
    (void)dbgPrintf("%s", text);
    return MMS_OK;
}

} // namespace MMS
