/*
 * Keeps a list of the files and folders in one directory, in step with the disk through a watched
 * VDir. refresh fills m_items from the directory, and the watcher's callback adds and removes
 * single entries later. Callers hold handles made of a slot index and a name; resolve accepts one
 * only while both still match, so a removed entry leaves an empty slot instead of moving the
 * others. Changes on disk come first, then the slot, then the observer is told. The end of the
 * file holds the registry for the one SelectedItemLoader and its default answers.
 */
#include "mmsf_FileList.h"

#include "fsw.h"
#include "fsw_atomic.h"
#include "fsw_timeconv.h"
#include "hlib_cfg.h"
#include "hlib_ctype.h"
#include "hlib_snprintf.h"
#include "hlib_strntol.h"
#include "hlib_string.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

namespace DIVOZAV {

namespace {

constexpr const char* kSource = "lib/DIVOzav/mmsf_FileList";
// Bits of the fsw attribute word; setAttribute builds with them and makeItem tests them.
constexpr uint32 kAttrReadOnly = 0x02u;
constexpr uint32 kAttrHidden = 0x08u;
constexpr size_t kCopyChunk = 64 * 1024;

// The two directory links can be listed, but setAttribute, rename and remove refuse them.
bool isDots(const std::string& name) { return name == "." || name == ".."; }

// Names joined to the list's folder must stay inside it.
bool isConfinedName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    const std::string text = name;
    size_t start = 0;
    // Checks the name one path part at a time. "a/../b" fails at its second part, while "a..b"
    // passes because the whole part has to equal "..".
    for (;;) {
        const size_t slash = text.find('/', start);
        const std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Temporary files of the crash-safe writer are never listed.
bool isTemporaryName(const char* name) { return std::strstr(name, ".tmp~") != nullptr; }

// A value out of range becomes the lowest one, not the nearest: month 13 turns into 1 and year
// 3001 into 2000. Seconds up to 61 pass, which leaves room for leap seconds. The day is not
// checked against the month.
void clampStamp(FILECACHE::FileAccessor::DateTime& t) {
    if (t.year < 2000 || t.year > 3000) {
        t.year = 2000;
    }
    if (t.month < 1 || t.month > 12) {
        t.month = 1;
    }
    if (t.day < 1 || t.day > 31) {
        t.day = 1;
    }
    if (t.hour > 23) {
        t.hour = 0;
    }
    if (t.minute > 59) {
        t.minute = 0;
    }
    if (t.second > 61) {
        t.second = 0;
    }
}

// Compares device and inode, so two different paths to one file, through a link for instance,
// count as the same. A path that cannot be read makes the answer false.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The target is replaced only by a complete copy; a failure leaves it and no temporary file.
uint32 copyThroughAtomicFile(const std::string& from, const std::string& to) {
    struct stat st;
    // stat follows links, so a link to a regular file is copied as that file; folders and devices
    // are refused before anything is opened.
    if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return IFileList::E_FAIL;
    }
    FSW_HANDLE source = FSW_INVALID_HANDLE;
    if (fsw_open(&source, from.c_str(), FSW_READ | FSW_EXISTING) != FSW_OK) {
        return IFileList::E_FAIL;
    }
    FSW::AtomicFile target;
    uint32 result = target.open(to.c_str());
    std::vector<unsigned char> buffer(kCopyChunk);
    // A failed open of the target skips the loop but still reaches the close and abort below, so
    // the source handle is released on that path too.
    while (result == FSW_OK) {
        uint32 count = 0;
        const uint32 read = fsw_read(buffer.data(), &count, static_cast<uint32>(buffer.size()), &source);
        if (HLIB_FAILED(read)) {
            result = IFileList::E_FAIL;
            break;
        }
        // Written before the end-of-file test, because the last read can bring data together with
        // FSW_S_EOF.
        if (count > 0) {
            result = target.write(buffer.data(), count);
        }
        // A read of zero bytes also ends the copy; without that test such a read would repeat for
        // ever.
        if (read == FSW_S_EOF || count == 0) {
            break;
        }
    }
    if (fsw_close(&source) != FSW_OK) {
        (void)fsw_close(&source);
    }
    // abort drops the partial copy, so an existing target keeps its old content.
    if (result != FSW_OK) {
        target.abort();
        return IFileList::E_FAIL;
    }
    return target.commit() == FSW_OK ? 0u : IFileList::E_FAIL;
}

} // namespace

// ---- ListItemHandle

ListItemHandle::ListItemHandle(uint32 index, const std::string& name) { (void)set(index, name); }

// A refused value leaves the handle as it was, not cleared. The constructor ignores the result, so
// a handle built from an empty name stays in its default state.
uint32 ListItemHandle::set(unsigned int index, const std::string& name) {
    if (index == kNoIndex || name.empty()) {
        return 0x80000000u;
    }
    m_index = index;
    m_name = name;
    return 0;
}

uint32 ListItemHandle::clear() {
    m_index = kNoIndex;
    m_name.clear();
    return 0;
}

// Two invalid handles are not equal, not even to themselves, so test for an empty handle with
// isValid().
bool ListItemHandle::operator==(const ListItemHandle& other) const {
    return isValid() && other.isValid() && m_index == other.m_index && m_name == other.m_name;
}

// Orders two names without regard to case and returns -1, 0 or 1. When one is a prefix of the
// other the shorter comes first: "Ab" against "abc" matches for two characters, then 2 < 3 gives
// -1. The arguments are copies, so lowering them does not touch the caller's strings.
int lowerCompare(std::string a, std::string b) {
    for (auto& c : a) {
        c = static_cast<char>(hlib_tolower(static_cast<unsigned char>(c)));
    }
    for (auto& c : b) {
        c = static_cast<char>(hlib_tolower(static_cast<unsigned char>(c)));
    }
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII wherever plain char is
        // signed.
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

uint32 LoadItemSelector::addSelection(TMS::AbstractMessage&) const { return 0; }

// ---- FileList

FileList::FileList() : m_dir(true) {}

// Watching stops first, so that no directory callback can reach items that are being deleted.
FileList::~FileList() {
    if (m_dir.isWatching()) {
        (void)m_dir.stopWatching();
    }
    clearItems();
}

uint32 FileList::initialize(const char* name, FieldCollection& fields, const char* root, unsigned int itemLimit,
                            bool showHidden, ILibraryListObserver* observer, const char** extensions,
                            bool extensionFilter) {
    // A null root is an error, but an empty one is allowed and means that no folder is chosen yet;
    // see bindRoot.
    if (root == nullptr || itemLimit == 0) {
        return E_FAIL;
    }
    m_fields = &fields;
    m_itemLimit = itemLimit;
    m_observer = observer;
    m_showHidden = showHidden;
    m_extensionFilter = extensionFilter;
    // The array ends with a null pointer, and a null array means no extensions. With the filter on
    // and no extensions given, makeItem then lets folders through and no files.
    for (const char** e = extensions; e != nullptr && *e != nullptr; ++e) {
        m_extensions.emplace_back(*e);
    }
    (void)m_dir.setName(name);
    m_items.reserve(itemLimit);
    return bindRoot(root);
}

uint32 FileList::bindRoot(const char* root) {
    if (root[0] == '\0') {
        // No folder yet: nothing is listed, watched or made in the working folder.
        m_hasRoot = false;
        clearItems();
        return 0;
    }
    // Set before refresh(), which lists nothing while the flag is false.
    m_hasRoot = true;
    (void)m_dir.setBasePath(root, m_itemLimit + 100, true);
    (void)m_dir.sort(true);
    (void)m_dir.startWatching(this, false);
    return refresh();
}

std::string FileList::root() const { return m_hasRoot ? m_dir.basePath() : std::string(); }

uint32 FileList::changeRoot(const char* root) {
    if (root == nullptr) {
        return E_FAIL;
    }
    // The old folder must stop reporting before the base path changes. bindRoot starts the watch
    // again, except for an empty root, where it stays off.
    if (m_dir.isWatching()) {
        (void)m_dir.stopWatching();
    }
    return bindRoot(root);
}

std::string FileList::currentDir() const { return m_hasRoot ? m_dir.currentDir() : std::string(); }

uint32 FileList::chDir(const char* dir, bool force) {
    if (!m_hasRoot) {
        return E_FAIL;
    }
    return m_dir.chDir(true, dir, force);
}

uint32 FileList::makeDir(const char* name) {
    // The limit counts live items, so slots emptied by a removal make room again.
    if (itemNum() >= m_itemLimit) {
        return E_FULL;
    }
    if (!m_hasRoot || !isConfinedName(name)) {
        return E_FAIL;
    }
    const uint32 result = m_dir.makeDir(name, true);
    if (result == 0) {
        (void)flushStorage();
    }
    return result;
}

uint32 FileList::removeDir(const char* name, bool recursive) {
    if (!m_hasRoot) {
        return E_FAIL;
    }
    const uint32 result = m_dir.remove(name, recursive);
    if (result == 0) {
        (void)flushStorage();
    }
    return result;
}

// This class saves no projects: both forms refuse and leave the output handle untouched.
uint32 FileList::saveProject(ListItemHandle*, const ListItemHandle*, const char*, const char*, const char*,
                             bool volatile*, LoadItemSelector*, FILECACHE::IMBDFObserver*, unsigned int,
                             unsigned int) {
    return E_FAIL;
}

uint32 FileList::saveProject(const char*, const char*, const char*, const char*, bool volatile*, LoadItemSelector*,
                             FILECACHE::IMBDFObserver*, unsigned int, unsigned int) {
    return E_FAIL;
}

uint32 FileList::load(const ListItemHandle& handle, bool volatile*, LoadItemSelector*, FILECACHE::IMBDFObserver*,
                      unsigned int value) {
    if (const FileItem* it = resolve(handle)) {
        // The name is copied because the observer may call back and remove the item, which would
        // leave the pointer dangling before the second notification.
        const std::string name = it->name;
        (void)notifyLibraryAction(name.c_str(), LIBRARY_ACTION_LOAD_BEGIN, value, nullptr);
        (void)notifyLibraryAction(name.c_str(), LIBRARY_ACTION_LOAD_END, value, nullptr);
    }
    return E_FAIL;
}

uint32 FileList::load(const char*, const char*, bool volatile*, LoadItemSelector*, FILECACHE::IMBDFObserver*,
                      unsigned int) {
    return E_FAIL;
}

uint32 FileList::beginEditPrm(const ListItemHandle& handle) {
    // makeItem creates files and folders but no ITEM_INFO entries, so an item it made is refused
    // here. ExclusiveFileList then releases its mutex at once.
    const FileItem* it = resolve(handle);
    return it != nullptr && it->type == ITEM_INFO ? 0u : E_FAIL;
}

uint32 FileList::endEditPrm(const ListItemHandle&, const char*) { return E_FAIL; }

uint32 FileList::setInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int*, unsigned int,
                            const HVariant&, unsigned int) {
    const FileItem* it = resolve(handle);
    if (address == nullptr || it == nullptr) {
        return E_FAIL;
    }
    const std::string name = it->name;
    (void)notifyLibraryAction(name.c_str(), LIBRARY_ACTION_INFO_CHANGED, 0, nullptr);
    return E_FAIL;
}

uint32 FileList::setInfoStringPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                                  unsigned int count, const char* text, unsigned int option) {
    // Null text is stored as an empty string, and the length includes the terminator: "abc" gives
    // 4 and a null pointer gives 1.
    const char* t = text != nullptr ? text : "";
    const HVariant value(t, static_cast<unsigned int>(std::strlen(t) + 1));
    IFileList& self = *this;
    return self.setInfoPrm(handle, address, indices, count, value, option);
}

