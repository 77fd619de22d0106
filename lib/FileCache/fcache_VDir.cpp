/*
 * Keeps an in-memory list of items for one folder at or below a base path, in step with the disk.
 * Listing and watching fail while the current directory is empty, so setBasePath or chDir comes
 * first; both resolve the target, empty the list and fill it again. Filling runs from refreshCore
 * through listCore and addEntryOfKind to makeItem, where the limit, duplicates and factories are
 * handled. Later changes arrive through checkModification and handleFileAction, which edit the
 * same list. The list owns its items, so a rebuild invalidates the pointers and positions handed
 * out before.
 */
#include "fcache_VDir.h"

#include "fsw.h"
#include "hlib_cfg.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <exception>
#include <iterator>
#include <new>
#include <sys/stat.h>

namespace FILECACHE {

namespace {

const char kSrc[] = "lib/FileCache/fcache_VDir";

bool isDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Looks at the entry itself, so a link to a folder counts as no directory. On failure dir keeps
// its old value.
bool isDirNoFollow(const std::string& path, bool& dir) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    dir = S_ISDIR(st.st_mode);
    return true;
}

// Ascending order of two items; a null item or one of type none is equal to everything.
bool itemLess(const VDirTreeItem* a, const VDirTreeItem* b) {
    if (a == nullptr || b == nullptr || a->type() == VDirTreeItem::ITEM_NONE ||
        b->type() == VDirTreeItem::ITEM_NONE) {
        return false;
    }
    const std::string an = a->name();
    const std::string bn = b->name();
    // Two files compare by stem first and by whole name only on a tie. With stems "a" and "a-b",
    // "a.txt" comes before "a-b.txt", although "-" sorts before "." in the whole names. Any pair
    // with a directory in it goes by whole name.
    if (a->type() == VDirTreeItem::ITEM_FILE && b->type() == VDirTreeItem::ITEM_FILE) {
        const int stem = a->nameWithoutExtension().compare(b->nameWithoutExtension());
        if (stem != 0) {
            return stem < 0;
        }
    }
    return an.compare(bn) < 0;
}

// Stable bottom-up merge sort that only ever asks less(b, a) to decide whether b moves ahead: it
// needs no strict weak order, which the item rule is not once an item of type none is involved.
template <class Less>
void mergeSort(std::vector<VDirTreeItem*>& v, Less less) {
    std::vector<VDirTreeItem*> tmp(v.size());
    // Runs double in length each pass. Five items merge as 2+2+1, then 4+1, then 5; the min calls
    // cut the last run short, and a run without a partner is simply copied.
    for (size_t width = 1; width < v.size(); width *= 2) {
        for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, v.size());
            const size_t hi = std::min(lo + 2 * width, v.size());
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi) {
                // The right-hand item moves ahead only when it is strictly less; on a tie the left
                // one goes first, which keeps equal items in their old order.
                tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            }
            while (i < mid) {
                tmp[k++] = v[i++];
            }
            while (j < hi) {
                tmp[k++] = v[j++];
            }
        }
        // Each pass has written all of tmp, so after the swap v holds the longer runs and the old
        // content serves as scratch space.
        v.swap(tmp);
    }
}

}  // namespace

