/*
 * Builds, writes and reads archives through two separate stores: the item list, which says what
 * pack() will write, and the container, which holds the blocks of the last file packed or loaded.
 * initialize() comes first because paths are built on the base directory; items are then added and
 * pack() turns each into a block, while load() goes the other way and refills the list from the
 * blocks. unpack(), extract() and fopen() work on the container alone, so they need a valid one.
 * Whatever depends on the block type goes through the bridge, which the two concrete archives
 * supply.
 */
#include "fcache_ArchiveFile.h"

#include "fsw.h"
#include "fsw_fileUtil.h"
#include "hlib_cfg.h"

#include <cstring>
#include <new>
#include <sys/stat.h>

namespace FILECACHE {

namespace {

const char kSrc[] = "lib/FileCache/fcache_ArchiveFile";
const char kExtracting[] = "Extracting files...";
const char kFinished[] = "Finshed.";
const char kAborted[] = "Aborted.";
constexpr unsigned kUuidSize = 16;
constexpr unsigned kUnpackBuffer = 1024;

// A single shared observer stands in when the caller passes none, so unpack() and extract() can
// report without a null test at each call.
DummyMBDFObserver& dummyObserver() {
    static DummyMBDFObserver observer;
    return observer;
}

// Matches exactly "." and "..", but not ".a" or "...". The tests run left to right and stop at the
// first terminator, so nothing past the end of a short name is read.
bool isDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

}  // namespace

uint32 fcache_getUuid(unsigned char* buf, unsigned size) { return file_getUuid(buf, size); }

// ---- AbstractArchiveFile

AbstractArchiveFile::AbstractArchiveFile(IBlockBridge* bridge) : m_bridge(bridge) {}

// Items go before the bridge, because only the bridge knows how to free their options.
AbstractArchiveFile::~AbstractArchiveFile() {
    dropItems();
    delete m_bridge;
    m_bridge = nullptr;
}

// The list holds options as bare void pointers, so clearing it alone would not free them. Each one
// must pass through destroyOptions first.
void AbstractArchiveFile::dropItems() {
    for (Item& item : m_items) {
        if (item.options != nullptr && m_bridge != nullptr) {
            (void)m_bridge->destroyOptions(item.options);
        }
    }
    m_items.clear();
}

uint32 AbstractArchiveFile::initialize(const char* baseDir) {
    // Only the pointer is kept, and it is read again by addItem, pack, unpack and extract. A
    // temporary string's c_str() would be gone by then.
    m_baseDir = baseDir;
    dropItems();
    (void)m_container.clear();
    return HLIB_OK;
}

// Empties the item list but leaves the container as it is, unlike initialize(). After load() and
// clear(), unpack() and extract() can still work on the loaded blocks.
uint32 AbstractArchiveFile::clear() {
    dropItems();
    return HLIB_OK;
}

// Compares names exactly, with no path normalising: "a" and "./a" are two different items. A null
// name gives the end iterator, the same answer as an unknown name.
AbstractArchiveFile::const_iterator AbstractArchiveFile::find(const char* name) const {
    if (name == nullptr) {
        return m_items.end();
    }
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->name == name) {
            return it;
        }
    }
    return m_items.end();
}

uint32 AbstractArchiveFile::appendItem(bool isDir, const std::string& name, const void* options) {
    // A duplicate name counts as success and changes nothing, so the first entry keeps its type
    // and options even if the second call brings others.
    if (find(name.c_str()) != m_items.end()) {
        return HLIB_OK;
    }
    Item item;
    item.isDir = isDir;
    item.name = name;
    if (options != nullptr && m_bridge != nullptr) {
        // The list keeps the bridge's own copy, so the caller still owns what it passed in. A
        // plain ArchiveFile gets null here, since its bridge has no options.
        item.options = m_bridge->copyOptions(options);
    }
    try {
        m_items.push_back(item);
    } catch (...) {
        // The item was not stored, so dropItems() will never see these options and they have to be
        // released here.
        if (item.options != nullptr) {
            (void)m_bridge->destroyOptions(item.options);
        }
        return E_NOMEM;
    }
    return HLIB_OK;
}