uint32 FileList::setAttribute(const ListItemHandle& handle, bool readOnly, bool hidden) {
    FileItem* it = resolve(handle);
    if (it == nullptr || isDots(it->name)) {
        return E_FAIL;
    }
    const std::string path = fullPath(it->name);
    // Starts from the two flags alone: read-only and hidden together give 0x02 | 0x08 = 0x0A.
    uint32 word = (readOnly ? kAttrReadOnly : 0u) | (hidden ? kAttrHidden : 0u);
    // The read-only/hidden word alone would take the search bit from a folder and the execute
    // bits from a program.
    if (it->type == ITEM_DIRECTORY) {
        word |= FSW_ATTR_DIR;
    } else {
        uint32 now = 0;
        // If the present attributes cannot be read, the word goes out without the execute bit.
        if (fsw_getAttribute(&now, path.c_str()) == FSW_OK && (now & FSW_ATTR_EXEC) != 0) {
            word |= FSW_ATTR_EXEC;
        }
    }
    if (fsw_setAttribute(word, path.c_str()) != FSW_OK) {
        return E_FAIL;
    }
    // The cached flags follow only after the disk accepted the change, so getAttribute does not
    // report a state that was refused.
    it->readOnly = readOnly;
    it->hidden = hidden;
    const std::string name = handle.fileName();
    (void)notifyLibraryAction(name.c_str(), LIBRARY_ACTION_CONTENT_CHANGED, 0, nullptr);
    return 0;
}

