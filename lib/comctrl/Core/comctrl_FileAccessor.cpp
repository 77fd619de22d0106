/*
 * Keeps open files in numbered slots and runs file operations by name below a root directory,
 * turning the error codes of the layers beneath into FACC codes. Calls by name go through onPath,
 * which appends the name to the one root buffer, runs the operation and cuts the name off again,
 * so they cannot nest or overlap. With a FileInfoCache, open only notes name and mode, and
 * openFile does the real open at the first access; hash can then answer from the cache with no
 * file opened. ExclusiveAccessor wraps the calls in an optional semaphore and uses no cache.
 */
#include "comctrl_FileAccessor.h"

#include "fcache_FileAccessor.h"
#include "fcache_MBDF.h"
#include "fcache_MBDFTopBlock.h"
#include "fsw.h"
#include "oswrap.h"

#include <cstring>
#include <new>

namespace ComControl {

namespace {

constexpr uint32 kFswDirectoryBit = 128;

// Both slashes count as separators, whatever separator the root path was set up with.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The terminator's position within the first max bytes, or max when there is none.
unsigned boundedLength(const char* text, unsigned max) {
    const void* end = std::memchr(text, '\0', max);
    return end != nullptr ? static_cast<unsigned>(static_cast<const char*>(end) - text) : max;
}

}  // namespace

bool isSafePeerFileName(const char* name, bool allowFolders, unsigned limit) {
    if (name == nullptr || name[0] == '\0' || isSeparator(name[0])) return false;
    // Looking at limit + 1 bytes is enough to tell a name of exactly limit characters, which
    // passes, from a longer one, without reading further.
    if (boundedLength(name, limit + 1) > limit) return false;
    if (!FILECACHE::FileAccessor::isFileNameValid(name)) return false;
    const char* part = name;
    // Each part between separators is checked when its end is reached: a//b and a/ fail on an
    // empty part, a/../b on the part .., while a name such as .cfg gets through this loop.
    for (const char* p = name;; ++p) {
        if (*p != '\0' && !isSeparator(*p)) continue;
        if (*p != '\0' && !allowFolders) return false;
        const size_t n = static_cast<size_t>(p - part);
        if (n == 0) return false;
        if (part[0] == '.' && (n == 1 || (n == 2 && part[1] == '.'))) return false;
        if (*p == '\0') return true;
        part = p + 1;
    }
}

uint32 cnvFswErr2LocalErr(uint32 e) {
    // The low half is read differently by outcome: 1 on a success is the end of the file, 1 on a
    // failure a missing file, so success has to be sorted out first.
    if (HLIB_SUCCEEDED(e)) return (e & 0xFFFFu) == 1 ? FACC_EOF : FACC_OK;
    const uint32 low = e & 0xFFFFu;
    switch (low) {
        case 0x0001: return FACC_E_NOENT;
        case 0x0002: return FACC_E_EXIST;
        case 0x0003:
        case 0x0004: return FACC_E_NOTDIR;
        case 0x0005: return FACC_E_NOTEMPTY;
        case 0x0006:
        case 0x0013: return FACC_E_BUSY;
        case 0x0010: return FACC_E_NAMETOOLONG;
        case 0x0011: return FACC_E_FS11;
        case 0x0012: return FACC_E_TOOLARGE;
        case 0x0014: return FACC_E_QUOTA;
        case 0xF000: return FACC_E_ARG;
        case 0x1001: return FACC_E_NOMEM;
        default: return FACC_E_FAIL;
    }
}

// These codes have their own numbering, so the two converters must not be swapped: a failure with
// low half 1 is a bad argument here and a missing file in cnvFswErr2LocalErr.
uint32 cnvMbdfErr2LocalErr(uint32 e) {
    if (HLIB_SUCCEEDED(e)) return FACC_OK;
    switch (e & 0xFFFFu) {
        case 1: return FACC_E_ARG;
        case 2: return FACC_E_INIT;
        case 3: return FACC_E_NOTDIR;
        case 4: return FACC_E_NOTEMPTY;
        case 5: return FACC_E_NOMEM;
        case 6: return FACC_E_FAIL;
        case 7: return FACC_E_NOENT;
        case 8: return FACC_E_BUSY;
        default: return FACC_E_FAIL;
    }
}

// FileInfoCache.
FileInfoCache::~FileInfoCache() { (void)clear(); }

// A null identity or a length of 0 removes the entry, which is how FileAccessor::remove drops a
// name. Exceptions from the map or the allocation end here as a failure code.
uint32 FileInfoCache::updateHash(const char* name, const unsigned char* identity, unsigned length) {
    if (name == nullptr || length > kIdentitySize) return FACC_E_FAIL;
    try {
        if (identity != nullptr && length > 0) {
            std::unique_ptr<Record>& slot = m_map[name];
            if (!slot) slot.reset(new Record);
            std::memcpy(slot->identity, identity, length);
            slot->length = length;
            return FACC_OK;
        }
        m_map.erase(name);
    } catch (...) {
        return FACC_E_FAIL;
    }
    return FACC_OK;
}

uint32 FileInfoCache::getHash(const char* name, unsigned char* buffer, unsigned bufferSize, unsigned* length) const {
    // The buffer must hold a full kIdentitySize even if the stored identity is shorter, so the
    // copy below needs no further check; a smaller buffer counts as a miss.
    if (name == nullptr || buffer == nullptr || length == nullptr || bufferSize < kIdentitySize) return FACC_E_FAIL;
    const auto it = m_map.find(name);
    // A slot can be null: updateHash inserts the key before it allocates the record, and that
    // allocation may throw.
    if (it == m_map.end() || !it->second || it->second->length == 0) return FACC_E_FAIL;
    std::memcpy(buffer, it->second->identity, it->second->length);
    *length = it->second->length;
    return FACC_OK;
}

uint32 FileInfoCache::rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return FACC_E_FAIL;
    try {
        const auto it = m_map.find(from);
        std::unique_ptr<Record> record;
        if (it != m_map.end()) {
            record = std::move(it->second);
            m_map.erase(it);
        }
        if (!record) {
            // With nothing known about the old name, an entry for the new one would describe a
            // file that is no longer there under it, so it goes too.
            m_map.erase(to);
            return FACC_E_FAIL;
        }
        m_map[to] = std::move(record);
    } catch (...) {
        return FACC_E_FAIL;
    }
    return FACC_OK;
}