void splitString(std::vector<std::string>& out, const std::string& text, const std::string& separator) {
    // An empty separator would be found at start again and again without moving forward, so the
    // text is handed back whole.
    if (separator.empty()) {
        out.push_back(text);
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        // Neighbouring separators give an empty piece: "a//b" becomes "a", "" and "b". Callers
        // that build paths drop such pieces themselves.
        out.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

VDir::VDir(bool keepDots) : VDir(keepDots, true, false) {}

VDir::VDir(bool keepDots, bool dirs) : VDir(keepDots, dirs, false) {}

VDir::VDir(bool keepDots, bool dirs, bool recursive) : m_keepDots(keepDots), m_dirs(dirs), m_recursive(recursive) {}

VDir::~VDir() {
    if (isWatching()) {
        (void)stopWatching();
    }
    (void)clearAllEntry();
}

uint32 VDir::setName(const char* name) {
    m_name = name != nullptr ? name : "";
    return HLIB_OK;
}

uint32 VDir::setBasePath(const char* path, unsigned limit, bool create) {
    if (limit == 0) {
        return E_FAIL;
    }
    m_basePath = formatPath(path != nullptr ? path : "");
    // makeItem refuses an item once the list holds this many. A limit of 10 allows 12, which
    // leaves room for "." and ".." when those are kept.
    m_itemLimit = limit + 2;
    if (!m_basePath.empty() && !FileAccessor::isExist(m_basePath.c_str())) {
        (void)FileAccessor::makeDir(m_basePath.c_str());
    }
    // The null directory selects the base path, and force makes the listing run even if that is
    // already the current one. A folder that could not be made shows up here as a failure.
    return chDir(create, nullptr, true);
}

uint32 VDir::setFixedSubDirDepth(int depth) {
    m_fixedSubDirDepth = depth;
    return HLIB_OK;
}

std::string VDir::formatPath(const std::string& path) {
    // A path of nothing but slashes and dots, the empty one included, becomes empty; this also
    // makes path[0] below valid. Otherwise "/a//./b/" becomes "/a/b", while a ".." between names
    // stays as it is.
    if (path.find_first_not_of("/.") == std::string::npos) {
        return std::string();
    }
    std::vector<std::string> parts;
    splitString(parts, path, "/");
    std::string out = path[0] == '/' ? "/" : "";
    bool first = true;
    for (const std::string& p : parts) {
        if (p.empty() || p == ".") {
            continue;
        }
        if (!first) {
            out += "/";
        }
        out += p;
        first = false;
    }
    return out;
}

std::string VDir::getExtension(const char* name) {
    if (name == nullptr) {
        return std::string();
    }
    const std::string n = name;
    const size_t dot = n.find_last_of('.');
    // A leading dot starts no extension: ".profile" has none, "a.tar.gz" has "gz", and a name
    // without a dot gives the empty string, which can itself be a key in the factory map.
    return dot == std::string::npos || dot == 0 ? std::string() : n.substr(dot + 1);
}

bool VDir::wildCardMatching(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) {
        return false;
    }
    // Greedy matching with one backtrack point for the last "*": linear in practice.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != 0) {
        if (*pattern == '*') {
            // Remembers the star and lets it match nothing at first. On a later mismatch it
            // swallows one more character and the rest is tried again. For "abcb" against "*b",
            // the "b" at index 1 matches but text is left over, so the star grows until the final
            // "b" fits.
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars, which can match nothing, may remain in the pattern.
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == 0;
}

bool VDir::findModeCheck(FindMode mode, const VDirTreeItem* item) {
    if (item == nullptr) {
        return false;
    }
    switch (mode) {
    // An item of type none fits no mode, so no search returns it.
    case FIND_ALL:
        return item->type() == VDirTreeItem::ITEM_FILE || item->type() == VDirTreeItem::ITEM_DIRECTORY;
    case FIND_FILES:
        return item->type() == VDirTreeItem::ITEM_FILE;
    case FIND_DIRS:
        return item->type() == VDirTreeItem::ITEM_DIRECTORY;
    }
    return false;
}

std::string VDir::joinCurrent(const std::string& name) const {
    return m_currentDir.empty() ? name : m_currentDir + "/" + name;
}

bool VDir::chDirTarget(const char* dir, std::string& target) const {
    const std::string d = dir != nullptr ? dir : "";
    if (d.empty()) {
        target = m_basePath;
        return true;
    }
    if (d == ".") {
        target = m_currentDir;
        return true;
    }
    if (d == "..") {
        const size_t slash = m_currentDir.find_last_of('/');
        // Going up stops at the base path; a current directory without a slash has no parent to go
        // to either.
        if (m_currentDir == m_basePath || m_currentDir.empty() || slash == std::string::npos) {
            return false;
        }
        target = m_currentDir.substr(0, slash);
        return true;
    }
    // The rest is resolved below the base path, so no ".." can climb above it.
    std::vector<std::string> parts;
    // A leading "/" skips the current directory's components, so the path counts from the base.
    // With base "/b" and current "/b/x/y", "../z" collects x, y, "..", z and ends as "/b/x/z",
    // while "/z" gives "/b/z".
    if (d[0] != '/' && m_currentDir != m_basePath) {
        // A current directory outside the base (left by a base that could not be entered) counts as
        // the base itself.
        const std::string prefix = m_basePath + "/";
        if (m_basePath.empty()) {
            splitString(parts, m_currentDir, "/");
        } else if (m_currentDir.compare(0, prefix.size(), prefix) == 0) {
            splitString(parts, m_currentDir.substr(prefix.size()), "/");
        }
    }
    splitString(parts, d, "/");
    std::vector<std::string> kept;
    for (const std::string& p : parts) {
        if (p.empty() || p == ".") {
            continue;
        }
        if (p == "..") {
            // With nothing left to drop, this ".." would climb above the base, so the whole
            // request is refused.
            if (kept.empty()) {
                return false;
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(p);
    }
    target = m_basePath;
    for (const std::string& p : kept) {
        // An empty base gets no slash in front of the first component, which keeps the target
        // relative.
        target += target.empty() ? p : "/" + p;
    }
    return true;
}

uint32 VDir::chDir(bool create, const char* dir, bool force) {
    std::string target;
    if (!chDirTarget(dir, target)) {
        return E_FAIL;
    }
    target = formatPath(target);
    // Checked before anything changes, so a refused target leaves the current directory, the items
    // and the watch as they were.
    if (!target.empty() && !FileAccessor::isDir(target.c_str())) {
        return E_FAIL;
    }
    if (!force && target == m_currentDir) {
        return HLIB_OK;
    }
    const bool wasWatching = isWatching();
    // stopWatching empties m_callbacks, so the copy must be taken before it. The watch is tied to
    // one directory and has to be set up again for the new one.
    const std::vector<IVDirTreeCallback*> saved = m_callbacks;
    if (wasWatching) {
        (void)stopWatching();
    }
    m_currentDir = target;
    (void)clearAllEntry();
    (void)refreshCore(create, nullptr);
    (void)onRefreshed();
    if (wasWatching) {
        // A watch can run without callbacks; it is then restarted with none. Otherwise the first
        // call below adds the watch and the later ones only register their callback.
        if (saved.empty()) {
            (void)startWatching(nullptr, false);
        }
        for (IVDirTreeCallback* cb : saved) {
            (void)startWatching(cb, false);
        }
    }
    // Sent last, when the new list is in place and the callbacks are registered again.
    notify(IVDirTreeCallback::REASON_DIR_CHANGED, nullptr);
    return HLIB_OK;
}

uint32 VDir::refresh(bool create) {
    (void)clearAllEntry();
    const uint32 rc = refreshCore(create, nullptr);
    (void)onRefreshed();
    return rc;
}

uint32 VDir::refreshCore(bool create, const char* sub) {
    std::unordered_set<std::string> listed;
    std::unordered_set<std::string>* const outer = m_listing;
    // Only the outermost call builds the set of names, starting from the items already present, so
    // a listing over a filled list adds no duplicates.
    if (m_listing == nullptr) {
        for (const VDirTreeItem* item : m_items) {
            if (findModeCheck(FIND_ALL, item)) {
                listed.insert(item->name());
            }
        }
        m_listing = &listed;
    }
    const uint32 rc = listCore(create, sub);
    // The set is a local of the outermost call, so the pointer must not outlive it; a nested call
    // puts back the pointer it found.
    m_listing = outer;
    return rc;
}

uint32 VDir::listCore(bool create, const char* sub) {
    std::string path;
    std::string prefix;
    if (sub == nullptr) {
        if (m_currentDir.empty()) {
            return E_FAIL;
        }
        path = m_currentDir;
    } else {
        path = joinCurrent(sub);
        // Names below a subfolder are kept relative to the current directory: entry "f" in sub "a"
        // is listed as "a/f".
        prefix = std::string(sub) + "/";
    }
    FSW_DIR d = nullptr;
    if (HLIB_FAILED(fsw_openDir(&d, path.c_str()))) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] VDir::refresh - cannot open a directory!\n");
        return E_FAIL;
    }
    uint32 rc = HLIB_OK;
    std::string buf;
    for (;;) {
        uint32 size = 0;
        // Each entry takes two calls, one for its size and one for its content, and either of them
        // may report the end of the directory.
        uint32 r = fsw_readDirSize(&d, &size);
        if (HLIB_FAILED(r)) {
            // FSW_E_NOENT is the normal end. Other errors set rc and leave the loop rather than
            // return, so that the directory is still closed.
            if (r != FSW_E_NOENT) {
                hlib_cfg_devicelog_head(kSrc, __LINE__);
                hlib_cfg_devicelog_msg("[E] VDir::refresh - cannot get a directory entry size!\n");
                rc = E_FAIL;
            }
            break;
        }
        if (size == 0) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            rc = E_FAIL;
            break;
        }
        buf.assign(size, '\0');
        r = fsw_readDir(&d, buf.data(), size);
        if (r == FSW_E_NOENT) {
            break;
        }
        if (HLIB_FAILED(r)) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            hlib_cfg_devicelog_msg("[E] VDir::refresh - cannot read a directory entry!\n");
            rc = E_FAIL;
            break;
        }
        // Read as a C string: the name ends at the first zero byte, whatever else the buffer
        // holds.
        const char* entry = buf.c_str();
        const std::string name = prefix + entry;
        const bool dots = isDots(entry);
        // The kind of the entry once looked at, so that adding it needs no second lstat.
        int kind = -1;
        // The dot entries are never entered, since they lead back to this folder or its parent and
        // the recursion would not end.
        if (m_recursive && !dots) {
            bool descend = false;
            if (m_fixedSubDirDepth == -1) {
                // Never through a symbolic link: a link to "." or ".." would not end.
                bool dir = false;
                if (isDirNoFollow(joinCurrent(name), dir)) {
                    kind = dir ? 1 : 0;
                }
                descend = kind == 1;
            } else if (m_fixedSubDirDepth == 1) {
                // With depth 1 each entry of the top folder is tried without a look at its kind,
                // and the result of that nested listing is ignored. Nothing deeper is entered,
                // because sub is then set.
                descend = sub == nullptr;
            }
            // The content of a folder is listed before the folder itself, so "a/f" stands ahead of
            // "a" until the list is sorted.
            if (descend) {
                (void)listCore(create, name.c_str());
            }
        }
        // Below the top the name is "a/." rather than ".", which the dots test in addEntryOfKind
        // would not recognise, so these are dropped here even when dots are kept.
        if (sub != nullptr && dots) {
            continue;
        }
        // A state file's half-written copy is no entry of the folder.
        if (fsw_isTempName(entry) || isListed(FIND_ALL, name.c_str())) {
            continue;
        }
        // A failure, such as a full list, ends this folder's listing; the items added so far stay.
        if (HLIB_FAILED(addEntryOfKind(name.c_str(), create, kind))) {
            rc = E_FAIL;
            break;
        }
    }
    if (HLIB_FAILED(fsw_closeDir(&d))) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] VDir::refresh - cannot close a directory!\n");
        return E_FAIL;
    }
    return rc;
}