uint32 FileList::getAttribute(const ListItemHandle& handle, bool& readOnly, bool& hidden) const {
    // Cleared first, so a handle that does not resolve leaves both outputs false. The answer comes
    // from the cached item, not from the disk.
    readOnly = false;
    hidden = false;
    const FileItem* it = resolve(handle);
    if (it == nullptr) {
        return E_FAIL;
    }
    readOnly = it->readOnly;
    hidden = it->hidden;
    return 0;
}

// Copies or moves a file into the current folder. A null srcDir means the current folder itself. A
// copy within one folder gets a free name, "a.txt" becoming "a (2).txt"; from another folder the
// name is kept and a file already there is replaced. A move within one folder is refused, since it
// would change nothing.
uint32 FileList::copy(const char* srcDir, const char* fileName, ListItemHandle& out, bool move) {
    if (fileName == nullptr || !m_hasRoot || !isConfinedName(fileName)) {
        return E_FAIL;
    }
    const std::string current = m_dir.currentDir();
    // With the largest possible count the comparison runs to the end of both strings, so a shared
    // prefix is not enough.
    const bool oneDir = srcDir != nullptr ? hlib_strncmp(srcDir, current.c_str(), 0xFFFFFFFFu) == 0 : true;
    const std::string source = srcDir != nullptr ? std::string(srcDir) + "/" + fileName : fullPath(fileName);
    std::string target = fileName;
    if (!move) {
        if (itemNum() >= m_itemLimit) {
            return E_FULL;
        }
        if (oneDir && correctFileName(target) != 0) {
            return E_FAIL;
        }
    } else if (oneDir) {
        return E_FAIL;
    }
    const std::string targetPath = fullPath(target);
    // Compared before copying: afterwards the target is a new file.
    const bool sourceIsTarget = sameFile(source, targetPath);
    if (copyThroughAtomicFile(source, targetPath) != 0) {
        return E_FAIL;
    }
    const uint32 replaced = findSlot(target.c_str());
    // The old item describes the replaced file, so it is dropped and its slot emptied before the
    // observer runs; a callback then finds no deleted pointer.
    if (replaced != ListItemHandle::kNoIndex) {
        (void)deleteItem(m_items[replaced]);
        m_items[replaced] = nullptr;
        (void)notifyLibraryAction(target.c_str(), LIBRARY_ACTION_CONTENT_CHANGED, 0, nullptr);
    }
    // The source goes only after the copy was committed. When both paths name one file, removing
    // the source would delete the file just written, so it stays.
    if (move && !sourceIsTarget) {
        (void)fsw_removeFile(source.c_str());
    }
    (void)flushStorage();
    (void)m_dir.refresh(true);
    for (auto entry = m_dir.begin(); entry != m_dir.end(); ++entry) {
        if (target != (*entry)->name()) {
            continue;
        }
        // makeItem can refuse the new file, for example because of its extension. The copy still
        // succeeds then, but out keeps its old value.
        if (FileItem* made = makeItem(*entry)) {
            // Takes the first empty slot before growing the vector, so existing handles keep their
            // indexes and the list does not lengthen with each copy.
            uint32 slot = 0;
            while (slot < m_items.size() && m_items[slot] != nullptr) {
                ++slot;
            }
            if (slot < m_items.size()) {
                m_items[slot] = made;
            } else {
                m_items.push_back(made);
            }
            (void)out.set(slot, target);
        }
        break;
    }
    (void)notifyLibraryAction(target.c_str(), LIBRARY_ACTION_CONTENT_CHANGED, 0, nullptr);
    return 0;
}

