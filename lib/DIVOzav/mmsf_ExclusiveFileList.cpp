/*
 * Puts a mutex around an IFileList so that several threads can share one list. Calls pass through
 * locked(), which takes the mutex, runs the same call on the inner list and releases it; before
 * initialize they return a fallback instead. Parameter editing is the exception: beginEditPrm
 * keeps the mutex after a success and endEditPrm releases it. The inner list is either created
 * here and owned, with this object as its observer, or handed in and left to its owner.
 * Notifications from an owned list are passed on with this object as their source.
 */
#include "mmsf_FileList.h"

#include <new>

namespace DIVOZAV {

// R is taken from the fallback, so its type must be the method's return type: uint32{0} rather
// than a plain 0. The result is stored in a local before the mutex is released, so strings and
// handles are copied out while the list cannot change.
template <typename R, typename F>
R ExclusiveFileList::locked(R fallback, F&& f) const {
    if (m_inner == nullptr) {
        return fallback;
    }
    (void)m_mutex->begin();
    R result = f(*m_inner);
    (void)m_mutex->end();
    return result;
}

ExclusiveFileList::~ExclusiveFileList() {
    // Only a list created by the first initialize is deleted; one handed in belongs to the caller.
    if (m_ownsInner) {
        delete m_inner;
    }
}

uint32 ExclusiveFileList::initialize(const char* name, RecursiveMutex& mutex, FieldCollection& fields,
                                     const char* root, unsigned int itemLimit, bool showHidden,
                                     ILibraryListObserver* observer, const char** extensions, bool extensionFilter) {
    // One list for the life of the object: a second initialize would otherwise drop the first list
    // without deleting it.
    if (m_inner != nullptr) {
        return E_STATE;
    }
    m_mutex = &mutex;
    FileList* list = new (std::nothrow) FileList;
    if (list == nullptr) {
        return E_NO_MEMORY;
    }
    // The inner list gets this object as its observer, not the caller's, so that
    // onFileListOperated can replace the source before passing a notification on.
    if (HLIB_FAILED(list->initialize(name, fields, root, itemLimit, showHidden, this, extensions, extensionFilter))) {
        // m_inner is still null here, so a failed start leaves the object uninitialized and
        // initialize can be called again.
        delete list;
        m_observer = nullptr;
        return E_INNER_INIT;
    }
    m_inner = list;
    m_ownsInner = true;
    // Stored after the inner list has built its first listing, so the caller's observer is not
    // told of changes raised during that work.
    m_observer = observer;
    return 0;
}

// Wraps an existing list. This object is not registered as that list's observer, so the list goes
// on reporting to whatever observer it already had. The list must outlive this object.
uint32 ExclusiveFileList::initialize(FileList* list, RecursiveMutex& mutex) {
    if (list == nullptr) {
        return E_FULL;
    }
    if (m_inner != nullptr) {
        return E_STATE;
    }
    m_mutex = &mutex;
    m_inner = list;
    m_ownsInner = false;
    return 0;
}

// Lets a caller hold the mutex over several calls, for example while walking item(0) to
// item(size() - 1). The mutex is recursive, so the calls in between can take it again on the same
// thread. Each successful begin needs its own endMutex.
uint32 ExclusiveFileList::beginMutex() const { return m_mutex != nullptr ? m_mutex->begin() : E_FAIL; }

uint32 ExclusiveFileList::endMutex() const { return m_mutex != nullptr ? m_mutex->end() : E_FAIL; }

std::string ExclusiveFileList::root() const {
    return locked(std::string(), [](IFileList& l) { return l.root(); });
}

uint32 ExclusiveFileList::changeRoot(const char* root) {
    return locked(E_STATE, [&](IFileList& l) { return l.changeRoot(root); });
}

std::string ExclusiveFileList::currentDir() const {
    return locked(std::string(), [](IFileList& l) { return l.currentDir(); });
}

uint32 ExclusiveFileList::chDir(const char* dir, bool force) {
    return locked(E_STATE, [&](IFileList& l) { return l.chDir(dir, force); });
}

uint32 ExclusiveFileList::makeDir(const char* name) {
    return locked(E_STATE, [&](IFileList& l) { return l.makeDir(name); });
}

uint32 ExclusiveFileList::removeDir(const char* name, bool recursive) {
    return locked(E_STATE, [&](IFileList& l) { return l.removeDir(name, recursive); });
}

// The mutex stays held until the inner save returns, so calls from other threads wait for the
// whole save. The same holds for load.
uint32 ExclusiveFileList::saveProject(ListItemHandle* out, const ListItemHandle* over, const char* name,
                                      const char* comment, const char* oldName, bool volatile* stop,
                                      LoadItemSelector* selector, FILECACHE::IMBDFObserver* observer, unsigned int a,
                                      unsigned int b) {
    return locked(E_STATE, [&](IFileList& l) {
        return l.saveProject(out, over, name, comment, oldName, stop, selector, observer, a, b);
    });
}

uint32 ExclusiveFileList::saveProject(const char* dir, const char* name, const char* comment, const char* oldName,
                                      bool volatile* stop, LoadItemSelector* selector,
                                      FILECACHE::IMBDFObserver* observer, unsigned int a, unsigned int b) {
    return locked(E_STATE, [&](IFileList& l) {
        return l.saveProject(dir, name, comment, oldName, stop, selector, observer, a, b);
    });
}

uint32 ExclusiveFileList::load(const ListItemHandle& handle, bool volatile* stop, LoadItemSelector* selector,
                               FILECACHE::IMBDFObserver* observer, unsigned int value) {
    return locked(E_STATE, [&](IFileList& l) { return l.load(handle, stop, selector, observer, value); });
}

uint32 ExclusiveFileList::load(const char* dir, const char* name, bool volatile* stop, LoadItemSelector* selector,
                               FILECACHE::IMBDFObserver* observer, unsigned int value) {
    return locked(E_STATE, [&](IFileList& l) { return l.load(dir, name, stop, selector, observer, value); });
}

// A success leaves the mutex held, so no other thread can change the list between beginEditPrm and
// endEditPrm. A failure releases it at once, because the caller then has no edit to end.
uint32 ExclusiveFileList::beginEditPrm(const ListItemHandle& handle) {
    if (m_inner == nullptr) {
        return E_STATE;
    }
    (void)m_mutex->begin();
    const uint32 result = m_inner->beginEditPrm(handle);
    if (HLIB_FAILED(result)) {
        (void)m_mutex->end();
    }
    return result;
}

// Takes no mutex of its own: it releases the one beginEditPrm kept, even when the inner call
// fails, since otherwise a failed end would block the other threads for good. Call it once for
// each successful beginEditPrm, on the same thread.
uint32 ExclusiveFileList::endEditPrm(const ListItemHandle& handle, const char* name) {
    if (m_inner == nullptr) {
        return E_STATE;
    }
    const uint32 result = m_inner->endEditPrm(handle, name);
    (void)m_mutex->end();
    return result;
}

uint32 ExclusiveFileList::setInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                                     unsigned int count, const HVariant& value, unsigned int option) {
    return locked(E_STATE,
                  [&](IFileList& l) { return l.setInfoPrm(handle, address, indices, count, value, option); });
}

