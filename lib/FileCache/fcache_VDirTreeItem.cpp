/*
 * Holds a folder path, a type and a name, and turns each operation on the item into a FileAccessor
 * call on the path joined from them. initialize sets all three and must accept its arguments
 * before the rest is of use, since an item of type ITEM_NONE refuses or answers with a default.
 * Opening, reading, writing and seeking go through the item's own accessor and need a file.
 * Deleting, renaming, copying and the attribute queries work by path, so they serve directories
 * too and need no open accessor.
 */
#include "fcache_VDirTreeItem.h"

namespace FILECACHE {

namespace {

// Position of the last dot that is not the first character, or npos.
size_t extensionDot(const std::string& name) {
    size_t dot = name.find_last_of('.');
    // "a.tar.gz" gives 5; ".profile" gives npos, so a name whose only dot is the first character
    // has no extension.
    return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

}  // namespace

std::string VDirTreeItem::joined(const char* name) const {
    std::string out = m_path;
    if (!out.empty()) {
        out += "/";
    }
    // Reading name[1] is within bounds even for ".", where it is the terminator. With path "dir",
    // "./a" becomes "dir/a"; "././a" keeps its second "./".
    if (name[0] == '.' && name[1] == '/') {
        name += 2;
    }
    out += name;
    return out;
}

uint32 VDirTreeItem::initialize(const char* path, ItemType type, const char* name, bool create) {
    // ITEM_NONE passes this test; with create, only the parent folder can then be made.
    if (static_cast<uint32>(type) > ITEM_DIRECTORY || name == nullptr ||
        (type == ITEM_FILE && !FileAccessor::isFileNameValid(name))) {
        // The old path and name stay, but ITEM_NONE makes the later operations refuse them.
        m_type = ITEM_NONE;
        return E_ITEM;
    }
    m_path = path != nullptr ? path : "";
    m_type = type;
    m_name = name;
    if (!create) {
        return HLIB_OK;
    }
    std::string full;
    (void)pathAndName(full);
    // The slash is sought in the joined path, so a folder part inside the name counts too: "a/b/c"
    // gives "a/b". For "/c" the slash is at 0 and there is no parent to make.
    size_t slash = full.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::string folder = full.substr(0, slash);
        if (!FileAccessor::isExist(folder.c_str())) {
            (void)FileAccessor::makeDir(folder.c_str());
        }
    }
    if (!FileAccessor::isExist(full.c_str())) {
        if (type == ITEM_FILE) {
            // A local accessor makes the file, so m_accessor stays untouched and the item is not
            // left open.
            FileAccessor f;
            if (!HLIB_FAILED(f.open(full.c_str(), FileAccessor::OPEN_APPEND_RW))) {
                (void)f.close();
            }
        } else if (type == ITEM_DIRECTORY) {
            (void)FileAccessor::makeDir(full.c_str());
        }
    }
    return HLIB_OK;
}

uint32 VDirTreeItem::open(FileAccessor::OpenMode mode) {
    if (m_type != ITEM_FILE) {
        return E_ITEM;
    }
    std::string full;
    (void)pathAndName(full);
    return m_accessor.open(full.c_str(), mode);
}

uint32 VDirTreeItem::close() { return m_type != ITEM_FILE ? E_ITEM : m_accessor.close(); }

uint32 VDirTreeItem::read(void* buf, unsigned size, unsigned* count) const {
    return m_type != ITEM_FILE ? E_ITEM : m_accessor.read(buf, size, count);
}

uint32 VDirTreeItem::write(const void* buf, unsigned size, unsigned* count) const {
    return m_type != ITEM_FILE ? E_ITEM : m_accessor.write(buf, size, count);
}

uint32 VDirTreeItem::seek(FileAccessor::SeekOrigin origin, int offset) const {
    return m_type != ITEM_FILE ? E_ITEM : m_accessor.seek(origin, offset);
}

uint32 VDirTreeItem::tell() const { return m_type != ITEM_FILE ? E_ITEM : m_accessor.tell(); }

uint32 VDirTreeItem::remove(bool recursive) const {
    if (m_type == ITEM_NONE) {
        return E_ITEM;
    }
    std::string full;
    (void)pathAndName(full);
    // Type and name are kept after the delete, so later calls still aim at the same path.
    return FileAccessor::remove(full.c_str(), recursive);
}

uint32 VDirTreeItem::rename(const char* newName) {
    if (m_type == ITEM_NONE || newName == nullptr) {
        return E_ITEM;
    }
    std::string full;
    (void)pathAndName(full);
    uint32 rc = FileAccessor::rename(full.c_str(), joined(newName).c_str());
    // Every failure comes back as E_ITEM here, while copy hands on FileAccessor's own code.
    if (HLIB_FAILED(rc)) {
        return E_ITEM;
    }
    // Changed only once the disk has the new name; after a failed rename the item still points at
    // the existing entry.
    m_name = newName;
    return rc;
}

uint32 VDirTreeItem::copy(const char* newName) const {
    if (m_type == ITEM_NONE || newName == nullptr) {
        return E_ITEM;
    }
    std::string full;
    (void)pathAndName(full);
    // The item goes on standing for the source, not for the copy.
    return FileAccessor::copy(full.c_str(), joined(newName).c_str());
}

uint32 VDirTreeItem::setAttribute(bool readOnly, bool hidden, bool executable) const {
    if (m_type == ITEM_NONE) {
        return E_ITEM;
    }
    std::string full;
    (void)pathAndName(full);
    return FileAccessor::setAttribute(full.c_str(), readOnly, hidden, executable);
}

uint32 VDirTreeItem::refresh() { return HLIB_OK; }

uint32 VDirTreeItem::pathAndName(std::string& out) const {
    out = joined(m_name.c_str());
    return HLIB_OK;
}

uint32 VDirTreeItem::path(std::string& out) const {
    out = m_path;
    return HLIB_OK;
}

uint32 VDirTreeItem::size() const {
    if (m_type == ITEM_NONE) {
        return 0;
    }
    std::string full;
    (void)pathAndName(full);
    return FileAccessor::size(full.c_str());
}

bool VDirTreeItem::isReadOnly() const {
    if (m_type == ITEM_NONE) {
        // An item without a type counts as read-only, though not as hidden or executable.
        return true;
    }
    std::string full;
    (void)pathAndName(full);
    return FileAccessor::isReadOnly(full.c_str());
}

bool VDirTreeItem::isHidden() const {
    if (m_type == ITEM_NONE) {
        return false;
    }
    std::string full;
    (void)pathAndName(full);
    return FileAccessor::isHidden(full.c_str());
}

bool VDirTreeItem::isExecutable() const {
    if (m_type == ITEM_NONE) {
        return false;
    }
    std::string full;
    (void)pathAndName(full);
    return FileAccessor::isExecutable(full.c_str());
}

uint32 VDirTreeItem::dateTime(FileAccessor::DateTimeType type, FileAccessor::DateTime& out, bool local) const {
    if (m_type == ITEM_NONE) {
        return E_ITEM;
    }
    std::string full;
    (void)pathAndName(full);
    return FileAccessor::dateTime(full.c_str(), type, out, local);
}

std::string VDirTreeItem::extension() const {
    if (m_type != ITEM_FILE) {
        return std::string();
    }
    size_t dot = extensionDot(m_name);
    // "a.tar.gz" gives "gz". For "a." the start equals the length, which substr accepts, giving an
    // empty string.
    return dot == std::string::npos ? std::string() : m_name.substr(dot + 1);
}

std::string VDirTreeItem::nameWithoutExtension() const {
    if (m_type != ITEM_FILE) {
        return std::string();
    }
    size_t dot = extensionDot(m_name);
    return dot == std::string::npos ? m_name : m_name.substr(0, dot);
}

VDirTreeItemAutoOpenCloser::VDirTreeItemAutoOpenCloser(VDirTreeItem* item, FileAccessor::OpenMode mode)
    : m_item(item) {
    if (item == nullptr) {
        return;
    }
    // An item opened by someone else keeps its current mode, as the requested one is not applied,
    // and the destructor must leave it open. The item must outlive this object.
    if (item->isOpened()) {
        m_wasOpen = true;
        return;
    }
    m_errCode = item->open(mode);
}

VDirTreeItemAutoOpenCloser::~VDirTreeItemAutoOpenCloser() {
    if (m_item != nullptr && !m_wasOpen) {
        (void)m_item->close();
    }
}

}  // namespace FILECACHE