uint32 VDir::addEntry(const char* name, bool create) { return addEntryOfKind(name, create, -1); }

uint32 VDir::addEntryOfKind(const char* name, bool create, int kind) {
    if (name == nullptr) {
        return E_FAIL;
    }
    // Leaving out a dot entry counts as success, because a failure would end the listing.
    if (!m_keepDots && isDots(name)) {
        return HLIB_OK;
    }
    // Without directories everything is entered as a file, folders included; a fixed depth of 0
    // does the same.
    if (!m_dirs) {
        return makeFile(name, create);
    }
    if (m_fixedSubDirDepth == 0) {
        return makeFile(name, create);
    }
    if (m_fixedSubDirDepth == 1) {
        const std::string n = name;
        // With depth 1 the name alone decides and the disk is not asked: "a" becomes a directory,
        // "a/f" a file.
        const bool top = n.find('/') == std::string::npos && n.find('\\') == std::string::npos;
        return top ? makeDir(name, create) : makeFile(name, create);
    }
    if (m_fixedSubDirDepth < 0) {
        bool dir = kind == 1;
        // The disk is asked only when the listing has not already found the kind. An entry that
        // can't be looked at makes no item.
        if (kind < 0 && !isDirNoFollow(joinCurrent(name), dir)) {
            return E_FAIL;
        }
        return dir ? makeDir(name, create) : makeFile(name, create);
    }
    return E_FAIL;
}

