// Rooted file access of the file transferer: every file named relative to one root, every open
// file in a numbered slot; container identities with an optional cache; the check of file
// names that come from the peer.
#ifndef COMCTRL_FILEACCESSOR_H
#define COMCTRL_FILEACCESSOR_H

#include "hlib_defs.h"

#include <map>
#include <memory>
#include <string>

namespace FILECACHE {
class FileAccessor;
}

namespace ComControl {

inline constexpr uint32 FACC_OK = 0;
inline constexpr uint32 FACC_EOF = 1;
inline constexpr uint32 FACC_E_FAIL = 0x80000000u;
inline constexpr uint32 FACC_E_ARG = 0x80000002u;
inline constexpr uint32 FACC_E_INIT = 0x80000003u;
inline constexpr uint32 FACC_E_BUSY = 0x80000004u;
inline constexpr uint32 FACC_E_NOENT = 0x80000005u;
inline constexpr uint32 FACC_E_EXIST = 0x80000006u;
inline constexpr uint32 FACC_E_NAMETOOLONG = 0x80000007u;
inline constexpr uint32 FACC_E_NOTDIR = 0x80000008u;  // also: not a container, for hash
inline constexpr uint32 FACC_E_NOTEMPTY = 0x80000009u;
inline constexpr uint32 FACC_E_FS11 = 0x8000000Au;
inline constexpr uint32 FACC_E_TOOLARGE = 0x8000000Bu;
inline constexpr uint32 FACC_E_QUOTA = 0x8000000Cu;
inline constexpr uint32 FACC_E_NOMEM = 0x8000000Du;
inline constexpr uint32 FACC_E_SMALLBUFFER = 0x8000000Eu;

enum FILESEEK : unsigned { FILESEEK_SET = 0, FILESEEK_CUR = 1, FILESEEK_END = 2 };

// The longest file name the file protocol carries.
inline constexpr unsigned kMaxPeerFileName = 255;

// A file name from the peer that may reach the file system: relative, no empty, "." or ".."
// part, no character the file layer refuses, at most limit characters, and in flat mode
// (allowFolders false) no separator at all. Both "/" and "\" separate: the directory layer
// splits at either.
[[nodiscard]] bool isSafePeerFileName(const char* name, bool allowFolders, unsigned limit);

// File-system and container codes to accessor codes.
[[nodiscard]] uint32 cnvFswErr2LocalErr(uint32 e);
[[nodiscard]] uint32 cnvMbdfErr2LocalErr(uint32 e);

class IFileAccessor {
public:
    virtual uint32 open(unsigned slot, const char* name, unsigned mode) = 0;
    virtual uint32 close(unsigned slot) = 0;
    virtual uint32 isOpen(unsigned slot) = 0;
    virtual uint32 read(unsigned slot, void* buffer, unsigned* got, unsigned size) = 0;
    virtual uint32 write(unsigned slot, const void* data, unsigned size, unsigned* written) = 0;
    virtual uint32 seek(unsigned slot, int offset, FILESEEK origin) = 0;
    virtual uint32 tell(unsigned slot, unsigned* position) = 0;
    virtual uint32 size(unsigned slot, const char* name, unsigned* size) = 0;
    virtual uint32 remove(unsigned slot, const char* name) = 0;
    virtual uint32 copy(unsigned slot, const char* from, const char* to) = 0;
    virtual uint32 rename(unsigned slot, const char* from, const char* to) = 0;
    virtual uint32 exists(unsigned slot, const char* name, unsigned* isDirectory) = 0;
    virtual uint32 hash(unsigned slot, const char* name, unsigned char* buffer, unsigned bufferSize,
                        unsigned* length) = 0;
    virtual uint32 makeDir(unsigned slot, const char* name) = 0;
    virtual uint32 removeDir(unsigned slot, const char* name) = 0;
    virtual uint32 sync(unsigned slot) = 0;
    virtual ~IFileAccessor() {}
};

// Identities by relative name.
class FileInfoCache {
public:
    static constexpr unsigned kIdentitySize = 32;

    FileInfoCache() = default;
    FileInfoCache(const FileInfoCache&) = delete;
    FileInfoCache& operator=(const FileInfoCache&) = delete;
    virtual ~FileInfoCache();

    uint32 updateHash(const char* name, const unsigned char* identity, unsigned length);
    uint32 getHash(const char* name, unsigned char* buffer, unsigned bufferSize, unsigned* length) const;
    uint32 rename(const char* from, const char* to);
    uint32 clear();

private:
    struct Record {
        unsigned char identity[kIdentitySize] = {};
        uint32 length = 0;
    };
    std::map<std::string, std::unique_ptr<Record>> m_map;
};

class FileAccessor : public IFileAccessor {
public:
    // The root and, during one operation, root + separator + relative name.
    class FullPath {
    public:
        FullPath() = default;
        FullPath(const FullPath& other);
        FullPath& operator=(const FullPath& other);
        ~FullPath() = default;

