/*
 * Wraps one open file of the fsw layer and offers path operations that need no open file. The
 * handle field is 0 while closed: open fills it only on success, the stream methods return E_STATE
 * (tell returns 0) without it, and close resets it. Result codes from the layer pass through
 * unchanged, so success is tested with HLIB_FAILED and not against zero. Path queries that return
 * a plain value turn a failed query into false or 0.
 */
#include "fcache_FileAccessor.h"

#include "fsw.h"
#include "fsw_timeconv.h"

#include <sys/stat.h>

namespace FILECACHE {

namespace {

// Indexed by OpenMode, so the rows must keep the order of that enum.
constexpr uint32 kOpenFlags[] = {
    FSW_READ | FSW_WRITE | FSW_CREATE,    // create or truncate
    FSW_READ | FSW_WRITE | FSW_APPEND,    // append, created when missing
    FSW_READ | FSW_WRITE | FSW_EXISTING,  // existing file
    FSW_READ | FSW_EXISTING,              // read only
};
constexpr uint32 kAttrHidden = 0x08u;

// Hands out the address of m_handle itself, so the layer works on the field and not on a copy; the
// const_cast lets const methods such as read use it.
FSW_HANDLE* asHandle(const std::uintptr_t& h) {
    return reinterpret_cast<FSW_HANDLE*>(const_cast<std::uintptr_t*>(&h));
}

// A failed query counts as a clear bit, so a missing path is not reported as a folder, read-only,
// hidden or executable.
bool attributeBit(const char* path, uint32 bit) {
    uint32 attr = 0;
    if (HLIB_FAILED(fsw_getAttribute(&attr, path))) {
        return false;
    }
    return (attr & bit) != 0;
}

// Forces each field into its range.
void clampDateTime(FSW_DATETIME& r) {
    // An out-of-range field falls to a fixed default, not to the nearest bound: year 3001 becomes
    // 2000, month 13 becomes 1.
    if (r.year < 2000 || r.year > 3000) {
        r.year = 2000;
    }
    if (r.month < 1 || r.month > 12) {
        r.month = 1;
    }
    // Fields are judged one by one, so 31 February passes.
    if (r.day < 1 || r.day > 31) {
        r.day = 1;
    }
    if (r.hour > 23) {
        r.hour = 0;
    }
    if (r.minute > 59) {
        r.minute = 0;
    }
    if (r.second > 61) {
        r.second = 0;
    }
}

}  // namespace

static_assert(sizeof(std::uintptr_t) == sizeof(FSW_HANDLE), "handle fits the accessor's field");

// A failure cannot be reported from here; callers that must know whether their data was written
// call close themselves.
FileAccessor::~FileAccessor() {
    (void)close();
}

uint32 FileAccessor::open(const char* path, OpenMode mode) {
    if (isOpened()) {
        return E_STATE;
    }
    // The cast lets one comparison cover every bad value before mode is used as an index into
    // kOpenFlags.
    if (path == nullptr || static_cast<uint32>(mode) > OPEN_READ) {
        return E_BADARG;
    }
    FSW_HANDLE h = FSW_INVALID_HANDLE;
    const uint32 rc = fsw_open(&h, path, kOpenFlags[mode]);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    m_handle = reinterpret_cast<std::uintptr_t>(h);
    return rc;
}

uint32 FileAccessor::close() {
    if (!isOpened()) {
        return E_STATE;
    }
    const uint32 rc = fsw_close(asHandle(m_handle));
    if (rc == FSW_E_OTHER) {
        // The stream is gone; a second close frees the handle record. The failure still reaches
        // the caller: data written before it may not be on the disk.
        (void)fsw_close(asHandle(m_handle));
        m_handle = 0;
        return rc;
    }
    // After any other failure the handle is kept, so the accessor still counts as open and close
    // can be called again.
    if (!HLIB_FAILED(rc)) {
        m_handle = 0;
    }
    return rc;
}

uint32 FileAccessor::read(void* buf, unsigned size, unsigned* count) const {
    if (!isOpened()) {
        return E_STATE;
    }
    return fsw_read(buf, count, size, asHandle(m_handle));
}

uint32 FileAccessor::write(const void* buf, unsigned size, unsigned* count) const {
    if (!isOpened()) {
        return E_STATE;
    }
    return fsw_write(buf, count, size, asHandle(m_handle));
}

uint32 FileAccessor::seek(SeekOrigin origin, int offset) const {
    if (!isOpened()) {
        return E_STATE;
    }
    if (static_cast<uint32>(origin) > SEEK_FROM_END) {
        return E_BADARG;
    }
    // The origin goes through as its number, so SeekOrigin has to match the values fsw_seek
    // expects.
    return fsw_seek(offset, origin, asHandle(m_handle));
}

uint32 FileAccessor::openSize(uint64& size) const {
    size = 0;
    if (!isOpened()) {
        return E_STATE;
    }
    return fsw_getOpenSize(&size, asHandle(m_handle));
}

unsigned FileAccessor::tell() const {
    if (!isOpened()) {
        return 0;
    }
    uint32 pos = 0;
    if (HLIB_FAILED(fsw_tell(&pos, asHandle(m_handle)))) {
        return 0;
    }
    return pos;
}

uint32 FileAccessor::setNoBuf() const {
    if (!isOpened()) {
        return E_STATE;
    }
    return fsw_setNoBuf(asHandle(m_handle));
}

uint32 FileAccessor::fsync() {
    if (!isOpened()) {
        return E_STATE;
    }
    // The stream drops its buffer when the flush fails, so a later sync would find nothing to
    // write and succeed: the flush's failure is the one that counts.
    const uint32 flushed = fsw_flush(asHandle(m_handle));
    // Runs even after a failed flush, so whatever did reach the file is still forced out.
    const uint32 synced = fsw_fsync(asHandle(m_handle));
    return HLIB_FAILED(flushed) ? flushed : synced;
}

bool FileAccessor::isExist(const char* path) {
    if (path == nullptr) {
        return false;
    }
    uint32 attr = 0;
    return !HLIB_FAILED(fsw_getAttribute(&attr, path));
}

unsigned FileAccessor::size(const char* path) {
    if (path == nullptr) {
        return E_BADARG;
    }
    uint32 n = 0;
    // A failed query and an empty file both give 0; isExist tells a missing file from an empty
    // one.
    if (HLIB_FAILED(fsw_getSize(&n, path))) {
        return 0;
    }
    return n;
}

bool FileAccessor::isDir(const char* path) {
    return path == nullptr || attributeBit(path, FSW_ATTR_DIR);
}

bool FileAccessor::isReadOnly(const char* path) {
    return path == nullptr || attributeBit(path, FSW_ATTR_READONLY);
}

bool FileAccessor::isHidden(const char* path) {
    return path == nullptr || attributeBit(path, kAttrHidden);
}

bool FileAccessor::isExecutable(const char* path) {
    return path == nullptr || attributeBit(path, FSW_ATTR_EXEC);
}

uint32 FileAccessor::getAttribute(const char* path, bool& readOnly, bool& hidden, bool& executable,
                                  bool& directory) {
    readOnly = hidden = executable = directory = false;
    if (path == nullptr) {
        return E_BADARG;
    }
    uint32 attr = 0;
    const uint32 rc = fsw_getAttribute(&attr, path);
    readOnly = (attr & FSW_ATTR_READONLY) != 0;
    hidden = (attr & kAttrHidden) != 0;
    executable = (attr & FSW_ATTR_EXEC) != 0;
    directory = (attr & FSW_ATTR_DIR) != 0;
    return rc;
}

uint32 FileAccessor::setAttribute(const char* path, bool readOnly, bool hidden, bool executable) {
    if (path == nullptr) {
        return E_BADARG;
    }
    const uint32 attr = (readOnly ? FSW_ATTR_READONLY : 0u) | (hidden ? kAttrHidden : 0u) |
                        (executable ? FSW_ATTR_EXEC : 0u);
    return fsw_setAttribute(attr, path);
}

uint32 FileAccessor::dateTime(const char* path, DateTimeType type, DateTime& out, bool local) {
    if (path == nullptr || static_cast<uint32>(type) > DATETIME_MODIFIED) {
        return E_BADARG;
    }
    FSW_DATETIME record{};
    FSW_DATETIME* slots[3] = {nullptr, nullptr, nullptr};
    // Only the wanted slot is non-null: DATETIME_ACCESSED is 1, so &record becomes the second
    // argument. The enum order must follow the parameter order of fsw_getDateTime.
    slots[type] = &record;
    const uint32 rc = fsw_getDateTime(slots[0], slots[1], slots[2], path);
    if (local) {
        FSW_DATETIME converted{};
        // When the conversion fails, the record stays as fsw_getDateTime left it.
        if (!HLIB_FAILED(oswrap_UTCtoLocalTime(&converted, &record))) {
            record = converted;
        }
    }
    // Runs after a failure as well, so out gets fields in range whatever rc says; an all-zero
    // record becomes midnight on the first day of 2000.
    clampDateTime(record);
    out = record;
    return rc;
}

uint32 FileAccessor::setDateTime(const char* path, DateTimeType type, const DateTime& in) {
    if (path == nullptr || static_cast<uint32>(type) > DATETIME_MODIFIED) {
        return E_BADARG;
    }
    // Clamped in a copy; the caller's record is left alone.
    FSW_DATETIME record = in;
    clampDateTime(record);
    const FSW_DATETIME* slots[3] = {nullptr, nullptr, nullptr};
    slots[type] = &record;
    return fsw_setDateTime(slots[0], slots[1], slots[2], path);
}

uint32 FileAccessor::rename(const char* from, const char* to) {
    return fsw_rename(from, to);
}

uint32 FileAccessor::copy(const char* from, const char* to) {
    return fsw_copy(from, to);
}

uint32 FileAccessor::remove(const char* path, bool recursive) {
    // Decided on the entry itself: a link to a folder is removed as a link, never followed.
    struct stat st;
    // When lstat fails, the path goes to fsw_removeFile, whose result is what the caller sees.
    if (path == nullptr || (lstat(path, &st) == 0 && S_ISDIR(st.st_mode))) {
        return fsw_removeDir(path, recursive);
    }
    return fsw_removeFile(path);
}

uint32 FileAccessor::makeDir(const char* path) {
    return fsw_makeDir(path);
}

bool FileAccessor::isFileNameValid(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be -61 and fail
        // the test for control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|') {
            return false;
        }
    }
    return true;
}

uint32 FileAccessor::sync() {
    return fsw_sync();
}

}  // namespace FILECACHE