uint32 VDir::makeFile(const char* name, bool create) { return makeItem(name, create, VDirTreeItem::ITEM_FILE); }

uint32 VDir::makeDir(const char* name, bool create) { return makeItem(name, create, VDirTreeItem::ITEM_DIRECTORY); }

uint32 VDir::makeItem(const char* name, bool create, VDirTreeItem::ItemType type) {
    const bool file = type == VDirTreeItem::ITEM_FILE;
    if (name == nullptr) {
        return E_FAIL;
    }
    // Files and directories share one limit, and it is tested before the look-up for an existing
    // entry.
    if (m_items.size() >= m_itemLimit) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        if (file) {
            hlib_cfg_devicelog_msg("[E] VDir::makeFile - too many files and directories!\n");
        } else {
            hlib_cfg_devicelog_msg("[E] VDir::makeDir - too many files and directories!\n");
        }
        return E_FAIL;
    }
    if (isListed(file ? FIND_FILES : FIND_DIRS, name)) {
        return HLIB_OK;
    }
    VDirTreeItem* item = nullptr;
    if (file) {
        // Factories serve files only. A factory that returns null, or an extension without one,
        // falls back to a plain VDirTreeItem.
        auto factory = m_factories.find(getExtension(name));
        if (factory != m_factories.end()) {
            item = factory->second->create();
        }
    }
    if (item == nullptr) {
        item = new (std::nothrow) VDirTreeItem();
    }
    if (item == nullptr) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        if (file) {
            hlib_cfg_devicelog_msg("[E] VDir::makeFile - cannot create new file!\n");
        } else {
            hlib_cfg_devicelog_msg("[E] VDir::makeDir - cannot create new directory!\n");
        }
        return E_FAIL;
    }
    // A name the file layer refuses makes no entry: it would have neither name nor type.
    if (HLIB_FAILED(item->initialize(m_currentDir.c_str(), type, name, create))) {
        // The result is still success, so one refused name does not stop the listing of the
        // others.
        delete item;
        return HLIB_OK;
    }
    // Both insertions can throw. If push_back succeeded and the set failed, the item is the last
    // in the list and must leave it before the delete, or the list would keep a dangling pointer.
    try {
        m_items.push_back(item);
        if (m_listing != nullptr) {
            m_listing->insert(item->name());
        }
    } catch (...) {
        if (!m_items.empty() && m_items.back() == item) {
            m_items.pop_back();
        }
        delete item;
        return E_FAIL;
    }
    return HLIB_OK;
}

