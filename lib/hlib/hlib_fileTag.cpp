/*
 * Writes, searches and fills tagged blocks that lie one after another in a caller's byte area. A
 * writer builds a header with hlib_fileTagMake, stores it with hlib_fileTagWrite, puts the data
 * behind it and goes on from there, closing with a null tag. hlib_fileTagFind walks the headers
 * from the start, using count and size to reach the next one, and the two data functions copy
 * through locate, which clips the range to the area.
 */
#include "hlib_fileTag.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(sizeof(T_FILETAG_INFO) == HLIB_FILETAG_HEADER_SIZE, "the header is stored as it is laid out");

namespace {

// Rounds the address itself, not the offset in the area, so an area must be read at the same
// alignment modulo 4 as it was written.
inline uintptr_t alignUp(uintptr_t a) { return (a + 3u) & ~uintptr_t(3); }

inline void putBE(uint8* p, uint32 v) {
    p[0] = uint8(v >> 24);
    p[1] = uint8(v >> 16);
    p[2] = uint8(v >> 8);
    p[3] = uint8(v);
}

inline uint32 getBE(const uint8* p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]; }

bool isEnd(const T_FILETAG_INFO& t) {
    return t.size == 0 && std::strncmp(t.name, HLIB_FILETAG_END_NAME, HLIB_FILETAG_NAME_SIZE) == 0;
}

// The block and the byte range of the data to copy for one element or the whole data, kept inside the area.
struct Span {
    uint32 result;
    size_t offset;
    size_t bytes;
    uint8* data;
};

Span locate(const uint8* begin, const uint8* end, const char* name, uint32 index, uint32 n) {
    uint8* data = nullptr;
    T_FILETAG_INFO tag;
    const uint32 r = hlib_fileTagFind(&data, begin, end, name, &tag);
    if (r != HLIB_OK) {
        return {r, 0, 0, nullptr};
    }
    uint64 offset = 0;
    uint64 bytes = uint64(tag.count) * tag.size;
    // With count 4 and size 6, index 2 gives offset 12 and 6 bytes, while index 4 or above gives
    // offset 0 and all 24 bytes.
    if (index < tag.count) {
        offset = uint64(index) * tag.size;
        bytes = tag.size;
    }
    if (bytes > n) {
        bytes = n;
    }
    // hlib_fileTagFind makes sure only that the header fits, so the block may claim more data than
    // the area holds; the copy is then shortened and still reports HLIB_OK.
    const uint64 avail = uint64(end - data);
    if (offset > avail) {
        offset = avail;
    }
    if (bytes > avail - offset) {
        bytes = avail - offset;
    }
    return {HLIB_OK, size_t(offset), size_t(bytes), data};
}

}  // namespace

extern "C" uint32 hlib_fileTagMake(T_FILETAG_INFO* tag, const char* name, uint32 first, uint32 second, uint32 count,
                                   uint32 size) {
    if (tag == nullptr || name == nullptr) {
        return HLIB_FILETAG_E_ARG;
    }
    std::memset(tag, 0, sizeof(*tag));
    // At most 23 characters are taken, which leaves the last byte as terminator; a longer name
    // must be searched for in its shortened form.
    for (size_t i = 0; i < HLIB_FILETAG_NAME_SIZE - 1 && name[i] != '\0'; ++i) {
        tag->name[i] = name[i];
    }
    tag->first = first;
    tag->second = second;
    tag->count = count;
    tag->size = size;
    return HLIB_OK;
}