uint32 FileList::rename(const ListItemHandle& handle, const char* newName, ListItemHandle& out) {
    if (!handle.isValid() || newName == nullptr) {
        return E_FAIL;
    }
    FileItem* it = resolve(handle);
    if (it == nullptr || it->type == ITEM_INFO || isDots(it->name) || !isConfinedName(newName)) {
        return E_FAIL;
    }
    // Kept as a copy because the item's own name is overwritten below, and the observer is told
    // the old one.
    const std::string oldName = it->name;
    const uint32 result = m_dir.rename(oldName.c_str(), newName);
    if (HLIB_FAILED(result)) {
        return E_FAIL;
    }
    // The item stays in its slot under the new name. Handles with the old name stop resolving, so
    // the caller has to go on with out.
    it->name = newName;
    (void)out.set(handle.index(), it->name);
    (void)notifyLibraryAction(oldName.c_str(), LIBRARY_ACTION_CONTENT_CHANGED, 0, nullptr);
    return result;
}

// Deletes a file, or a folder with everything in it. A disk failure leaves the item listed,
// because the slot is touched only after the disk call succeeded.
uint32 FileList::remove(const ListItemHandle& handle) {
    FileItem* it = resolve(handle);
    if (it == nullptr || it->type == ITEM_INFO || isDots(it->name)) {
        return E_FAIL;
    }
    const std::string path = fullPath(it->name);
    const uint32 result =
        it->type == ITEM_DIRECTORY ? fsw_removeDir(path.c_str(), true) : fsw_removeFile(path.c_str());
    if (result != FSW_OK) {
        return E_FAIL;
    }
    (void)flushStorage();
    // Copied before deleteItem frees the item, since the notification still needs the name.
    const std::string name = it->name;
    (void)deleteItem(it);
    // Emptied, not erased: erasing would shift later items down and break the handles that point
    // at them.
    m_items[handle.index()] = nullptr;
    (void)notifyLibraryAction(name.c_str(), LIBRARY_ACTION_CONTENT_CHANGED, 0, nullptr);
    return 0;
}