VDir::ItemList::iterator VDir::findExact(FindMode mode, const char* name) {
    if (name == nullptr) {
        return m_items.end();
    }
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (findModeCheck(mode, *it) && std::strcmp((*it)->name(), name) == 0) {
            return it;
        }
    }
    return m_items.end();
}

bool VDir::isListed(FindMode mode, const char* name) {
    // During a listing the set answers, and it knows names only: a name listed as a file also
    // counts as listed when a directory is asked for.
    if (m_listing != nullptr && name != nullptr) {
        return m_listing->count(name) != 0;
    }
    return findExact(mode, name) != m_items.end();
}

VDir::ItemList::iterator VDir::findItem(FindMode mode, const char* pattern) {
    if (pattern == nullptr) {
        return m_items.end();
    }
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (findModeCheck(mode, *it) && wildCardMatching((*it)->name(), pattern)) {
            return it;
        }
    }
    return m_items.end();
}

VDir::const_iterator VDir::find(FindMode mode, const char* pattern) const {
    // The cast lets both variants share one search; the result is a const_iterator, so the caller
    // still can't change the list through it.
    return const_cast<VDir*>(this)->findItem(mode, pattern);
}

VDir::const_iterator VDir::findNext(FindMode mode, const char* pattern, const_iterator from) const {
    // The end position has no successor, so it must be ruled out before std::next. from has to be
    // a position in this list.
    if (pattern == nullptr || from == m_items.end()) {
        return m_items.end();
    }
    for (const_iterator it = std::next(from); it != m_items.end(); ++it) {
        if (findModeCheck(mode, *it) && wildCardMatching((*it)->name(), pattern)) {
            return it;
        }
    }
    return m_items.end();
}