// Adds a file as one item, or a directory as an item followed by its contents through
// addContents(), which calls back here for each new entry. The options apply only to a name that
// is itself a file; directories and the entries found below them get null.
uint32 AbstractArchiveFile::addItem(const char* name, const void* options) {
    if (name == nullptr || name[0] == '\0') {
        return E_ARG;
    }
    // The parent directory lies outside the base directory, so it is passed over without an error.
    if (std::strcmp(name, "..") == 0) {
        return HLIB_OK;
    }
    const std::string full = MBDF::makeFullPath(m_baseDir, name);
    // Classified without following links: a link to a directory is never descended (a link to "."
    // or ".." would not end, and one elsewhere would pack files from outside the tree).
    struct stat st;
    bool statOk = ::lstat(full.c_str(), &st) == 0;
    if (statOk && S_ISLNK(st.st_mode)) {
        // st now describes the link's target, so a link to a file goes on below as an ordinary
        // file. A link whose target is gone fails here and ends in E_FILESYSTEM.
        statOk = ::stat(full.c_str(), &st) == 0;
        if (statOk && S_ISDIR(st.st_mode)) {
            return HLIB_OK;
        }
    }
    if (!statOk) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] AbstractArchiveFile::addItem - cannot read a file attribution! [%s]\n", name);
        return E_FILESYSTEM;
    }
    if (!S_ISDIR(st.st_mode)) {
        return appendItem(false, name, options);
    }
    // The base directory gets no item of its own. Adding "." with a file "a" and a folder "sub"
    // beneath yields "a", "sub" and the contents of "sub", but no ".".
    if (std::strcmp(name, ".") != 0) {
        const uint32 rc = appendItem(true, name, nullptr);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
    }
    (void)addContents(name);
    return HLIB_OK;
}

// Lists one directory and feeds its entries to addItem(), which comes back here for
// subdirectories. The directory stays open during that recursion, so a tree nested five levels
// deep holds five directories open at once.
uint32 AbstractArchiveFile::addContents(const std::string& name) {
    const std::string full = MBDF::makeFullPath(m_baseDir, name.c_str());
    FSW_DIR d = nullptr;
    if (HLIB_FAILED(fsw_openDir(&d, full.c_str()))) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] AbstractArchiveFile::addItem - cannot open a directory! [%s]\n", full.c_str());
        return E_FILESYSTEM;
    }
    std::string buf;
    for (;;) {
        uint32 size = 0;
        uint32 r = fsw_readDirSize(&d, &size);
        // FSW_E_NOENT is the normal end of the listing and is not logged. Both this exit and the
        // one below use break rather than return, so the directory is still closed.
        if (HLIB_FAILED(r)) {
            if (r != FSW_E_NOENT) {
                hlib_cfg_devicelog_head(kSrc, __LINE__);
                hlib_cfg_devicelog_msg("[E] AbstractArchiveFile::addItem - cannot get a directory entry size!\n");
            }
            break;
        }
        // The buffer is sized afresh for each entry, with FSW_DIR_NAME_SIZE as the fallback when
        // the reported size is zero. A zero-length buffer would leave no room for the name.
        buf.assign(size > 0 ? size : FSW_DIR_NAME_SIZE, '\0');
        r = fsw_readDir(&d, buf.data(), static_cast<uint32>(buf.size()));
        if (HLIB_FAILED(r)) {
            if (r != FSW_E_NOENT) {
                hlib_cfg_devicelog_head(kSrc, __LINE__);
                hlib_cfg_devicelog_msg("[E] AbstractArchiveFile::addItem - cannot read a directory entry! [%s]\n",
                                       full.c_str());
            }
            break;
        }
        const char* entry = buf.c_str();
        // Following these two entries would walk the same directory again or climb out of it, and
        // the recursion would not end.
        if (isDots(entry)) {
            continue;
        }
        // Names stay relative to the base directory: entry "a" becomes "a" when listing "." and
        // "sub/a" when listing "sub". Without the special case the first would be stored as "./a"
        // and find("a") would miss it.
        const std::string itemName = name == "." ? std::string(entry) : name + "/" + entry;
        // A name already listed is skipped before addItem(), so a subdirectory that is already an
        // item is not walked a second time.
        if (find(itemName.c_str()) != m_items.end()) {
            continue;
        }
        (void)addItem(itemName.c_str(), nullptr);
    }
    if (HLIB_FAILED(fsw_closeDir(&d))) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] AbstractArchiveFile::addItem - cannot close a directory! [%s]\n", name.c_str());
        return E_FILESYSTEM;
    }
    return HLIB_OK;
}