uint32 ExclusiveFileList::setInfoStringPrm(const ListItemHandle& handle, const char* address,
                                           const unsigned int* indices, unsigned int count, const char* text,
                                           unsigned int option) {
    return locked(E_STATE,
                  [&](IFileList& l) { return l.setInfoStringPrm(handle, address, indices, count, text, option); });
}

uint32 ExclusiveFileList::setAttribute(const ListItemHandle& handle, bool readOnly, bool hidden) {
    return locked(E_STATE, [&](IFileList& l) { return l.setAttribute(handle, readOnly, hidden); });
}

// Without an inner list both outputs keep their old values; FileList itself sets them to false
// before it looks up the handle.
uint32 ExclusiveFileList::getAttribute(const ListItemHandle& handle, bool& readOnly, bool& hidden) const {
    return locked(E_STATE, [&](IFileList& l) { return l.getAttribute(handle, readOnly, hidden); });
}

uint32 ExclusiveFileList::copy(const char* srcDir, const char* fileName, ListItemHandle& out, bool move) {
    return locked(E_STATE, [&](IFileList& l) { return l.copy(srcDir, fileName, out, move); });
}

uint32 ExclusiveFileList::rename(const ListItemHandle& handle, const char* newName, ListItemHandle& out) {
    return locked(E_STATE, [&](IFileList& l) { return l.rename(handle, newName, out); });
}