uint32 VDir::remove(const char* pattern, bool recursive) {
    auto it = findItem(FIND_ALL, pattern);
    if (it == m_items.end()) {
        return E_FAIL;
    }
    VDirTreeItem* item = *it;
    // Only the first match counts. If a pattern such as "*" meets a dot entry first, the call
    // fails without trying the next match.
    if (isDots(item->name())) {
        return E_FAIL;
    }
    if (item->isOpened()) {
        (void)item->close();
    }
    if (HLIB_FAILED(item->remove(recursive))) {
        return E_FAIL;
    }
    // The entry leaves the list only after the item's own removal succeeded, so a failed removal
    // stays visible.
    m_items.erase(it);
    delete item;
    return HLIB_OK;
}

uint32 VDir::removeAll(bool recursive) {
    const bool wasWatching = isWatching();
    // Copied before stopWatching clears the callbacks; they are registered again once the removals
    // are done.
    const std::vector<IVDirTreeCallback*> saved = m_callbacks;
    if (wasWatching) {
        (void)stopWatching();
    }
    // The names are copied first because remove erases from m_items, which would break a loop
    // running over that list.
    std::vector<std::string> names;
    for (const VDirTreeItem* item : m_items) {
        if (!isDots(item->name())) {
            names.emplace_back(item->name());
        }
    }
    uint32 rc = HLIB_OK;
    for (const std::string& n : names) {
        if (HLIB_FAILED(remove(n.c_str(), recursive))) {
            // One failure does not stop the rest; the result only tells that at least one removal
            // failed.
            rc = E_FAIL;
        }
    }
    if (wasWatching) {
        if (saved.empty()) {
            (void)startWatching(nullptr, false);
        }
        for (IVDirTreeCallback* cb : saved) {
            (void)startWatching(cb, false);
        }
    }
    return rc;
}

uint32 VDir::rename(const char* pattern, const char* newName) {
    if (pattern == nullptr || newName == nullptr) {
        return E_FAIL;
    }
    auto it = findItem(FIND_ALL, pattern);
    if (it == m_items.end()) {
        return E_FAIL;
    }
    // Only the item is told; its place in the list does not change, so a sorted list may need
    // sorting again.
    return (*it)->rename(newName);
}