uint32 FileInfoCache::clear() {
    m_map.clear();
    return FACC_OK;
}

// FullPath.
FileAccessor::FullPath::FullPath(const FullPath& other) { *this = other; }

// Copies the root only: a name attached by prepare is left behind, and the zeroed buffer supplies
// the terminator. A failed allocation leaves the copy uninitialized instead of returning an error,
// so callers test initialized() afterwards.
FileAccessor::FullPath& FileAccessor::FullPath::operator=(const FullPath& other) {
    if (this == &other) return *this;
    m_initialized = false;
    m_buffer.reset();
    m_capacity = 0;
    m_rootLength = 0;
    if (!other.m_buffer || other.m_capacity == 0) return *this;
    m_buffer.reset(new (std::nothrow) char[other.m_capacity]);
    if (!m_buffer) return *this;
    std::memset(m_buffer.get(), 0, other.m_capacity);
    std::memcpy(m_buffer.get(), other.m_buffer.get(), other.m_rootLength);
    m_capacity = other.m_capacity;
    m_rootLength = other.m_rootLength;
    m_separator = other.m_separator;
    m_initialized = other.m_initialized;
    return *this;
}

uint32 FileAccessor::FullPath::initialize(const char* root, unsigned capacity, char separator) {
    if (m_initialized) return FACC_E_INIT;
    const uint32 r = _changeDirectory(root, capacity);
    if (r != FACC_OK) return r;
    m_separator = separator;
    m_initialized = true;
    return FACC_OK;
}

uint32 FileAccessor::FullPath::changeDirectory(const char* root, unsigned capacity) {
    if (!m_initialized) return FACC_E_INIT;
    return _changeDirectory(root, capacity);
}