uint32 ExclusiveFileList::remove(const ListItemHandle& handle) {
    return locked(E_STATE, [&](IFileList& l) { return l.remove(handle); });
}

// The fallback 0 is also what FileList answers for a handle it cannot resolve.
uint32 ExclusiveFileList::itemType(const ListItemHandle& handle) const {
    return locked(uint32{0}, [&](IFileList& l) { return l.itemType(handle); });
}

std::string ExclusiveFileList::fileName(const ListItemHandle& handle) const {
    return locked(std::string(), [&](IFileList& l) { return l.fileName(handle); });
}

uint32 ExclusiveFileList::dateTime(const ListItemHandle& handle, FILECACHE::FileAccessor::DateTime& out,
                                   bool local) const {
    return locked(E_STATE, [&](IFileList& l) { return l.dateTime(handle, out, local); });
}

uint32 ExclusiveFileList::getInfoPrm(const ListItemHandle& handle, const char* address, const unsigned int* indices,
                                     unsigned int count, HVariant& value, unsigned int option) const {
    return locked(E_STATE,
                  [&](IFileList& l) { return l.getInfoPrm(handle, address, indices, count, value, option); });
}

bool ExclusiveFileList::isDirty(const ListItemHandle& handle, unsigned int option, bool flag) {
    return locked(false, [&](IFileList& l) { return l.isDirty(handle, option, flag); });
}

bool ExclusiveFileList::isValid(const ListItemHandle& handle) const {
    return locked(false, [&](IFileList& l) { return l.isValid(handle); });
}

// The handle is a copy of index and name, so it can go stale once the mutex is released. FileList
// compares the name again on each use and refuses a handle that no longer matches.
ListItemHandle ExclusiveFileList::item(unsigned int index) const {
    return locked(ListItemHandle(), [&](IFileList& l) { return l.item(index); });
}

ListItemHandle ExclusiveFileList::item(const char* name) const {
    return locked(ListItemHandle(), [&](IFileList& l) { return l.item(name); });
}

// The count can change as soon as the mutex is released; hold beginMutex when using it as a loop
// bound.
uint32 ExclusiveFileList::size() const {
    return locked(uint32{0}, [](IFileList& l) { return l.size(); });
}

ListItemHandle ExclusiveFileList::lastFileItem() const {
    return locked(ListItemHandle(), [](IFileList& l) { return l.lastFileItem(); });
}

uint32 ExclusiveFileList::refresh() {
    return locked(E_STATE, [](IFileList& l) { return l.refresh(); });
}

// Notifications raised during this call reach the observer with the mutex held; the observer can
// still call back into this list on the same thread because the mutex is recursive.
uint32 ExclusiveFileList::cyclicCheck(unsigned int unused) {
    return locked(E_STATE, [&](IFileList& l) { return l.cyclicCheck(unused); });
}

// Scene and library lists are not wrapped here, so their events end at this point.
uint32 ExclusiveFileList::onSceneListOperated(ISceneList*, const ListItemHandle&, LIBRARY_ACTION, unsigned int,
                                              const ExternalInput*) {
    return 0;
}

uint32 ExclusiveFileList::onLibraryListOperated(ILibraryList*, const ListItemHandle&, LIBRARY_ACTION, unsigned int,
                                                const ExternalInput*) {
    return 0;
}

// Passes this object as the source in place of the inner list, so an observer that calls back goes
// through the mutex. With no observer the event is dropped and 0 returned.
uint32 ExclusiveFileList::onFileListOperated(IFileList*, const ListItemHandle& handle, LIBRARY_ACTION action,
                                             unsigned int value) {
    return m_observer != nullptr ? m_observer->onFileListOperated(this, handle, action, value) : 0u;
}

} // namespace DIVOZAV