uint32 VDir::copy(const char* pattern, const char* newName) {
    if (pattern == nullptr || newName == nullptr) {
        return E_FAIL;
    }
    auto it = findItem(FIND_ALL, pattern);
    if (it == m_items.end() || HLIB_FAILED((*it)->copy(newName))) {
        return E_FAIL;
    }
    // The item makes the copy first, then the new name gets its own entry, always as a file. If
    // the name is already listed, no second entry is made.
    return makeFile(newName, true);
}

uint32 VDir::sort(bool ascending) {
    // The merge needs access by index, which a list lacks, so the pointers are sorted in a vector.
    std::vector<VDirTreeItem*> v(m_items.begin(), m_items.end());
    if (ascending) {
        mergeSort(v, itemLess);
    } else {
        // Descending order swaps the arguments instead of reversing the result, so equal items
        // keep their order here too.
        mergeSort(v, [](const VDirTreeItem* a, const VDirTreeItem* b) { return itemLess(b, a); });
    }
    // The items themselves stay the same, but positions taken before the sort are no longer valid.
    m_items.assign(v.begin(), v.end());
    return HLIB_OK;
}

uint32 VDir::dump() const {
    std::printf("----------------------------\n");
    std::printf("PATH: %s\n", m_currentDir.c_str());
    for (const VDirTreeItem* item : m_items) {
        if (item->type() == VDirTreeItem::ITEM_DIRECTORY) {
            std::printf("  [%s]\n", item->name());
        } else {
            std::printf("  %s\n", item->name());
        }
    }
    std::printf("----------------------------\n");
    return HLIB_OK;
}

uint32 VDir::setFileFactory(const char* extension, IVFileFactory* factory) {
    // Null stands for the empty extension, whose factory then makes the items for names without
    // one.
    const std::string ext = extension != nullptr ? extension : "";
    if (factory == nullptr) {
        m_factories.erase(ext);
    } else {
        m_factories[ext] = factory;
    }
    return HLIB_OK;
}

uint32 VDir::startWatching(IVDirTreeCallback* cb, bool refreshFirst) {
    if (m_currentDir.empty()) {
        return E_FAIL;
    }
    // The rebuild comes before the watch is added and also runs when the directory is already
    // being watched.
    if (refreshFirst) {
        (void)clearAllEntry();
        (void)refreshCore(false, nullptr);
        (void)onRefreshed();
    }
    // Registering the same callback twice has no effect, so each is called once per change.
    if (cb != nullptr && std::find(m_callbacks.begin(), m_callbacks.end(), cb) == m_callbacks.end()) {
        m_callbacks.push_back(cb);
    }
    // One watch serves all callbacks; a further call only adds its callback to the list.
    if (isWatching()) {
        return HLIB_OK;
    }
    const FW::WatchID id = m_watcher.addWatch(m_currentDir, this);
    if (id == FW::FileWatcher::INVALID_ID) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] VDir::startWatching - cannot add a watching record of \"%s\"!\n",
                               m_currentDir.c_str());
        return E_FAIL;
    }
    m_watchId = id;
    hlib_cfg_devicelog_head(kSrc, __LINE__);
    hlib_cfg_devicelog_msg("[i] VDir::startWatching - start to watch changes of \"%s\".\n", m_currentDir.c_str());
    return HLIB_OK;
}

uint32 VDir::stopWatching() {
    if (!isWatching()) {
        return E_FAIL;
    }
    m_watcher.removeWatch(static_cast<FW::WatchID>(m_watchId));
    // Zero means "not watching", which is all that isWatching tests.
    m_watchId = 0;
    hlib_cfg_devicelog_head(kSrc, __LINE__);
    hlib_cfg_devicelog_msg("[i] VDir::stopWatching - stop to watch changes of \"%s\".\n", m_currentDir.c_str());
    // All callbacks are forgotten, so a caller that wants to resume has to copy them beforehand,
    // as chDir and removeAll do.
    m_callbacks.clear();
    return HLIB_OK;
}