uint32 FileList::itemType(const ListItemHandle& handle) const {
    const FileItem* it = resolve(handle);
    return it != nullptr ? it->type : 0u;
}

std::string FileList::fileName(const ListItemHandle& handle) const {
    const FileItem* it = resolve(handle);
    // An ITEM_INFO entry has no file behind it, so it gives an empty name, as does a handle that
    // does not resolve.
    return it != nullptr && it->type != ITEM_INFO ? it->name : std::string();
}

uint32 FileList::dateTime(const ListItemHandle& handle, FILECACHE::FileAccessor::DateTime& out, bool local) const {
    const FileItem* it = resolve(handle);
    if (it == nullptr) {
        return E_FAIL;
    }
    if (!local) {
        out = it->stamp;
        return E_FAIL;
    }
    FILECACHE::FileAccessor::DateTime utc = it->stamp;
    // Clamped before the conversion so that it starts from fields in range, even when the file's
    // stamp could not be read.
    clampStamp(utc);
    FILECACHE::FileAccessor::DateTime converted = utc;
    // If the conversion fails, the UTC time is used unchanged.
    if (oswrap_UTCtoLocalTime(&converted, &utc) != 0) {
        converted = utc;
    }
    // The shift to local time can leave the accepted range again, as when an hour early in 2000
    // falls back into 1999, so the result is clamped a second time.
    clampStamp(converted);
    out = converted;
    return E_FAIL;
}

uint32 FileList::getInfoPrm(const ListItemHandle&, const char*, const unsigned int*, unsigned int, HVariant&,
                            unsigned int) const {
    return E_FAIL;
}

bool FileList::isDirty(const ListItemHandle&, unsigned int, bool) { return false; }

bool FileList::isValid(const ListItemHandle& handle) const {
    const FileItem* it = resolve(handle);
    // True for a folder only; a handle that resolves to a plain file answers false.
    return it != nullptr && it->type == ITEM_DIRECTORY;
}