// Takes the item out of the list only. A block of that name in a loaded container stays there and
// can still be extracted.
uint32 AbstractArchiveFile::removeItem(const char* name) {
    if (name == nullptr) {
        return E_ARG;
    }
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->name == name) {
            if (it->options != nullptr && m_bridge != nullptr) {
                (void)m_bridge->destroyOptions(it->options);
            }
            // The erase invalidates the iterator, so the function has to return at once instead of
            // continuing the loop.
            m_items.erase(it);
            return HLIB_OK;
        }
    }
    return E_NOITEM;
}

// Makes one block per item, adds it to the container and then writes the container to disk. A
// failing item is logged and recorded but does not stop the loop or the write, so a failure result
// does not mean that no file was written.
uint32 AbstractArchiveFile::pack(const char* dir, const char* fileName, const char* productName, unsigned version,
                                 MBDFAbstractBlock::CompressionLevel level, unsigned char mask, bool volatile* stop,
                                 IMBDFObserver* observer) {
    if (fileName == nullptr) {
        return E_ARG;
    }
    uint32 firstFailure = HLIB_OK;
    uint32 firstOutcome = HLIB_OK;
    // Keeps the first failure and, separately, the first success code other than HLIB_OK. A
    // failure always wins in the result: the sequence OK, other success, failure A, failure B
    // returns failure A.
    auto record = [&](uint32 rc) {
        if (HLIB_FAILED(rc)) {
            if (firstFailure == HLIB_OK) {
                firstFailure = rc;
            }
        } else if (rc != HLIB_OK && firstOutcome == HLIB_OK) {
            firstOutcome = rc;
        }
    };
    unsigned char uuid[kUuidSize] = {};
    record(fcache_getUuid(uuid, kUuidSize));
    record(m_container.initialize(FILE_TYPE, productName, version, uuid, kUuidSize));
    for (const Item& item : m_items) {
        if (m_bridge == nullptr) {
            break;
        }
        MBDFFileBlock* block = m_bridge->createBlock();
        uint32 rc = block == nullptr ? E_NOMEM
                                     : block->initialize("", item.isDir, m_baseDir, item.name.c_str(), false, level,
                                                         mask, item.options);
        if (!HLIB_FAILED(rc)) {
            rc = m_bridge->addBlock(m_container, *block);
        }
        if (HLIB_FAILED(rc)) {
            hlib_cfg_devicelog_head(kSrc, __LINE__);
            if (item.isDir) {
                hlib_cfg_devicelog_msg("[E] AbstractArchiveFile::save - cannot add [%s] directory!\n",
                                       item.name.c_str());
            } else {
                hlib_cfg_devicelog_msg("[E] AbstractArchiveFile::save - cannot add [%s] file!\n", item.name.c_str());
            }
        }
        record(rc);
        // The block is destroyed whether or not it was added, so the bridge's addBlock must not
        // leave the container relying on this object.
        if (block != nullptr) {
            m_bridge->destroyBlock(block);
        }
    }
    // The temporary path string lives until the end of this full expression, which is long enough
    // for writeFile to use its c_str().
    record(m_container.writeFile(MBDF::makeFullPath(dir, fileName).c_str(), stop, observer, true));
    const uint32 result = firstFailure != HLIB_OK ? firstFailure : firstOutcome;
    if (HLIB_FAILED(result)) {
        hlib_cfg_devicelog_head(kSrc, __LINE__);
        hlib_cfg_devicelog_msg("[E] AbstractArchiveFile::save - cannot write archive file [%s]!\n", fileName);
        hlib_cfg_dbgbrk(kSrc, __LINE__);
    }
    return result;
}

