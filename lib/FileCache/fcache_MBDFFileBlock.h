// "#FILE" block: one file or directory of a tree inside a container, optionally deflated and masked.
#ifndef FCACHE_MBDFFILEBLOCK_H
#define FCACHE_MBDFFILEBLOCK_H

#include "fcache_FileAccessor.h"
#include "fcache_MBDFAbstractBlock.h"
#include "fcache_StateFileWriter.h"
#include "hlib_HBuffer.h"
#include "hlib_defs.h"

#include <string>
#include <unordered_set>
#include <vector>
#include <zlib.h>

namespace FILECACHE {

class MBDFFileBlock;

// State of one streamed read of a block's contents, from streamOpenFile to streamCloseFile.
struct StreamHandle {
    StreamHandle(MBDFFileBlock* owner, unsigned dataSize)
        : block(owner), buffer(0, "StreamHandle", 1024), inflater(), size(dataSize), consumed(0) {}

    MBDFFileBlock* block;
    HLIB::HBuffer<unsigned char> buffer;
    z_stream inflater;
    unsigned size;
    unsigned consumed;
    bool inflating = false;
};

// The folders of one extraction of many items: each is made and checked once, and each folder
// written into is synced once after its files rather than after every file.
class ExtractionFolders {
public:
    // True the first time folder is asked about; it then counts as made and checked.
    bool firstSight(const std::string& folder) { return m_made.insert(folder).second; }
    void forget(const std::string& folder) { m_made.erase(folder); }
    void noteWritten(const std::string& target);
    // Syncs every folder written into since the last call; the path of the first that fails, if any.
    HLIB_NODISCARD uint32 syncAll(std::string* failed = nullptr);

private:
    std::unordered_set<std::string> m_made;
    std::unordered_set<std::string> m_written;
    std::vector<std::string> m_toSync;
};

class MBDFFileBlock : public MBDFAbstractBlock {
public:
    static constexpr const char* TAG = "#FILE";
    static constexpr unsigned TAG_LENGTH = 12;
    // Name length (2), zero, mask, attributes (4); the masked name follows.
    static constexpr unsigned FIXED_OPTION_SIZE = 8;
    static constexpr unsigned MAX_NAME_LENGTH = 65535;
    static constexpr CompressionLevel DEFAULT_LEVEL = 6;

    enum : uint32 {
        ATTR_READONLY = 0x01,
        ATTR_HIDDEN = 0x02,
        ATTR_EXECUTABLE = 0x04,
        ATTR_COMPRESSED = 0x08,
        ATTR_DIRECTORY = 0x80,
    };

    // Sink of outputData.
    class IFileWriteStrategy {
    public:
        virtual uint32 write(const void* buf, unsigned n, unsigned* written) = 0;

    protected:
        ~IFileWriteStrategy() = default;
    };

    static uint32 useThisBlock();

    MBDFFileBlock() = default;

    uint32 importData(const MBDFAbstractBlock& src, bool deep) override;
    HLIB_NODISCARD uint32 importData(const void* buf, unsigned len, unsigned& used) override;
    // Refused: the contents only ever come from a file.
    HLIB_NODISCARD uint32 setData(const void* p, unsigned n) override;
    uint32 clear() override;
    bool isValid() const override;
    unsigned blockTagLength() const override { return TAG_LENGTH; }
    HLIB_NODISCARD uint32 writeToFile(const FileAccessor& f) override;
    // Fills the block from baseDir + "/" + relName; with loadData false the contents are packed
    // only when the block is written. options is not used by this kind.
    HLIB_NODISCARD virtual uint32 initialize(const char* subTag, bool isDir, const char* baseDir,
                                             const char* relName, bool loadData, CompressionLevel level,
                                             unsigned char mask, const void* options);

