// File handle of the file cache: one open file with 32-bit result codes, plus path operations.
#ifndef FCACHE_FILEACCESSOR_H
#define FCACHE_FILEACCESSOR_H

#include "fsw.h"
#include "hlib_defs.h"

#include <cstdint>

namespace FILECACHE {

class FileAccessor {
public:
    enum OpenMode : uint32 {
        OPEN_CREATE_RW = 0,   // read and write, created or truncated
        OPEN_APPEND_RW = 1,   // read and write, writes appended, created when missing
        OPEN_EXISTING_RW = 2, // read and write on an existing file
        OPEN_READ = 3,        // read only, existing file
    };
    enum SeekOrigin : uint32 { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };
    enum DateTimeType : uint32 { DATETIME_CHANGED = 0, DATETIME_ACCESSED = 1, DATETIME_MODIFIED = 2 };

    // Year, month, day, hour, minute, second: the file-system layer's 7-byte record.
    typedef FSW_DATETIME DateTime;

    static constexpr uint32 E_STATE = 0x80000003u;
    static constexpr uint32 E_BADARG = 0x8000F000u;

    FileAccessor() = default;
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;
    virtual ~FileAccessor();

    HLIB_NODISCARD uint32 open(const char* path, OpenMode mode);
    HLIB_NODISCARD uint32 close();
    // 1 when the file ended before size bytes.
    HLIB_NODISCARD uint32 read(void* buf, unsigned size, unsigned* count) const;
    HLIB_NODISCARD uint32 write(const void* buf, unsigned size, unsigned* count) const;
    HLIB_NODISCARD uint32 seek(SeekOrigin origin, int offset) const;
    // 0 when closed or when the position cannot be read.
    unsigned tell() const;
    // Length of the open file; the position and read buffer stay as they are.
    HLIB_NODISCARD uint32 openSize(uint64& size) const;
    bool isOpened() const { return m_handle != 0; }
    HLIB_NODISCARD uint32 setNoBuf() const;
    // Flushes the stream, then forces the file to the storage device; a failed flush is reported.
    HLIB_NODISCARD uint32 fsync();

    static bool isExist(const char* path);
    static unsigned size(const char* path);
    static bool isDir(const char* path);
    static bool isReadOnly(const char* path);
    static bool isHidden(const char* path);
    static bool isExecutable(const char* path);
    HLIB_NODISCARD static uint32 getAttribute(const char* path, bool& readOnly, bool& hidden, bool& executable,
                                              bool& directory);
    HLIB_NODISCARD static uint32 setAttribute(const char* path, bool readOnly, bool hidden, bool executable);
    HLIB_NODISCARD static uint32 dateTime(const char* path, DateTimeType type, DateTime& out, bool local);
    HLIB_NODISCARD static uint32 setDateTime(const char* path, DateTimeType type, const DateTime& in);
    HLIB_NODISCARD static uint32 rename(const char* from, const char* to);
    HLIB_NODISCARD static uint32 copy(const char* from, const char* to);
    HLIB_NODISCARD static uint32 remove(const char* path, bool recursive);
    // Missing parents are created too.
    HLIB_NODISCARD static uint32 makeDir(const char* path);
    static bool isFileNameValid(const char* name);
    HLIB_NODISCARD static uint32 sync();

private:
    // Lends its handle to the accessor for the length of one write; the accessor never closes it.
    friend class StateFileWriter;

    std::uintptr_t m_handle = 0;
};

static_assert(sizeof(FileAccessor::DateTime) == 7, "date-time record is 7 bytes");

}  // namespace FILECACHE

#endif  // FCACHE_FILEACCESSOR_H