// Reads the file into the container, checks it and only then replaces the item list. When reading
// or checking fails, the list keeps its former items.
uint32 AbstractArchiveFile::load(const char* dir, const char* fileName, const char* productName,
                                 unsigned minVersion) {
    if (fileName == nullptr) {
        return E_ARG;
    }
    const uint32 rc =
        m_container.readFile(MBDF::makeFullPath(dir, fileName).c_str(), false, nullptr, nullptr, false, 0);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    // The version is compared only when a product name is given. With minVersion 3, an archive of
    // version 2 is refused and one of version 3 is accepted.
    const bool refused = !m_container.isSameFileType(FILE_TYPE) ||
                         (productName != nullptr && (!m_container.isSameProductName(productName) ||
                                                     m_container.productVersion() < minVersion)) ||
                         !m_container.isValid();
    // The refused file already sits in the container, so it is cleared to keep unpack() and
    // extract() from working on it.
    if (refused) {
        (void)m_container.clear();
        return E_FORMAT;
    }
    dropItems();
    if (m_bridge == nullptr) {
        return HLIB_OK;
    }
    for (auto it = m_container.begin(); it != m_container.end(); ++it) {
        // Blocks for which the bridge returns null are passed over here, in unpack() and in
        // findBlock() alike, so the item list can be shorter than the container.
        const MBDFFileBlock* block = m_bridge->blockPtr(m_container, it);
        if (block == nullptr) {
            continue;
        }
        Item item;
        item.isDir = block->isDir();
        item.name = block->fileName();
        item.options = m_bridge->createOptions(*block);
        try {
            m_items.push_back(item);
        } catch (...) {
            (void)m_bridge->destroyOptions(item.options);
            return E_NOMEM;
        }
    }
    return HLIB_OK;
}

// Writes the blocks in container order and reports progress before each one. The first block that
// fails ends the run with E_FORMAT, whatever the underlying code was; files already written stay
// in place.
uint32 AbstractArchiveFile::unpack(const char* destDir, bool volatile* stop, IMBDFObserver* observer) {
    if (!m_container.isValid()) {
        return E_INVALID;
    }
    IMBDFObserver& obs = observer != nullptr ? *observer : dummyObserver();
    const IMBDFObserver::ProgressType kind = IMBDFObserver::PROGRESS_WRITE;
    const unsigned total = m_container.blockNum();
    if (total == 0) {
        obs.onMBDFProgressChanged(kind, 0, 0, nullptr, kFinished, true);
        return HLIB_OK;
    }
    // One open of the container serves every block: each is reached by a seek. Every file stays
    // crash-safe on its own; the folders' syncs come once each, after the files of the run.
    FileAccessor f;
    ExtractionFolders folders;
    // Runs on every way out of the loop, so files extracted before a stop or an error also get
    // their folders synced. The observer hears of a failing folder here, and the caller decides
    // whether that changes the result.
    auto syncFolders = [&]() {
        std::string failed;
        if (HLIB_FAILED(folders.syncAll(&failed))) {
            obs.onMBDFErrorOccurred(kind, failed.c_str(), E_FORMAT);
            return false;
        }
        return true;
    };
    // Tracks where each block starts by adding up block sizes. If the first block is at 32 and the
    // sizes are 100, 40 and 60, the starts are 32, 132 and 172.
    uint64 next = m_container.offset(m_container.begin());
    unsigned i = 0;
    for (auto it = m_container.begin(); it != m_container.end() && m_bridge != nullptr; ++it, ++i) {
        const uint64 at = next;
        // Advanced before the null test, because a skipped block still takes up space in the file.
        // Moving this below the continue would send every later seek to the wrong place.
        next += m_container.block(it).size();
        MBDFFileBlock* block = m_bridge->blockPtr(m_container, it);
        if (block == nullptr) {
            continue;
        }
        const std::string path = MBDF::makeFullPath(m_baseDir, block->fileName().c_str());
        // The flag is looked at only between blocks, so a file being written is finished first. A
        // stop returns HLIB_OK; only the aborted text and the progress count, below the total,
        // tell the observer about it.
        if (MBDF::checkStopFlag(stop)) {
            (void)syncFolders();
            obs.onMBDFProgressChanged(kind, i, total, path.c_str(), kAborted, true);
            return HLIB_OK;
        }
        obs.onMBDFProgressChanged(kind, i, total, path.c_str(), kExtracting, false);
        // The first usable block opens the file through blockAccessor; later ones find it open and
        // only seek to their start.
        uint32 rc = f.isOpened() ? MBDFFileIO::seekTo(f, at) : m_container.blockAccessor(&f, it);
        if (!HLIB_FAILED(rc)) {
            rc = block->streamExportFile(destDir, f, kUnpackBuffer, &folders);
        }
        if (HLIB_FAILED(rc)) {
            (void)syncFolders();
            obs.onMBDFErrorOccurred(kind, path.c_str(), E_FORMAT);
            return E_FORMAT;
        }
    }
    if (!syncFolders()) {
        return E_FORMAT;
    }
    obs.onMBDFProgressChanged(kind, total, total, nullptr, kFinished, true);
    return HLIB_OK;
}