ListItemHandle FileList::item(unsigned int index) const {
    // Slots emptied by a removal give an invalid handle, so a loop over all indexes has to test
    // each result.
    if (index >= m_items.size() || m_items[index] == nullptr) {
        return ListItemHandle();
    }
    return ListItemHandle(index, m_items[index]->name);
}

ListItemHandle FileList::item(const char* name) const {
    const uint32 slot = findSlot(name);
    return slot == ListItemHandle::kNoIndex ? ListItemHandle() : ListItemHandle(slot, m_items[slot]->name);
}

// Counts slots, empty ones included, because it serves as the bound for item(index). itemNum()
// counts the live items.
uint32 FileList::size() const { return static_cast<uint32>(m_items.size()); }

ListItemHandle FileList::lastFileItem() const { return m_lastFileItem; }

uint32 FileList::refresh() {
    clearItems();
    if (!m_hasRoot) {
        return 0;
    }
    (void)m_dir.refresh(true);
    // Directory callbacks raised during the refresh would add items through onDirStatusChanged,
    // and the loop below would then list them a second time.
    clearItems();
    // Entries that makeItem rejects do not use up the limit. The new list has no gaps, so an older
    // handle resolves only if its name landed on the same index again.
    for (auto entry = m_dir.begin(); entry != m_dir.end() && m_items.size() < m_itemLimit; ++entry) {
        if (FileItem* made = makeItem(*entry)) {
            m_items.push_back(made);
        }
    }
    return 0;
}

uint32 FileList::cyclicCheck(unsigned int) {
    if (m_hasRoot) {
        (void)m_dir.checkModification();
    }
    return 0;
}

// Skips the empty slots, so this can be less than size(); the limit checks use this number.
uint32 FileList::itemNum() const {
    uint32 n = 0;
    for (const FileItem* it : m_items) {
        n += it != nullptr ? 1u : 0u;
    }
    return n;
}

// Frees the item but not its slot, so the caller must clear the pointer. Null is answered with
// E_FAIL, which lets clearItems pass empty slots without a test.
uint32 FileList::deleteItem(FileItem* item) {
    if (item == nullptr) {
        return E_FAIL;
    }
    delete item;
    return 0;
}

// Brings the list in line with one change reported by the directory. Additions and removals touch
// a single slot, a modification is only passed on, and a changed or rebuilt directory is reported
// without rebuilding the items here.
void FileList::onDirStatusChanged(ChangeReason reason, const char* name) {
    const uint32 slot = findSlot(name);
    switch (reason) {
    case REASON_ADDED:
        // An entry that is already listed, such as one that copy() has just added, is not added
        // twice but is still reported.
        if (slot == ListItemHandle::kNoIndex) {
            // When the list is full the new entry is left out and the observer hears nothing.
            if (itemNum() >= m_itemLimit || name == nullptr) {
                return;
            }
            FileItem* made = nullptr;
            for (auto entry = m_dir.begin(); entry != m_dir.end(); ++entry) {
                if (std::strcmp((*entry)->name(), name) == 0) {
                    made = makeItem(*entry);
                    break;
                }
            }
            // Either the directory no longer has the entry or makeItem filtered it out; a hidden
            // or temporary file is therefore not reported.
            if (made == nullptr) {
                return;
            }
            m_items.push_back(made);
        }
        (void)notifyLibraryAction(name, LIBRARY_ACTION_CONTENT_CHANGED, 0, nullptr);
        return;
    case REASON_DELETED:
        if (slot != ListItemHandle::kNoIndex) {
            (void)deleteItem(m_items[slot]);
            // The slot is cleared before the notification, so the observer receives an empty
            // handle for the removed name.
            m_items[slot] = nullptr;
            (void)notifyLibraryAction(name, LIBRARY_ACTION_CONTENT_CHANGED, 0, nullptr);
        }
        return;
    case REASON_MODIFIED:
        if (slot != ListItemHandle::kNoIndex) {
            (void)notifyLibraryAction(name, LIBRARY_ACTION_INFO_CHANGED, 0, nullptr);
        }
        return;
    case REASON_DIR_CHANGED:
    case REASON_REBUILT:
        (void)notifyLibraryAction(nullptr, LIBRARY_ACTION_DIR_CHANGED, 0, nullptr);
        return;
    default:
        hlib_cfg_dbgbrk(kSource, __LINE__);
        return;
    }
}

