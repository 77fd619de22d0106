// One named file or directory below a folder, with its own file accessor; and a scoped opener for it.
#ifndef FCACHE_VDIRTREEITEM_H
#define FCACHE_VDIRTREEITEM_H

#include "fcache_FileAccessor.h"
#include "hlib_defs.h"

#include <string>

namespace FILECACHE {

class VDirTreeItem {
public:
    enum ItemType : uint32 { ITEM_NONE = 0, ITEM_FILE = 1, ITEM_DIRECTORY = 2 };

    // Result of an item operation refused for the item's type (or a rejected argument).
    static constexpr uint32 E_ITEM = 0x80000000u;

    VDirTreeItem() = default;
    VDirTreeItem(VDirTreeItem const&) = delete;
    VDirTreeItem& operator=(VDirTreeItem const&) = delete;
    virtual ~VDirTreeItem() = default;

    // A null path counts as empty (the working directory). With create, a missing parent folder
    // and a missing item are made; failures of that are not reported.
    virtual uint32 initialize(const char* path, ItemType type, const char* name, bool create);
    // Files only.
    HLIB_NODISCARD virtual uint32 open(FileAccessor::OpenMode mode);
    virtual uint32 close();
    HLIB_NODISCARD virtual uint32 read(void* buf, unsigned size, unsigned* count) const;
    HLIB_NODISCARD virtual uint32 write(const void* buf, unsigned size, unsigned* count) const;
    HLIB_NODISCARD virtual uint32 seek(FileAccessor::SeekOrigin origin, int offset) const;
    // E_ITEM for an item that is not a file.
    virtual uint32 tell() const;
    HLIB_NODISCARD virtual uint32 remove(bool recursive) const;
    HLIB_NODISCARD virtual uint32 rename(const char* newName);
    HLIB_NODISCARD virtual uint32 copy(const char* newName) const;
    HLIB_NODISCARD virtual uint32 setAttribute(bool readOnly, bool hidden, bool executable) const;
    virtual uint32 refresh();

    // path + "/" (when the path is not empty) + the name without one leading "./".
    uint32 pathAndName(std::string& out) const;
    uint32 path(std::string& out) const;
    const char* name() const { return m_name.c_str(); }
    ItemType type() const { return m_type; }

    uint32 size() const;
    bool isReadOnly() const;
    bool isHidden() const;
    bool isExecutable() const;
    HLIB_NODISCARD uint32 dateTime(FileAccessor::DateTimeType type, FileAccessor::DateTime& out, bool local) const;
    bool isOpened() const { return m_type == ITEM_FILE && m_accessor.isOpened(); }
    bool isCached() const { return false; }
    std::string extension() const;
    std::string nameWithoutExtension() const;

private:
    std::string joined(const char* name) const;

    std::string m_path;
    ItemType m_type = ITEM_NONE;
    std::string m_name;
    FileAccessor m_accessor;
};

// Opens an item for the length of a scope, unless it was already open.
class VDirTreeItemAutoOpenCloser {
public:
    VDirTreeItemAutoOpenCloser(VDirTreeItem* item, FileAccessor::OpenMode mode);
    ~VDirTreeItemAutoOpenCloser();
    VDirTreeItemAutoOpenCloser(VDirTreeItemAutoOpenCloser const&) = delete;
    VDirTreeItemAutoOpenCloser& operator=(VDirTreeItemAutoOpenCloser const&) = delete;

    // The open's result; callers check it before using the item.
    uint32 errCode() const { return m_errCode; }

private:
    bool m_wasOpen = false;
    VDirTreeItem* m_item;
    uint32 m_errCode = 0;
};

}  // namespace FILECACHE

#endif  // FCACHE_VDIRTREEITEM_H