    HLIB_NODISCARD uint32 importFile(const char* baseDir, const char* relName, CompressionLevel level,
                                     unsigned char mask);
    HLIB_NODISCARD uint32 setAttribute(bool readOnly, bool hidden, bool executable);
    uint32 attribute() const;
    bool isReadOnly() const { return (attribute() & ATTR_READONLY) != 0; }
    bool isHidden() const { return (attribute() & ATTR_HIDDEN) != 0; }
    bool isExecutable() const { return (attribute() & ATTR_EXECUTABLE) != 0; }
    bool isCompressed() const { return (attribute() & ATTR_COMPRESSED) != 0; }
    bool isDir() const { return (attribute() & ATTR_DIRECTORY) != 0; }
    unsigned char scrambleMask() const;
    // The name up to its first NUL.
    std::string fileName() const;
    // The whole stored name, unmasked, with the length the block declares (NULs included): what
    // a check of the name must see.
    std::string storedName() const;

    // Writes the item below dir, as name or (null name) as its stored name. With folders, the
    // folder's sync is left to folders.syncAll.
    HLIB_NODISCARD uint32 exportFile(const char* dir, const char* name, ExtractionFolders* folders = nullptr);
    // Hands the contents, unmasked and inflated, to out.
    HLIB_NODISCARD uint32 outputData(IFileWriteStrategy& out);
    // src is open at the block's header; contents still in src are copied in 1024-byte pieces.
    HLIB_NODISCARD uint32 streamExportFile(const char* dir, const FileAccessor& src, unsigned bufferSize,
                                           ExtractionFolders* folders = nullptr);
    HLIB_NODISCARD uint32 streamOpenFile(StreamHandle** handle, const FileAccessor& f);
    HLIB_NODISCARD uint32 streamReadFile(void* buf, unsigned* got, unsigned want, const FileAccessor& f,
                                         StreamHandle* handle);
    HLIB_NODISCARD uint32 streamCloseFile(StreamHandle* handle, const FileAccessor& f);

    static std::string makeFullPath(const char* dir, const char* name);
    // Creates the directories along path; 0x80000003 for a ".." component followed by a slash.
    HLIB_NODISCARD static uint32 createSubDirectories(const std::string& path);
    // A relative name that stays below the folder it is joined to: not empty, no NUL, no "." or
    // ".." component.
    static bool isSafeRelativeName(const char* name, unsigned len);

protected:
    // The option holds the fixed fields and the whole name.
    bool hasWholeName() const;
    unsigned nameLength() const;
    // An option of size bytes with the fixed fields and the masked name; null when memory is short.
    static unsigned char* makeOption(const char* relName, unsigned n, unsigned char mask, uint32 attributes,
                                     unsigned size);
    // Attribute word of a file or directory item from its source; 0x80000004 when the source cannot
    // be examined or is not of the kind isDir names.
    HLIB_NODISCARD static uint32 sourceAttributes(const std::string& path, bool isDir, CompressionLevel level,
                                                  uint32& attributes);
    // What follows the option: the contents now or at write time, then the source folder and level.
    HLIB_NODISCARD uint32 takeContents(const char* baseDir, const char* relName, bool loadData,
                                       CompressionLevel level);

private:
    HLIB_NODISCARD uint32 packFromSource(const FileAccessor& f);
    HLIB_NODISCARD uint32 checkedTarget(const char* dir, const char* name, std::string& target,
                                        ExtractionFolders* folders) const;
    // Commits out, syncing the folder now or, with folders, later.
    HLIB_NODISCARD static uint32 commitTarget(StateFileWriter& out, const std::string& target,
                                              ExtractionFolders* folders);
    void resetOwnFields();
    // A valid file item; the debug break names the caller's line.
    HLIB_NODISCARD uint32 checkStreamable(unsigned line) const;

    std::string m_sourceDir;
    CompressionLevel m_level = DEFAULT_LEVEL;
    // Contents are still in the source file and are packed when the block is written.
    bool m_pending = false;
};

}  // namespace FILECACHE

#endif  // FCACHE_MBDFFILEBLOCK_H