uint32 FileList::notifyLibraryAction(const char* name, LIBRARY_ACTION action, unsigned int value,
                                     const ExternalInput*) {
    if (m_observer == nullptr) {
        return 0;
    }
    ListItemHandle handle;
    // Actions above 4 concern no single item and carry an empty handle. For the others the name is
    // looked up now, and one that is not listed gives an empty handle too.
    if (action <= 4) {
        handle = item(name);
    }
    (void)m_observer->onFileListOperated(this, handle, action, value);
    return 0;
}

// Changes name until no listed item has it, keeping the extension. If "a.txt" is taken it tries "a
// (2).txt", then "a (3).txt". It ends because the list is finite and each round moves on to
// another name.
uint32 FileList::correctFileName(std::string& name) const {
    if (name.empty()) {
        return E_FAIL;
    }
    while (isSameFileNameExistWithExt(name)) {
        const size_t dot = name.rfind('.');
        std::string base = name;
        std::string extension;
        // The last dot starts the extension, so "a.tar.gz" becomes "a.tar (2).gz". A leading dot
        // does not count: ".profile" becomes ".profile (2)".
        if (dot != std::string::npos && dot != 0) {
            base = name.substr(0, dot);
            extension = name.substr(dot);
        }
        if (correctFileNameSub(base) != 0) {
            return E_FAIL;
        }
        name = base + extension;
    }
    return 0;
}

// Raises a count in brackets at the end of base, or appends " (2)" if there is none. "a (2)"
// becomes "a (3)", while "a (x)" holds no number and becomes "a (x) (2)".
uint32 FileList::correctFileNameSub(std::string& base) const {
    if (base.empty()) {
        return E_FAIL;
    }
    const size_t open = base.back() == ')' ? base.rfind(" (") : std::string::npos;
    if (open != std::string::npos && open + 1 < base.size() - 1) {
        // For "a (2)" open is 1, first is 3 and close is 4, which leaves the single digit between
        // them. In "a ()" first equals close, so n stays 0 and the result is "a (1)".
        const size_t first = open + 2;
        const size_t close = base.size() - 1;
        bool digits = true;
        for (size_t i = first; i < close; ++i) {
            digits = digits && base[i] >= '0' && base[i] <= '9';
        }
        if (digits) {
            uint32 n = 0;
            if (close > first) {
                // Saturates at 4294967295; n + 1 then wraps to 0, which still changes the name.
                (void)hlib_strntoul(&n, base.c_str() + first, nullptr, 10, static_cast<uint32>(close - first));
            }
            // Fits the longest int32 in decimal, "-2147483648": 11 characters and the terminator.
            char text[12];
            if (hlib_snprintf(text, sizeof(text), nullptr, "%d", static_cast<int32>(n + 1u)) != 0) {
                return E_FAIL;
            }
            base.resize(first);
            base.append(text);
            base.push_back(')');
            return 0;
        }
    }
    base.append(" (2)");
    return 0;
}

bool FileList::isSameFileNameExistWithExt(const std::string& name) const {
    return !name.empty() && findSlot(name.c_str()) != ListItemHandle::kNoIndex;
}

// Finds the item behind a handle, or null. The slot must exist, be filled and hold the same name;
// the name test keeps an old handle from reaching another file after a refresh or after its slot
// was used again.
FileList::FileItem* FileList::resolve(const ListItemHandle& handle) const {
    if (!handle.isValid() || handle.index() >= m_items.size()) {
        return nullptr;
    }
    FileItem* it = m_items[handle.index()];
    return it != nullptr && it->name == handle.fileName() ? it : nullptr;
}