uint32 VDir::stopWatching(IVDirTreeCallback* cb) {
    if (!isWatching()) {
        return E_FAIL;
    }
    if (cb == nullptr) {
        return stopWatching();
    }
    // When the only callback leaves, the watch itself ends. With several, just the one is taken
    // out and the watch goes on.
    if (m_callbacks.size() == 1) {
        return m_callbacks.front() == cb ? stopWatching() : E_FAIL;
    }
    for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it) {
        if (*it == cb) {
            m_callbacks.erase(it);
            return HLIB_OK;
        }
    }
    return E_FAIL;
}

bool VDir::isWatching(IVDirTreeCallback* cb) const {
    if (!isWatching()) {
        return false;
    }
    if (cb == nullptr) {
        return true;
    }
    for (IVDirTreeCallback* c : m_callbacks) {
        if (c == cb) {
            return true;
        }
    }
    return false;
}

uint32 VDir::checkModification() {
    try {
        m_watcher.update();
    } catch (const std::exception&) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] VDir::checkModification - an error happened.\n");
        return E_FAIL;
    }
    return HLIB_OK;
}

void VDir::notify(IVDirTreeCallback::ChangeReason reason, const char* name) {
    // A callback may stop watching (and so forget the callbacks) from its report.
    const std::vector<IVDirTreeCallback*> callbacks = m_callbacks;
    for (IVDirTreeCallback* cb : callbacks) {
        cb->onDirStatusChanged(reason, name);
    }
}

void VDir::handleFileAction(FW::WatchID /*watchId*/, const std::string& dir, const std::string& filename,
                            FW::Actions::Action action) {
    // The comparison is by text, so the watcher has to report the directory exactly as it was
    // given to addWatch.
    if (dir != m_currentDir) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return;
    }
    IVDirTreeCallback::ChangeReason reason = IVDirTreeCallback::REASON_UNHANDLED;
    // Handled ahead of the test for an empty name, because a rescan concerns the whole folder and
    // needs no file name.
    if (action == FW::Actions::Rescan) {
        (void)clearAllEntry();
        (void)refreshCore(false, nullptr);
        (void)onRefreshed();
        reason = IVDirTreeCallback::REASON_REBUILT;
    } else if (filename.empty()) {
        return;
    } else if (action == FW::Actions::Add) {
        // Without create: a file deleted since the relisting must not come back empty.
        (void)addEntry(filename.c_str(), false);
        reason = IVDirTreeCallback::REASON_ADDED;
    } else if (action == FW::Actions::Delete) {
        (void)deleteEntry(filename.c_str());
        reason = IVDirTreeCallback::REASON_DELETED;
    } else if (action == FW::Actions::Modified) {
        // A change to a name not yet listed adds it, but callbacks still hear of a modification,
        // not an addition.
        auto it = findExact(FIND_ALL, filename.c_str());
        if (it != m_items.end()) {
            (void)(*it)->refresh();
        } else {
            (void)addEntry(filename.c_str(), false);
        }
        reason = IVDirTreeCallback::REASON_MODIFIED;
    }
    // Runs after the list was updated, so a callback sees the new state. It is also reached when
    // adding or deleting the entry failed, and an unknown action arrives as REASON_UNHANDLED.
    notify(reason, filename.c_str());
}

// Drops only the entry in memory; unlike remove, it does not ask the item to delete anything on
// disk.
uint32 VDir::deleteEntry(const char* name) {
    auto it = findExact(FIND_ALL, name);
    if (it == m_items.end()) {
        return E_FAIL;
    }
    VDirTreeItem* item = *it;
    if (item->isOpened()) {
        (void)item->close();
    }
    m_items.erase(it);
    delete item;
    return HLIB_OK;
}

// Open items are closed before they are deleted. The current directory, the watch and the
// callbacks stay, so the list can be filled again at once.
uint32 VDir::clearAllEntry() {
    for (VDirTreeItem* item : m_items) {
        if (item->isOpened()) {
            (void)item->close();
        }
        delete item;
    }
    m_items.clear();
    return HLIB_OK;
}

}  // namespace FILECACHE