// The old buffer is freed before the new root is checked, so a failure leaves no root, and check
// and prepare report FACC_E_INIT until a later change succeeds. For the same reason root must not
// point into this buffer.
uint32 FileAccessor::FullPath::_changeDirectory(const char* root, unsigned capacity) {
    if (root == nullptr || capacity == 0) return FACC_E_ARG;
    m_capacity = 0;
    m_buffer.reset();
    const unsigned length = boundedLength(root, capacity + 1);
    // The root must leave three bytes for the separator, one name character and the terminator: a
    // capacity of 10 takes a root of at most 7.
    if (length > capacity || capacity < 2 || length >= capacity - 2) {
        m_rootLength = 0;
        return FACC_E_ARG;
    }
    m_buffer.reset(new (std::nothrow) char[capacity]);
    if (!m_buffer) return FACC_E_NOMEM;
    std::memcpy(m_buffer.get(), root, length + 1);
    m_rootLength = length;
    m_capacity = capacity;
    return FACC_OK;
}

uint32 FileAccessor::FullPath::check() const {
    if (!m_initialized || !m_buffer) return FACC_E_INIT;
    // A terminator away from the root's end means a name is still attached, so a nested onPath is
    // refused instead of overwriting the path in use.
    if (boundedLength(m_buffer.get(), m_capacity) != m_rootLength) return FACC_E_BUSY;
    return FACC_OK;
}

uint32 FileAccessor::FullPath::prepare(const char* name) {
    if (!m_initialized || !m_buffer) return FACC_E_INIT;
    char* out = m_buffer.get() + m_rootLength;
    *out++ = m_separator;
    // The 2 covers separator and terminator: capacity 10 and root length 4 leave 4 characters. A
    // longer name is cut to that, so its length has to be compared with nameRoom() beforehand.
    const unsigned room = m_capacity - m_rootLength - 2;
    const unsigned n = boundedLength(name, room);
    std::memcpy(out, name, n);
    out[n] = '\0';
    return FACC_OK;
}

uint32 FileAccessor::FullPath::revert() {
    if (!m_initialized || !m_buffer) return FACC_E_INIT;
    m_buffer[m_rootLength] = '\0';
    return FACC_OK;
}

// FileAccessor.
FileAccessor::FileAccessor() : m_initialized(false), m_slotCount(0), m_cache(nullptr) {}

FileAccessor::~FileAccessor() = default;

uint32 FileAccessor::initialize(unsigned slotCount, const char* root, unsigned rootCapacity, char separator,
                                FileInfoCache* cache) {
    if (m_initialized) return FACC_E_INIT;
    // Everything is built in locals and taken over at the end, so a failed call leaves
    // m_initialized false and can be repeated.
    FullPath path;
    const uint32 r = path.initialize(root, rootCapacity, separator);
    if (r != FACC_OK) return r;
    std::unique_ptr<FILECACHE::FileAccessor[]> slots(new (std::nothrow) FILECACHE::FileAccessor[slotCount]);
    std::unique_ptr<OpenInfo[]> table(new (std::nothrow) OpenInfo[slotCount]);
    if (!slots || !table) {
        m_slotCount = 0;
        return FACC_E_NOMEM;
    }
    m_root = path;
    if (!m_root.initialized()) return FACC_E_NOMEM;
    m_slots = std::move(slots);
    m_openTable = std::move(table);
    m_slotCount = slotCount;
    // Not owned, so the cache has to outlive this object. A non-null one also switches open to
    // deferred opening.
    m_cache = cache;
    m_initialized = true;
    return r;
}

uint32 FileAccessor::changeDirectory(const char* root, unsigned capacity) {
    if (!m_initialized || !m_root.initialized()) return FACC_E_INIT;
    return m_root.changeDirectory(root, capacity);
}

unsigned FileAccessor::nameRoom() const {
    if (!m_initialized || m_root.capacity() < m_root.rootLength() + 2) return 0;
    return m_root.capacity() - m_root.rootLength() - 2;
}

// Until initialize succeeds the slot count is 0, so slot calls are answered with FACC_E_ARG and
// not FACC_E_INIT.
uint32 FileAccessor::checkSlot(unsigned slot) const {
    if (slot >= m_slotCount) return FACC_E_ARG;
    return m_initialized ? FACC_OK : FACC_E_INIT;
}