        uint32 initialize(const char* root, unsigned capacity, char separator);
        uint32 changeDirectory(const char* root, unsigned capacity);
        uint32 _changeDirectory(const char* root, unsigned capacity);
        [[nodiscard]] uint32 check() const;
        uint32 prepare(const char* name);
        uint32 revert();
        [[nodiscard]] const char* c_str() const { return m_buffer ? m_buffer.get() : ""; }
        [[nodiscard]] bool initialized() const { return m_initialized; }
        [[nodiscard]] unsigned capacity() const { return m_capacity; }
        [[nodiscard]] unsigned rootLength() const { return m_rootLength; }

    private:
        bool m_initialized = false;
        std::unique_ptr<char[]> m_buffer;
        uint32 m_capacity = 0;
        uint32 m_rootLength = 0;
        char m_separator = '/';
    };

    struct OpenInfo {
        std::string name;
        uint32 mode = 4;
        bool deferred = false;
    };

    FileAccessor();
    ~FileAccessor() override;
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    uint32 initialize(unsigned slotCount, const char* root, unsigned rootCapacity, char separator,
                      FileInfoCache* cache);
    uint32 changeDirectory(const char* root, unsigned capacity);
    uint32 deferredOpen(unsigned slot);
    // The characters a relative name may have before composing cuts it; 0 until initialised.
    [[nodiscard]] unsigned nameRoom() const;

    uint32 open(unsigned slot, const char* name, unsigned mode) override;
    uint32 close(unsigned slot) override;
    uint32 isOpen(unsigned slot) override;
    uint32 read(unsigned slot, void* buffer, unsigned* got, unsigned size) override;
    uint32 write(unsigned slot, const void* data, unsigned size, unsigned* written) override;
    uint32 seek(unsigned slot, int offset, FILESEEK origin) override;
    uint32 tell(unsigned slot, unsigned* position) override;
    uint32 size(unsigned slot, const char* name, unsigned* size) override;
    uint32 remove(unsigned slot, const char* name) override;
    uint32 copy(unsigned slot, const char* from, const char* to) override;
    uint32 rename(unsigned slot, const char* from, const char* to) override;
    uint32 exists(unsigned slot, const char* name, unsigned* isDirectory) override;
    uint32 hash(unsigned slot, const char* name, unsigned char* buffer, unsigned bufferSize,
                unsigned* length) override;
    uint32 makeDir(unsigned slot, const char* name) override;
    uint32 removeDir(unsigned slot, const char* name) override;
    uint32 sync(unsigned slot) override;

    [[nodiscard]] const FullPath& root() const { return m_root; }

private:
    uint32 checkSlot(unsigned slot) const;
    // Composes root/name, runs op on the composed path and puts the root back at rest.
    template <class Op>
    uint32 onPath(const char* name, Op op);
    // The slot's file, opened now when deferred; null when not open.
    FILECACHE::FileAccessor* openFile(unsigned slot);
    uint32 identityOfOpenFile(FILECACHE::FileAccessor& file, const unsigned char** identity,
                              unsigned char* topUuid);

    bool m_initialized;
    FullPath m_root;
    std::unique_ptr<FILECACHE::FileAccessor[]> m_slots;
    uint32 m_slotCount;
    FileInfoCache* m_cache;
    std::unique_ptr<OpenInfo[]> m_openTable;
};

// A FileAccessor whose every operation runs under one semaphore.
class ExclusiveAccessor : public IFileAccessor {
public:
    ExclusiveAccessor() = default;
    ~ExclusiveAccessor() override = default;

    uint32 initialize(unsigned slotCount, const char* root, unsigned rootCapacity, char separator,
                      unsigned short semaphoreId);
    uint32 lock();
    uint32 unlock();

    uint32 open(unsigned slot, const char* name, unsigned mode) override;
    uint32 close(unsigned slot) override;
    uint32 isOpen(unsigned slot) override;
    uint32 read(unsigned slot, void* buffer, unsigned* got, unsigned size) override;
    uint32 write(unsigned slot, const void* data, unsigned size, unsigned* written) override;
    uint32 seek(unsigned slot, int offset, FILESEEK origin) override;
    uint32 tell(unsigned slot, unsigned* position) override;
    uint32 size(unsigned slot, const char* name, unsigned* size) override;
    uint32 remove(unsigned slot, const char* name) override;
    uint32 copy(unsigned slot, const char* from, const char* to) override;
    uint32 rename(unsigned slot, const char* from, const char* to) override;
    uint32 exists(unsigned slot, const char* name, unsigned* isDirectory) override;
    uint32 hash(unsigned slot, const char* name, unsigned char* buffer, unsigned bufferSize,
                unsigned* length) override;
    uint32 makeDir(unsigned slot, const char* name) override;
    uint32 removeDir(unsigned slot, const char* name) override;
    uint32 sync(unsigned slot) override;

private:
    template <class Op>
    uint32 locked(Op op);

    unsigned short m_semaphore = 0;
    FileAccessor m_accessor;
};

}  // namespace ComControl

#endif  // COMCTRL_FILEACCESSOR_H