// Scans the blocks in order and returns the first match. A null bridge gives the end iterator, so
// callers that got past the end test may use m_bridge without checking it. The name must not be
// null, which both callers check beforehand.
MBDF::const_iterator AbstractArchiveFile::findBlock(const char* name) const {
    if (m_bridge == nullptr) {
        return m_container.end();
    }
    for (auto it = m_container.begin(); it != m_container.end(); ++it) {
        const MBDFFileBlock* block = m_bridge->blockPtr(m_container, it);
        if (block != nullptr && block->fileName() == name) {
            return it;
        }
    }
    return m_container.end();
}

// Exports a single block by name with its own accessor and the caller's buffer size. Unlike
// unpack(), it reports no progress, only an error.
uint32 AbstractArchiveFile::extract(const char* destDir, const char* name, IMBDFObserver* observer,
                                    unsigned bufferSize) {
    if (name == nullptr) {
        return E_ARG;
    }
    if (!m_container.isValid()) {
        return E_INVALID;
    }
    const MBDF::const_iterator it = findBlock(name);
    if (it == m_container.end()) {
        return E_NOITEM;
    }
    MBDFFileBlock* block = m_bridge->blockPtr(m_container, it);
    FileAccessor f;
    uint32 rc = m_container.blockAccessor(&f, it);
    if (!HLIB_FAILED(rc)) {
        rc = block->streamExportFile(destDir, f, bufferSize);
    }
    if (HLIB_FAILED(rc)) {
        IMBDFObserver& obs = observer != nullptr ? *observer : dummyObserver();
        obs.onMBDFErrorOccurred(IMBDFObserver::PROGRESS_WRITE,
                                MBDF::makeFullPath(m_baseDir, block->fileName().c_str()).c_str(), E_FORMAT);
        return E_FORMAT;
    }
    return HLIB_OK;
}

// Accepts only a fully built handle that this very archive opened. The test reads through the
// pointer, so a handle must not be passed in again once fclose() has freed it.
bool AbstractArchiveFile::isOwnHandle(const ArchiveReadHandle* handle) const {
    return handle != nullptr && handle->archive == this && handle->block != nullptr &&
           handle->accessor != nullptr && handle->stream != nullptr;
}

uint32 AbstractArchiveFile::fopen(ArchiveReadHandle** handle, const char* name) {
    // The caller's pointer must be null on entry, so that a handle still open is not overwritten
    // and lost. fclose() cannot reset that variable, so the caller has to before using it again.
    if (handle == nullptr || name == nullptr || *handle != nullptr) {
        return E_ARG;
    }
    if (!m_container.isValid()) {
        return E_INVALID;
    }
    const MBDF::const_iterator it = findBlock(name);
    if (it == m_container.end()) {
        return E_NOITEM;
    }
    ArchiveReadHandle* h = new (std::nothrow) ArchiveReadHandle();
    if (h == nullptr) {
        return E_NOMEM;
    }
    h->accessor = new (std::nothrow) FileAccessor();
    if (h->accessor == nullptr) {
        delete h;
        return E_NOMEM;
    }
    h->archive = this;
    // The block comes from the container and is not owned by the handle, which is why fclose()
    // deletes the accessor and the handle but not the block.
    h->block = m_bridge->blockPtr(m_container, it);
    uint32 rc = m_container.blockAccessor(h->accessor, it);
    if (!HLIB_FAILED(rc)) {
        rc = h->block->streamOpenFile(&h->stream, *h->accessor);
    }
    // The caller's pointer is set only on success, so after a failure it is still null and fopen()
    // can be tried again with it.
    if (HLIB_FAILED(rc)) {
        delete h->accessor;
        delete h;
        return E_FORMAT;
    }
    *handle = h;
    return HLIB_OK;
}

uint32 AbstractArchiveFile::fread(void* buf, unsigned* read, unsigned size, const ArchiveReadHandle* handle) {
    if (!isOwnHandle(handle)) {
        return E_ARG;
    }
    if (!m_container.isValid()) {
        return E_INVALID;
    }
    return handle->block->streamReadFile(buf, read, size, *handle->accessor, handle->stream);
}