extern "C" uint32 hlib_fileTagWrite(uint8** next, uint8* pos, const T_FILETAG_INFO* tag) {
    if (next == nullptr || pos == nullptr) {
        return HLIB_FILETAG_E_ARG;
    }
    T_FILETAG_INFO endTag;
    if (tag == nullptr) {
        (void)hlib_fileTagMake(&endTag, HLIB_FILETAG_END_NAME, 0, 0, 0, 0);
        tag = &endTag;
    }
    // The name must end within its 24 bytes, or the strlen below would run on into the other
    // fields.
    if (std::memchr(tag->name, '\0', HLIB_FILETAG_NAME_SIZE) == nullptr) {
        return HLIB_FILETAG_E_ARG;
    }
    // There is no end to check against: the caller must provide room for up to 3 bytes of padding
    // and the 40 of the header.
    uint8* p = reinterpret_cast<uint8*>(alignUp(reinterpret_cast<uintptr_t>(pos)));
    std::memset(p, 0, HLIB_FILETAG_NAME_SIZE);
    std::memcpy(p, tag->name, std::strlen(tag->name));
    putBE(p + 24, tag->first);
    putBE(p + 28, tag->second);
    putBE(p + 32, tag->count);
    putBE(p + 36, tag->size);
    *next = p + HLIB_FILETAG_HEADER_SIZE;
    return HLIB_OK;
}

extern "C" uint32 hlib_fileTagFind(uint8** data, const uint8* begin, const uint8* end, const char* name,
                                   T_FILETAG_INFO* out) {
    if (begin == nullptr || end == nullptr || name == nullptr) {
        return HLIB_FILETAG_E_ARG;
    }
    const uintptr_t last = reinterpret_cast<uintptr_t>(end);
    uintptr_t pos = alignUp(reinterpret_cast<uintptr_t>(begin));
    // A header that does not fit before the end is treated as running past it.
    while (pos < last && last - pos >= HLIB_FILETAG_HEADER_SIZE) {
        const uint8* p = reinterpret_cast<const uint8*>(pos);
        T_FILETAG_INFO tag;
        std::memcpy(tag.name, p, HLIB_FILETAG_NAME_SIZE);
        tag.first = getBE(p + 24);
        tag.second = getBE(p + 28);
        tag.count = getBE(p + 32);
        tag.size = getBE(p + 36);
        // Tested before the name, so a search for the end name itself also reports not found; a
        // block of that name with a nonzero size is an ordinary one.
        if (isEnd(tag)) {
            return HLIB_FILETAG_E_NOTFOUND;
        }
        if (std::strncmp(tag.name, name, HLIB_FILETAG_NAME_SIZE) == 0) {
            if (out != nullptr) {
                *out = tag;
            }
            if (data != nullptr) {
                *data = const_cast<uint8*>(p + HLIB_FILETAG_HEADER_SIZE);
            }
            return HLIB_OK;
        }
        // Count 3 and size 5 give a step of 55, rounded up below so that the next header is read
        // 56 bytes on.
        const uint64 step = HLIB_FILETAG_HEADER_SIZE + uint64(tag.count) * tag.size;
        // Comparing with the distance left, rather than adding first, keeps a huge step from
        // wrapping the address.
        if (step >= last - pos) {
            return HLIB_FILETAG_E_RANGE;
        }
        pos = alignUp(pos + static_cast<uintptr_t>(step));
    }
    return HLIB_FILETAG_E_RANGE;
}

extern "C" uint32 hlib_fileTagWriteData(uint8* begin, uint8* end, const char* name, uint32 index, const void* source,
                                        uint32 n) {
    const Span s = locate(begin, end, name, index, n);
    if (s.result == HLIB_OK && s.bytes > 0) {
        if (source == nullptr) {
            return HLIB_FILETAG_E_ARG;
        }
        std::memcpy(s.data + s.offset, source, s.bytes);
    }
    return s.result;
}

extern "C" uint32 hlib_fileTagFindData(const uint8* begin, const uint8* end, const char* name, uint32 index,
                                       void* target, uint32 n) {
    const Span s = locate(begin, end, name, index, n);
    if (s.result == HLIB_OK && s.bytes > 0) {
        if (target == nullptr) {
            return HLIB_FILETAG_E_ARG;
        }
        std::memcpy(target, s.data + s.offset, s.bytes);
    }
    return s.result;
}
