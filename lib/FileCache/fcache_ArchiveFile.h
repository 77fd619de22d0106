// Archives: a directory tree packed into one container file of file blocks, and unpacked again.
#ifndef FCACHE_ARCHIVEFILE_H
#define FCACHE_ARCHIVEFILE_H

#include "fcache_FileAccessor.h"
#include "fcache_MBDF.h"
#include "fcache_MBDFFileBlock.h"
#include "fcache_MBDFFirmwareBlock.h"
#include "hlib_defs.h"

#include <list>
#include <string>

namespace FILECACHE {

class AbstractArchiveFile;

// One item of a loaded archive opened for streaming with AbstractArchiveFile::fopen.
struct ArchiveReadHandle {
    const AbstractArchiveFile* archive = nullptr;
    MBDFFileBlock* block = nullptr;
    FileAccessor* accessor = nullptr;
    StreamHandle* stream = nullptr;
};

class AbstractArchiveFile {
public:
    static constexpr uint32 E_ARG = 0x80000001u;
    static constexpr uint32 E_INVALID = 0x80000002u;
    static constexpr uint32 E_FORMAT = 0x80000003u;
    static constexpr uint32 E_FILESYSTEM = 0x80000004u;
    static constexpr uint32 E_NOMEM = 0x80000005u;
    static constexpr uint32 E_NOITEM = 0x80000007u;
    static constexpr const char* FILE_TYPE = "Archive";

    // How the concrete archive makes, stores and reads its kind of block.
    class IBlockBridge {
    public:
        virtual MBDFFileBlock* createBlock() = 0;
        virtual void destroyBlock(MBDFFileBlock* block) = 0;
        virtual uint32 addBlock(MBDF& container, const MBDFFileBlock& block) = 0;
        virtual MBDFFileBlock* blockPtr(MBDF& container, MBDF::const_iterator it) = 0;
        virtual const MBDFFileBlock* blockPtr(const MBDF& container, MBDF::const_iterator it) const = 0;
        virtual void* createOptions(const MBDFFileBlock& block) = 0;
        virtual void* copyOptions(const void* options) = 0;
        virtual uint32 destroyOptions(void* options) = 0;
        virtual ~IBlockBridge() = default;
    };

    struct Item {
        bool isDir = false;
        std::string name;
        void* options = nullptr;
    };
    typedef std::list<Item> ItemList;
    typedef ItemList::const_iterator const_iterator;

    AbstractArchiveFile(const AbstractArchiveFile&) = delete;
    AbstractArchiveFile& operator=(const AbstractArchiveFile&) = delete;
    virtual ~AbstractArchiveFile();

    // baseDir is not copied: it must stay valid while the archive is used.
    uint32 initialize(const char* baseDir);
    uint32 clear();
    // Everything below the base directory is named relative to it; a directory brings its contents.
    // Symbolic links to directories are left out (a link to a file is packed as that file).
    uint32 addItem(const char* name, const void* options);
    uint32 addAllChildren() { return addItem(".", nullptr); }
    uint32 removeItem(const char* name);
    const_iterator find(const char* name) const;
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    unsigned fileNum() const { return static_cast<unsigned>(m_items.size()); }
    bool isValid() const { return !m_items.empty(); }

    uint32 pack(const char* dir, const char* fileName, const char* productName, unsigned version,
                MBDFAbstractBlock::CompressionLevel level, unsigned char mask, bool volatile* stop,
                IMBDFObserver* observer);
    // A null productName accepts any product and version.
    uint32 load(const char* dir, const char* fileName, const char* productName, unsigned minVersion);
    uint32 unpack(const char* destDir, bool volatile* stop, IMBDFObserver* observer);
    uint32 extract(const char* destDir, const char* name, IMBDFObserver* observer, unsigned bufferSize);

    uint32 fopen(ArchiveReadHandle** handle, const char* name);
    uint32 fread(void* buf, unsigned* read, unsigned size, const ArchiveReadHandle* handle);
    uint32 fclose(ArchiveReadHandle* handle);

    static bool checkValidity(const char* dir, const char* fileName);
    bool isSameProductName(const char* s) const { return m_container.isSameProductName(s); }
    bool isSameFileType(const char* s) const { return m_container.isSameFileType(s); }
    std::string fileType() const { return m_container.fileType(); }
    std::string productName() const { return m_container.productName(); }
    unsigned productVersion() const { return m_container.productVersion(); }

protected:
    // Takes ownership of the bridge (null when it could not be made); items and bridge go with the
    // archive.
    explicit AbstractArchiveFile(IBlockBridge* bridge);

private:
    uint32 addContents(const std::string& name);
    uint32 appendItem(bool isDir, const std::string& name, const void* options);
    void dropItems();
    // The accepted block with exactly this name, or the container's end.
    MBDF::const_iterator findBlock(const char* name) const;
    bool isOwnHandle(const ArchiveReadHandle* handle) const;

    const char* m_baseDir = nullptr;
    ItemList m_items;
    MBDF m_container;
    IBlockBridge* m_bridge;
};

class ArchiveFile : public AbstractArchiveFile {
public:
    class FileBlockBridge;
    ArchiveFile();
    ~ArchiveFile() override = default;
};

class FirmwareArchiveFile : public AbstractArchiveFile {
public:
    // The options of an item: MBDFFirmwareBlock::Options.
    class FirmwareBlockBridge;
    FirmwareArchiveFile();
    ~FirmwareArchiveFile() override = default;
};

// A new UUID of size bytes (16 for a container).
HLIB_NODISCARD uint32 fcache_getUuid(unsigned char* buf, unsigned size);

}  // namespace FILECACHE

#endif  // FCACHE_ARCHIVEFILE_H