uint32 AbstractArchiveFile::fclose(ArchiveReadHandle* handle) {
    if (!isOwnHandle(handle)) {
        return E_ARG;
    }
    if (!m_container.isValid()) {
        return E_INVALID;
    }
    // The stream is closed first because closing still uses the accessor. Both deletes follow even
    // when closing fails, so the handle is gone whatever code comes back from here.
    const uint32 rc = handle->block->streamCloseFile(handle->stream, *handle->accessor);
    delete handle->accessor;
    delete handle;
    return rc;
}

bool AbstractArchiveFile::checkValidity(const char* dir, const char* fileName) {
    return MBDF::checkValidity(MBDF::makeFullPath(dir, fileName).c_str());
}

// ---- concrete archives

class ArchiveFile::FileBlockBridge : public AbstractArchiveFile::IBlockBridge {
public:
    MBDFFileBlock* createBlock() override { return new (std::nothrow) MBDFFileBlock(); }
    void destroyBlock(MBDFFileBlock* block) override { delete block; }
    uint32 addBlock(MBDF& container, const MBDFFileBlock& block) override {
        return container.addBlock<MBDFFileBlock>(MBDF::BLOCKINDEX_TAIL, block);
    }
    MBDFFileBlock* blockPtr(MBDF& container, MBDF::const_iterator it) override {
        return container.blockPtr<MBDFFileBlock>(it);
    }
    const MBDFFileBlock* blockPtr(const MBDF& container, MBDF::const_iterator it) const override {
        return container.blockPtr<MBDFFileBlock>(it);
    }
    void* createOptions(const MBDFFileBlock&) override { return nullptr; }
    void* copyOptions(const void*) override { return nullptr; }
    uint32 destroyOptions(void*) override { return HLIB_OK; }
};

ArchiveFile::ArchiveFile() : AbstractArchiveFile(new (std::nothrow) FileBlockBridge()) {
    (void)MBDFFileBlock::useThisBlock();
}

// Bridge for firmware blocks, whose items carry a target and a version. Every void pointer it
// hands out is an Options object made with new, and destroyOptions relies on that when it casts
// back.
class FirmwareArchiveFile::FirmwareBlockBridge : public AbstractArchiveFile::IBlockBridge {
public:
    typedef MBDFFirmwareBlock::Options Options;

    MBDFFileBlock* createBlock() override { return new (std::nothrow) MBDFFirmwareBlock(); }
    void destroyBlock(MBDFFileBlock* block) override { delete block; }
    uint32 addBlock(MBDF& container, const MBDFFileBlock& block) override {
        // The cast holds because blocks given to this bridge come from its own createBlock(),
        // which makes nothing but MBDFFirmwareBlock objects.
        return container.addBlock<MBDFFirmwareBlock>(MBDF::BLOCKINDEX_TAIL,
                                                     static_cast<const MBDFFirmwareBlock&>(block));
    }
    MBDFFileBlock* blockPtr(MBDF& container, MBDF::const_iterator it) override {
        return container.blockPtr<MBDFFirmwareBlock>(it);
    }
    const MBDFFileBlock* blockPtr(const MBDF& container, MBDF::const_iterator it) const override {
        return container.blockPtr<MBDFFirmwareBlock>(it);
    }
    void* createOptions(const MBDFFileBlock& block) override {
        const MBDFFirmwareBlock& fw = static_cast<const MBDFFirmwareBlock&>(block);
        try {
            // Copying the target or version into a new object may throw. The catch turns that into
            // null, which the archive treats as an item without options.
            return new Options{fw.target(), fw.version()};
        } catch (...) {
            return nullptr;
        }
    }
    void* copyOptions(const void* options) override {
        if (options == nullptr) {
            return nullptr;
        }
        try {
            return new Options(*static_cast<const Options*>(options));
        } catch (...) {
            return nullptr;
        }
    }
    uint32 destroyOptions(void* options) override {
        delete static_cast<Options*>(options);
        return HLIB_OK;
    }
};

FirmwareArchiveFile::FirmwareArchiveFile() : AbstractArchiveFile(new (std::nothrow) FirmwareBlockBridge()) {
    (void)MBDFFirmwareBlock::useThisBlock();
}

}  // namespace FILECACHE