// Builds the item for one directory entry, or returns null if the entry should not be listed: a
// temporary file, a hidden one while those are off, or a file whose extension the filter rejects.
// The caller owns the result.
FileList::FileItem* FileList::makeItem(const FILECACHE::VDirTreeItem* entry) const {
    if (entry == nullptr || isTemporaryName(entry->name())) {
        return nullptr;
    }
    const std::string name = entry->name();
    const std::string path = fullPath(name);
    uint32 attribute = 0;
    if (fsw_getAttribute(&attribute, path.c_str()) != FSW_OK) {
        // An entry whose attributes cannot be read is treated as visible and writable instead of
        // being dropped.
        attribute = 0;
    }
    const bool hidden = (attribute & kAttrHidden) != 0;
    if (hidden && !m_showHidden) {
        return nullptr;
    }
    uint32 type = ITEM_FILE;
    if (entry->type() == FILECACHE::VDirTreeItem::ITEM_DIRECTORY) {
        type = ITEM_DIRECTORY;
    } else {
        const std::string extension = FILECACHE::VDir::getExtension(name.c_str());
        bool match = false;
        for (const auto& e : m_extensions) {
            // Case does not matter for extensions, unlike for names in findSlot.
            match = match || lowerCompare(extension, e) == 0;
        }
        // Without the filter a file that matches nothing is still listed; folders skip this test
        // altogether.
        if (!match && m_extensionFilter) {
            return nullptr;
        }
    }
    FileItem* made = new (std::nothrow) FileItem;
    if (made == nullptr) {
        return nullptr;
    }
    made->type = type;
    made->name = name;
    FSW_DATETIME modified{};
    // If the time cannot be read, the item keeps its default stamp and is listed all the same.
    if (fsw_getDateTime(nullptr, nullptr, &modified, path.c_str()) == FSW_OK) {
        made->stamp = modified;
    }
    made->readOnly = (attribute & kAttrReadOnly) != 0;
    made->hidden = hidden;
    return made;
}

std::string FileList::fullPath(const std::string& name) const {
    const std::string& current = m_dir.currentDir();
    // With no current folder the bare name is returned; a leading slash would point it at the root
    // of the file system.
    return current.empty() ? name : current + "/" + name;
}

// Compares the exact name, case included, and returns the first match. Null and unknown names both
// give kNoIndex, so callers need a single test.
uint32 FileList::findSlot(const char* name) const {
    if (name == nullptr) {
        return ListItemHandle::kNoIndex;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i] != nullptr && m_items[i]->name == name) {
            return static_cast<uint32>(i);
        }
    }
    return ListItemHandle::kNoIndex;
}

void FileList::clearItems() {
    for (FileItem* it : m_items) {
        (void)deleteItem(it);
    }
    m_items.clear();
}

// ---- SelectedItemLoader

namespace {
// The one loader of the process. It is not owned here, so a registered loader has to live as long
// as anyone may ask for it.
SelectedItemLoader* gLoader = nullptr;
}

std::map<std::string, std::string> SelectedItemLoader::m_UnpackPatternMap;

// The first registration stays: a second loader is refused instead of replacing the one that
// callers may already hold.
uint32 SelectedItemLoader::registerModelDependentInstance(SelectedItemLoader* loader) {
    if (loader == nullptr || gLoader != nullptr) {
        return 0x80000001u;
    }
    gLoader = loader;
    return 0;
}

// Null until a loader has been registered.
SelectedItemLoader* SelectedItemLoader::getInstance() { return gLoader; }

// Default for a loader with nothing to load: it reports success and leaves its arguments
// untouched.
uint32 SelectedItemLoader::loadProject(std::string&, FILECACHE::FileAccessor&, FILECACHE::MBDF&, bool volatile*,
                                       FILECACHE::IMBDFObserver*, const LoadItemSelector*, unsigned int) {
    return 0;
}

uint32 SelectedItemLoader::getTemporaryDirectory(std::string&) { return 0x80000000u; }

// Reports success without writing either count, so callers should set them beforehand.
uint32 SelectedItemLoader::countLibraries(unsigned int*, unsigned int*, const char*, FILECACHE::MBDF&) const {
    return 0;
}

// The default lets every load go ahead without looking at the file.
bool SelectedItemLoader::checkForExecutable(FILECACHE::MBDF&, FILECACHE::IMBDFObserver*, const LoadItemSelector*,
                                            bool volatile*) {
    return true;
}

} // namespace DIVOZAV