// op must not keep the path it gets: it points into the shared root buffer and is cut back to the
// root as soon as op returns.
template <class Op>
uint32 FileAccessor::onPath(const char* name, Op op) {
    uint32 r = m_root.check();
    if (r != FACC_OK) return r;
    (void)m_root.prepare(name);
    r = op(m_root.c_str());
    (void)m_root.revert();
    return r;
}

// Callers check the slot first, because a failed open indexes the table here. A deferred open that
// fails shows only as null, which callers turn into FACC_E_BUSY; the slot is then free again.
FILECACHE::FileAccessor* FileAccessor::openFile(unsigned slot) {
    if (deferredOpen(slot) != FACC_OK) m_openTable[slot] = OpenInfo();
    FILECACHE::FileAccessor& file = m_slots[slot];
    return file.isOpened() ? &file : nullptr;
}

uint32 FileAccessor::deferredOpen(unsigned slot) {
    if (slot >= m_slotCount) return FACC_E_ARG;
    OpenInfo& info = m_openTable[slot];
    if (!info.deferred) return FACC_OK;
    FILECACHE::FileAccessor& file = m_slots[slot];
    const uint32 r = onPath(info.name.c_str(), [&](const char* path) {
        return cnvFswErr2LocalErr(file.open(path, static_cast<FILECACHE::FileAccessor::OpenMode>(info.mode)));
    });
    if (HLIB_FAILED(r)) {
        info = OpenInfo();
        return r;
    }
    info.deferred = false;
    return FACC_OK;
}

uint32 FileAccessor::open(unsigned slot, const char* name, unsigned mode) {
    if (slot >= m_slotCount || name == nullptr || mode > 3) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    OpenInfo& info = m_openTable[slot];
    if (m_slots[slot].isOpened() || info.deferred) return FACC_E_BUSY;
    // Success here says nothing about the file: a missing one is noticed at the first read, write,
    // seek, tell or hash that needs it.
    if (m_cache != nullptr) {
        info = OpenInfo{name, mode, true};
        return FACC_OK;
    }
    FILECACHE::FileAccessor& file = m_slots[slot];
    const uint32 r = onPath(name, [&](const char* path) {
        return cnvFswErr2LocalErr(file.open(path, static_cast<FILECACHE::FileAccessor::OpenMode>(mode)));
    });
    if (HLIB_FAILED(r)) {
        info = OpenInfo();
        return r;
    }
    info = OpenInfo{name, mode, false};
    return FACC_OK;
}

uint32 FileAccessor::close(unsigned slot) {
    const uint32 c = checkSlot(slot);
    if (c != FACC_OK) return c;
    OpenInfo& info = m_openTable[slot];
    FILECACHE::FileAccessor& file = m_slots[slot];
    if (file.isOpened()) {
        const uint32 r = cnvFswErr2LocalErr(file.close());
        info = OpenInfo();
        return r;
    }
    // A deferred file that was never touched closes with success; only a slot with neither an open
    // nor a deferred file is an error.
    const bool deferred = info.deferred;
    info = OpenInfo();
    return deferred ? FACC_OK : FACC_E_BUSY;
}

uint32 FileAccessor::isOpen(unsigned slot) {
    const uint32 c = checkSlot(slot);
    if (c != FACC_OK) return c;
    // The answer shares the return value with the error codes, so callers compare with 1 instead
    // of testing for nonzero. A deferred file counts as open.
    return m_slots[slot].isOpened() ? 1u : (m_openTable[slot].deferred ? 1u : 0u);
}

uint32 FileAccessor::read(unsigned slot, void* buffer, unsigned* got, unsigned size) {
    if (slot >= m_slotCount || buffer == nullptr || got == nullptr || size == 0) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    FILECACHE::FileAccessor* file = openFile(slot);
    if (file == nullptr) return FACC_E_BUSY;
    *got = 0;
    // A success whose low half is 1 arrives as FACC_EOF, so callers have to expect that next to
    // FACC_OK.
    return cnvFswErr2LocalErr(file->read(buffer, size, got));
}

uint32 FileAccessor::write(unsigned slot, const void* data, unsigned size, unsigned* written) {
    if (slot >= m_slotCount || data == nullptr || size == 0 || written == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    FILECACHE::FileAccessor* file = openFile(slot);
    if (file == nullptr) return FACC_E_BUSY;
    *written = 0;
    return cnvFswErr2LocalErr(file->write(data, size, written));
}

uint32 FileAccessor::seek(unsigned slot, int offset, FILESEEK origin) {
    const uint32 c = checkSlot(slot);
    if (c != FACC_OK) return c;
    FILECACHE::FileAccessor* file = openFile(slot);
    if (file == nullptr) return FACC_E_BUSY;
    if (static_cast<unsigned>(origin) > 2) return FACC_E_ARG;
    return cnvFswErr2LocalErr(file->seek(static_cast<FILECACHE::FileAccessor::SeekOrigin>(origin), offset));
}

uint32 FileAccessor::tell(unsigned slot, unsigned* position) {
    if (slot >= m_slotCount || position == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    FILECACHE::FileAccessor* file = openFile(slot);
    if (file == nullptr) return FACC_E_BUSY;
    *position = file->tell();
    return FACC_OK;
}

// Asks by path, so the file need not be open in the slot, whose number is only range checked. size
// is written on success only.
uint32 FileAccessor::size(unsigned slot, const char* name, unsigned* size) {
    if (slot >= m_slotCount || name == nullptr || size == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    return onPath(name, [&](const char* path) {
        uint32 n = 0;
        const uint32 r = cnvFswErr2LocalErr(fsw_getSize(&n, path));
        if (HLIB_SUCCEEDED(r)) *size = n;
        return r;
    });
}

uint32 FileAccessor::remove(unsigned slot, const char* name) {
    if (slot >= m_slotCount || name == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    const uint32 r = onPath(name, [](const char* path) {
        return cnvFswErr2LocalErr(FILECACHE::FileAccessor::remove(path, false));
    });
    // Without this, hash would go on answering with the identity of a file that is gone.
    if (HLIB_SUCCEEDED(r) && m_cache != nullptr) (void)m_cache->updateHash(name, nullptr, 0);
    return r;
}

uint32 FileAccessor::copy(unsigned slot, const char* from, const char* to) {
    if (slot >= m_slotCount || from == nullptr || to == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    // Two full paths are needed at once and m_root holds one, so the target is built in a copy of
    // the root; it is thrown away afterwards and needs no revert.
    FullPath target(m_root);
    if (!target.initialized()) return FACC_E_NOMEM;
    (void)target.prepare(to);
    return onPath(from, [&](const char* path) {
        return cnvFswErr2LocalErr(FILECACHE::FileAccessor::copy(path, target.c_str()));
    });
}

uint32 FileAccessor::rename(unsigned slot, const char* from, const char* to) {
    if (slot >= m_slotCount || from == nullptr || to == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    FullPath target(m_root);
    if (!target.initialized()) return FACC_E_NOMEM;
    (void)target.prepare(to);
    const uint32 r = onPath(from, [&](const char* path) {
        return cnvFswErr2LocalErr(FILECACHE::FileAccessor::rename(path, target.c_str()));
    });
    if (HLIB_SUCCEEDED(r) && m_cache != nullptr) (void)m_cache->rename(from, to);
    return r;
}

// Existence is the return code: FACC_OK when the attributes could be read, an error otherwise.
// isDirectory is optional and written on success only.
uint32 FileAccessor::exists(unsigned slot, const char* name, unsigned* isDirectory) {
    if (slot >= m_slotCount || name == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    return onPath(name, [&](const char* path) {
        uint32 bits = 0;
        const uint32 r = cnvFswErr2LocalErr(fsw_getAttribute(&bits, path));
        if (HLIB_FAILED(r)) return r;
        if (isDirectory != nullptr) *isDirectory = (bits & kFswDirectoryBit) != 0 ? 1u : 0u;
        return FACC_OK;
    });
}

// Reads the identity without closing the file and puts the position back after the checks, so
// reads and writes can go on where they were. FACC_OK with identity left null means that the top
// block gave no UUID.
uint32 FileAccessor::identityOfOpenFile(FILECACHE::FileAccessor& file, const unsigned char** identity,
                                        unsigned char* topUuid) {
    const unsigned saved = file.tell();
    if (HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_END, 0))) return FACC_E_NOTEMPTY;
    const unsigned fileSize = file.tell();
    if (HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_START, 0))) return FACC_E_NOTEMPTY;
    uint32 r = FACC_OK;
    if (!FILECACHE::MBDF::checkValidity(file, fileSize)) {
        r = FACC_E_NOTDIR;
    } else if (HLIB_FAILED(file.seek(FILECACHE::FileAccessor::SEEK_FROM_START, 0))) {
        r = FACC_E_NOTEMPTY;
    } else {
        FILECACHE::MBDFTopBlock top;
        r = cnvMbdfErr2LocalErr(top.readFromFile(file, true, nullptr));
        const unsigned char* uuid = r == FACC_OK ? top.uuid() : nullptr;
        if (uuid != nullptr) {
            std::memcpy(topUuid, uuid, FILECACHE::MBDFTopBlock::UUID_SIZE);
            *identity = topUuid;
        }
    }
    (void)file.seek(FILECACHE::FileAccessor::SEEK_FROM_START, static_cast<int>(saved));
    return r;
}

// Tries the cache under the name, or under the slot's own name when none is given; then reads the
// container by path, or the slot's open file. A new identity is stored for next time.
uint32 FileAccessor::hash(unsigned slot, const char* name, unsigned char* buffer, unsigned bufferSize,
                          unsigned* length) {
    if (slot >= m_slotCount || buffer == nullptr || bufferSize == 0 || length == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    const char* key = name;
    if (key == nullptr && !m_openTable[slot].name.empty()) key = m_openTable[slot].name.c_str();
    // The key may be the slot's own name, which a failed deferred open clears.
    const std::string keyCopy = key != nullptr ? key : "";
    if (m_cache != nullptr && key != nullptr && m_cache->getHash(key, buffer, bufferSize, length) == FACC_OK) {
        return FACC_OK;
    }
    unsigned char topUuid[FILECACHE::MBDFTopBlock::UUID_SIZE] = {};
    const unsigned char* identity = nullptr;
    unsigned identityLength = 0;
    uint32 r = FACC_OK;
    if (name != nullptr) {
        if (m_slots[slot].isOpened()) return FACC_E_BUSY;
        FILECACHE::MBDF container;
        r = onPath(name, [&](const char* path) {
            if (!FILECACHE::MBDF::checkValidity(path)) return FACC_E_NOTDIR;
            return cnvMbdfErr2LocalErr(container.readAll(path, false, nullptr, nullptr, 0));
        });
        if (r == FACC_OK && container.uuid() != nullptr) {
            std::memcpy(topUuid, container.uuid(), sizeof(topUuid));
            identity = topUuid;
        }
    } else {
        FILECACHE::FileAccessor* file = openFile(slot);
        if (file == nullptr) return FACC_E_BUSY;
        r = identityOfOpenFile(*file, &identity, topUuid);
    }
    if (identity != nullptr) identityLength = FILECACHE::MBDFTopBlock::UUID_SIZE;
    if (identityLength > bufferSize) {
        *length = 0;
        return FACC_E_SMALLBUFFER;
    }
    // Covers failures and containers without a UUID alike: length is 0 and the buffer zeroed, and
    // r tells them apart, being FACC_OK for the latter.
    if (identity == nullptr) {
        *length = 0;
        std::memset(buffer, 0, bufferSize);
        return r;
    }
    std::memcpy(buffer, identity, identityLength);
    *length = identityLength;
    if (m_cache != nullptr && key != nullptr) (void)m_cache->updateHash(keyCopy.c_str(), buffer, identityLength);
    return FACC_OK;
}

uint32 FileAccessor::makeDir(unsigned slot, const char* name) {
    if (slot >= m_slotCount || name == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    return onPath(name, [](const char* path) { return cnvFswErr2LocalErr(fsw_makeDir(path)); });
}

uint32 FileAccessor::removeDir(unsigned slot, const char* name) {
    if (slot >= m_slotCount || name == nullptr) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    return onPath(name, [](const char* path) {
        return cnvFswErr2LocalErr(FILECACHE::FileAccessor::remove(path, true));
    });
}

// The slot is only range checked: fsw_sync is given no file, so the call is not tied to one slot's
// data.
uint32 FileAccessor::sync(unsigned slot) {
    if (slot >= m_slotCount) return FACC_E_ARG;
    if (!m_initialized) return FACC_E_INIT;
    return cnvFswErr2LocalErr(fsw_sync());
}

// ExclusiveAccessor.
uint32 ExclusiveAccessor::initialize(unsigned slotCount, const char* root, unsigned rootCapacity, char separator,
                                     unsigned short semaphoreId) {
    // Set before locked runs, since lock reads it; an id of 0 turns locking off. The null cache
    // makes open take effect immediately.
    m_semaphore = semaphoreId;
    return locked([&] { return m_accessor.initialize(slotCount, root, rootCapacity, separator, nullptr); });
}

uint32 ExclusiveAccessor::lock() {
    if (m_semaphore != 0) (void)oswrap_WaiSem(m_semaphore);
    return FACC_OK;
}

uint32 ExclusiveAccessor::unlock() {
    if (m_semaphore != 0) (void)oswrap_SigSem(m_semaphore);
    return FACC_OK;
}

// The lock covers all slots, because calls on different slots share the root path buffer. op has
// to call m_accessor directly: a wrapped method would wait for the semaphore this call already
// holds.
template <class Op>
uint32 ExclusiveAccessor::locked(Op op) {
    (void)lock();
    const uint32 r = op();
    (void)unlock();
    return r;
}

uint32 ExclusiveAccessor::open(unsigned slot, const char* name, unsigned mode) {
    return locked([&] { return m_accessor.open(slot, name, mode); });
}
uint32 ExclusiveAccessor::close(unsigned slot) {
    return locked([&] { return m_accessor.close(slot); });
}
uint32 ExclusiveAccessor::isOpen(unsigned slot) {
    return locked([&] { return m_accessor.isOpen(slot); });
}
uint32 ExclusiveAccessor::read(unsigned slot, void* buffer, unsigned* got, unsigned size) {
    return locked([&] { return m_accessor.read(slot, buffer, got, size); });
}
uint32 ExclusiveAccessor::write(unsigned slot, const void* data, unsigned size, unsigned* written) {
    return locked([&] { return m_accessor.write(slot, data, size, written); });
}
// Each call locks on its own, so a seek and the read after it are not one step; tasks sharing a
// slot need their own agreement.
uint32 ExclusiveAccessor::seek(unsigned slot, int offset, FILESEEK origin) {
    return locked([&] { return m_accessor.seek(slot, offset, origin); });
}
uint32 ExclusiveAccessor::tell(unsigned slot, unsigned* position) {
    return locked([&] { return m_accessor.tell(slot, position); });
}
uint32 ExclusiveAccessor::size(unsigned slot, const char* name, unsigned* size) {
    return locked([&] { return m_accessor.size(slot, name, size); });
}
uint32 ExclusiveAccessor::remove(unsigned slot, const char* name) {
    return locked([&] { return m_accessor.remove(slot, name); });
}
uint32 ExclusiveAccessor::copy(unsigned slot, const char* from, const char* to) {
    return locked([&] { return m_accessor.copy(slot, from, to); });
}
uint32 ExclusiveAccessor::rename(unsigned slot, const char* from, const char* to) {
    return locked([&] { return m_accessor.rename(slot, from, to); });
}
uint32 ExclusiveAccessor::exists(unsigned slot, const char* name, unsigned* isDirectory) {
    return locked([&] { return m_accessor.exists(slot, name, isDirectory); });
}
// With no cache set, each hash reads the file again.
uint32 ExclusiveAccessor::hash(unsigned slot, const char* name, unsigned char* buffer, unsigned bufferSize,
                               unsigned* length) {
    return locked([&] { return m_accessor.hash(slot, name, buffer, bufferSize, length); });
}
uint32 ExclusiveAccessor::makeDir(unsigned slot, const char* name) {
    return locked([&] { return m_accessor.makeDir(slot, name); });
}
uint32 ExclusiveAccessor::removeDir(unsigned slot, const char* name) {
    return locked([&] { return m_accessor.removeDir(slot, name); });
}
// Holds the semaphore until the sync returns, so calls on other slots wait too.
uint32 ExclusiveAccessor::sync(unsigned slot) {
    return locked([&] { return m_accessor.sync(slot); });
}

}  // namespace ComControl
