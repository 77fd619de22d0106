/*
 * Reads, checks and writes a container file made of a top block, data blocks and an end block.
 * Reading looks at each header, picks the block's class by its tag from a factory map shared by
 * all instances, and appends the block to m_blocks, which owns it. Writing sends the same sequence
 * to a temporary file that replaces the target on commit. Both remember the path, so that
 * cacheBlock() and blockAccessor() can reopen the file and find a block by adding up the sizes
 * before it. A requested stop is no error: it returns MBDF_OK and shows only in the progress
 * report.
 */
#include "fcache_MBDF.h"

#include "fcache_BinaryAccessor.h"
#include "fcache_StateFileWriter.h"
#include "hlib_cfg.h"

#include <cstring>

namespace FILECACHE {

namespace {

const char kSrc[] = "lib/FileCache/fcache_MBDF";

const char kReadingTop[] = "Reading top block...";
const char kReadingData[] = "Reading data blocks...";
const char kReadingEnd[] = "Reading end block...";
const char kReadFinished[] = "Finished.";
const char kWritingTop[] = "Writing top block...";
const char kWritingData[] = "Writing data blocks...";
const char kWritingEnd[] = "Writing end block...";
const char kWriteFinished[] = "Finshed.";
const char kAborted[] = "Aborted.";

// Used when the caller passes no observer, so the progress calls need no null test.
DummyMBDFObserver& dummyObserver() {
    static DummyMBDFObserver observer;
    return observer;
}

// The reader's key of a block: the whole tag area up to its first zero byte.
std::string tagAreaKey(const unsigned char* header) {
    // A tag may fill the whole area with no zero byte behind it, so the length is bounded as well.
    unsigned len = 0;
    while (len < MBDFAbstractBlock::TAG_AREA_SIZE && header[len] != 0) {
        ++len;
    }
    return std::string(reinterpret_cast<const char*>(header), len);
}

}  // namespace

// Built at its first use, so it exists even when a factory is registered during static
// initialization. factoryLock() follows the same pattern.
MBDF::FactoryMap& MBDF::m_FactoryMap() {
    static FactoryMap map;
    return map;
}

std::shared_mutex& MBDF::factoryLock() {
    static std::shared_mutex lock;
    return lock;
}

// The lock covers the lookup only. The factory is used after it is released, so a registered
// factory must outlive all reading.
IMBDFBlockFactory* MBDF::findFactory(const std::string& key) {
    std::shared_lock<std::shared_mutex> lock(factoryLock());
    const FactoryMap::const_iterator it = m_FactoryMap().find(key);
    return it != m_FactoryMap().end() ? it->second : nullptr;
}

void MBDF::reportCreateFailure(unsigned line) {
    hlib_cfg_dbgbrk(kSrc, line);
}

uint32 MBDF::addFactory(const char* tag, IMBDFBlockFactory& factory) {
    if (tag == nullptr) {
        return MBDF_E_FAIL;
    }
    try {
        std::unique_lock<std::shared_mutex> lock(factoryLock());
        // emplace keeps an existing entry: the first factory registered for a tag stays, and a
        // later one is ignored although the result is still MBDF_OK.
        m_FactoryMap().emplace(tag, &factory);
    } catch (...) {
        return MBDF_E_NOMEM;
    }
    return MBDF_OK;
}

MBDF::MBDF() {
    (void)MBDFTopBlock::useThisBlock();
    (void)MBDFEndBlock::useThisBlock();
}

MBDF::~MBDF() {
    (void)clear();
}

void MBDF::destroyBlocks() {
    for (MBDFAbstractBlock* b : m_blocks) {
        delete b;
    }
    m_blocks.clear();
}

uint32 MBDF::clear() {
    (void)m_top.clear();
    (void)m_end.clear();
    destroyBlocks();
    return MBDF_OK;
}

// Drops all data blocks first. Both outer blocks are initialized even when the first of them
// fails.
uint32 MBDF::initialize(const char* fileType, const char* productName, unsigned productVersion,
                        const unsigned char* uuid, unsigned uuidSize) {
    (void)clear();
    const uint32 top = m_top.initialize(fileType, productName, productVersion, uuid, uuidSize);
    const uint32 end = m_end.initialize();
    return HLIB_FAILED(top) || HLIB_FAILED(end) ? MBDF_E_FAIL : MBDF_OK;
}

// A container without data blocks is valid as long as its top and end blocks are.
bool MBDF::isValid() const {
    if (!m_top.isValid() || !m_end.isValid()) {
        return false;
    }
    for (const MBDFAbstractBlock* b : m_blocks) {
        if (b == nullptr || !b->isValid()) {
            return false;
        }
    }
    return true;
}

bool MBDF::isSameProductName(const char* s) const {
    return s != nullptr && m_top.productName() == s;
}

bool MBDF::isSameFileType(const char* s) const {
    return s != nullptr && m_top.blockSubTag() == s;
}

bool MBDF::isSameUUID(const unsigned char* p, unsigned n) const {
    const unsigned char* own = m_top.uuid();
    // The length is compared before memcmp runs, so neither buffer is read past UUID_SIZE bytes.
    return p != nullptr && own != nullptr && n == MBDFTopBlock::UUID_SIZE && std::memcmp(p, own, n) == 0;
}

// With no data blocks the answer is false, not true for want of a counterexample.
bool MBDF::isDataCached() const {
    if (m_blocks.empty()) {
        return false;
    }
    for (const MBDFAbstractBlock* b : m_blocks) {
        if (b == nullptr || !b->isDataCached()) {
            return false;
        }
    }
    return true;
}

// Zero means that some block is invalid, in which case writeFile() would refuse as well.
uint64 MBDF::size() const {
    if (!isValid()) {
        return 0;
    }
    uint64 total = m_top.size() + m_end.size();
    for (const MBDFAbstractBlock* b : m_blocks) {
        total += b->size();
    }
    return total;
}

// An index past the last block gives the end iterator, which block(), removeBlock() and
// cacheBlock() all recognize.
MBDF::iterator MBDF::blockIt(unsigned i) {
    if (i >= m_blocks.size()) {
        return m_blocks.end();
    }
    iterator it = m_blocks.begin();
    std::advance(it, i);
    return it;
}

// Never fails: the end iterator and a null entry both give the shared null block, which callers
// tell by isNull().
MBDFAbstractBlock& MBDF::block(const_iterator it) const {
    if (it == m_blocks.end() || *it == nullptr) {
        return MBDFNullBlock::getInstance();
    }
    return **it;
}

// Takes ownership of the block in every case; when the insertion throws, the block is deleted and
// the caller must not touch it again. An index beyond the list appends.
uint32 MBDF::insertBlock(unsigned index, MBDFAbstractBlock* b) {
    try {
        if (index == BLOCKINDEX_TAIL || index >= m_blocks.size()) {
            m_blocks.push_back(b);
        } else {
            m_blocks.insert(blockIt(index), b);
        }
    } catch (...) {
        delete b;
        reportCreateFailure(__LINE__);
        return MBDF_E_NOMEM;
    }
    return MBDF_OK;
}

// Deletes the block too, so the iterator and any reference obtained through block() are dead
// afterwards.
uint32 MBDF::removeBlock(iterator it) {
    if (it == m_blocks.end()) {
        return MBDF_E_FAIL;
    }
    delete *it;
    m_blocks.erase(it);
    return MBDF_OK;
}

// Adds up the blocks in memory. With a top block of 64 bytes and a first block of 48, the second
// starts at 112, and the end iterator gives the place of the end block. The result fits the file
// at m_path only while the list still matches what was read or written there.
uint64 MBDF::offset(const_iterator it) const {
    uint64 pos = m_top.size();
    for (const_iterator i = m_blocks.begin(); i != it && i != m_blocks.end(); ++i) {
        if (*i != nullptr) {
            pos += (*i)->size();
        }
    }
    return pos;
}

uint32 MBDF::uncacheBlock(const_iterator it) {
    if (it == m_blocks.end() || *it == nullptr) {
        return MBDF_E_FAIL;
    }
    return (*it)->uncache();
}

// Reads one block again from its place in the file, this time with its data. The position comes
// from the sizes in memory, so a list changed since the last read or write would point to the
// wrong bytes.
uint32 MBDF::cacheBlock(const_iterator it, FileAccessor* accessor) {
    if (m_path.empty()) {
        return MBDF_E_ACCESS;
    }
    MBDFAbstractBlock& b = block(it);
    const uint64 pos = offset(it);
    if (b.isNull()) {
        return MBDF_E_FORMAT;
    }
    // A block without data has nothing to load, so the file is not opened.
    if (b.dataSize() == 0) {
        return b.uncache();
    }
    // The caller's accessor is used as it is; only a local one is opened here.
    FileAccessor local;
    FileAccessor* f = accessor;
    if (f == nullptr) {
        if (HLIB_FAILED(local.open(m_path.c_str(), FileAccessor::OPEN_READ))) {
            return MBDF_E_ACCESS;
        }
        f = &local;
    }
    if (HLIB_FAILED(MBDFFileIO::seekTo(*f, pos))) {
        return MBDF_E_ACCESS;
    }
    const uint32 rc = b.readFromFile(*f, true, nullptr);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    return b.isValid() ? MBDF_OK : MBDF_E_FORMAT;
}

// Leaves the accessor open for reading at the first byte of the block's header. A file it already
// had open is closed first.
uint32 MBDF::blockAccessor(FileAccessor* accessor, const_iterator it) const {
    if (accessor == nullptr) {
        return MBDF_E_ARG;
    }
    if (m_path.empty()) {
        return MBDF_E_ACCESS;
    }
    if (it == m_blocks.end() || *it == nullptr) {
        return MBDF_E_FORMAT;
    }
    if (accessor->isOpened()) {
        (void)accessor->close();
    }
    if (HLIB_FAILED(accessor->open(m_path.c_str(), FileAccessor::OPEN_READ))) {
        return MBDF_E_ACCESS;
    }
    if (HLIB_FAILED(MBDFFileIO::seekTo(*accessor, offset(it)))) {
        return MBDF_E_ACCESS;
    }
    return MBDF_OK;
}

// Only real failures reach the error callback; a stop comes back as MBDF_OK and has been reported
// as progress.
uint32 MBDF::readAll(const char* path, bool loadData, bool volatile* stop, IMBDFObserver* observer,
                     unsigned blockLimit) {
    const uint32 rc = readFile(path, loadData, stop, observer, false, blockLimit);
    if (HLIB_FAILED(rc) && observer != nullptr) {
        observer->onMBDFErrorOccurred(IMBDFObserver::PROGRESS_READ, path, rc);
    }
    return rc;
}

uint32 MBDF::refresh() {
    // readFile() assigns m_path from its argument, so it is given a copy and not a pointer into
    // m_path itself.
    const std::string path = m_path;
    return readFile(path.c_str(), false, nullptr, nullptr, false, 0);
}

uint32 MBDF::readFile(const char* path, bool loadData, bool volatile* stop, IMBDFObserver* observer,
                      bool checkFirst, unsigned blockLimit) {
    if (path == nullptr) {
        return MBDF_E_FAIL;
    }
    m_path = path;
    IMBDFObserver& obs = observer != nullptr ? *observer : dummyObserver();
    const IMBDFObserver::ProgressType kind = IMBDFObserver::PROGRESS_READ;
    if (checkStopFlag(stop)) {
        obs.onMBDFProgressChanged(kind, 0, 0, path, kAborted, true);
        return MBDF_OK;
    }
    FileAccessor f;
    if (HLIB_FAILED(f.open(path, FileAccessor::OPEN_READ))) {
        return MBDF_E_ACCESS;
    }
    unsigned fileSize = 0;
    // Polled between the steps. Reports the abort itself, so the callers just return; the file
    // size in the report is 0 until it has been measured.
    auto stopped = [&]() {
        if (!checkStopFlag(stop)) {
            return false;
        }
        obs.onMBDFProgressChanged(kind, f.tell(), fileSize, path, kAborted, true);
        return true;
    };
    if (stopped()) {
        return MBDF_OK;
    }
    uint64 left = 0;
    // Positions and progress values are 32-bit, so a file of 4 GiB or more is refused.
    if (!MBDFFileIO::bytesLeft(f, left) || left > 0xFFFFFFFFu) {
        return MBDF_E_ACCESS;
    }
    // Blocks from an earlier read survive the failures up to this point; the clear() that follows
    // drops them.
    fileSize = static_cast<unsigned>(left);
    (void)clear();

    if (checkFirst) {
        if (stopped()) {
            return MBDF_OK;
        }
        if (!checkValidity(f, fileSize)) {
            return MBDF_E_FORMAT;
        }
    }
    if (stopped()) {
        return MBDF_OK;
    }
    if (HLIB_FAILED(f.seek(FileAccessor::SEEK_FROM_START, 0))) {
        return MBDF_E_ACCESS;
    }
    if (stopped()) {
        return MBDF_OK;
    }

    obs.onMBDFProgressChanged(kind, f.tell(), fileSize, path, kReadingTop, false);
    // The top block is read with its data even when loadData is false.
    uint32 rc = m_top.readFromFile(f, true, stop);
    if (rc == MBDF_E_STOPPED) {
        obs.onMBDFProgressChanged(kind, f.tell(), fileSize, path, kAborted, true);
        return MBDF_OK;
    }
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    if (!m_top.isValid()) {
        return MBDF_E_FORMAT;
    }
    m_blockSearchAborted = false;
    if (stopped()) {
        return MBDF_OK;
    }

    for (;;) {
        const unsigned start = f.tell();
        if (start >= fileSize) {
            break;
        }
        // A limit of 0 means none. The flag is set whenever bytes are left at the limit, and the
        // end block counts: with limit 2, a file of exactly two data blocks sets it too.
        if (blockLimit != 0 && m_blocks.size() >= blockLimit) {
            m_blockSearchAborted = true;
            break;
        }
        if (stopped()) {
            return MBDF_OK;
        }
        obs.onMBDFProgressChanged(kind, start, fileSize, path, kReadingData, false);

        // The header alone tells the kind and, against the file size, whether the block fits.
        FixedHeader probe;
        unsigned got = 0;
        if (HLIB_FAILED(f.read(probe.bytes, MBDFAbstractBlock::HEADER_SIZE, &got))) {
            return MBDF_E_ACCESS;
        }
        const uint64 length = MBDFFileIO::blockLength(probe.optionSize(), probe.dataSize());
        // start is below fileSize here, so the subtraction cannot wrap. A zero first byte means
        // there is no tag.
        if (got < MBDFAbstractBlock::HEADER_SIZE || probe.bytes[0] == 0 || length > fileSize - start) {
            return MBDF_E_FORMAT;
        }
        if (stopped()) {
            return MBDF_OK;
        }
        // Only the header was looked at; the block reads its own header again, so the position
        // goes back to the start of the block.
        if (HLIB_FAILED(MBDFFileIO::seekTo(f, start))) {
            return MBDF_E_ACCESS;
        }
        const std::string key = tagAreaKey(probe.bytes);
        // Leaves the position at the start of the end block, where m_end reads it after the loop.
        if (key == MBDFEndBlock::TAG) {
            break;
        }
        IMBDFBlockFactory* factory = findFactory(key);
        // A block with an unregistered tag is kept as a plain MBDFAbstractBlock instead of failing
        // the whole file.
        MBDFAbstractBlock* b = factory != nullptr ? factory->create() : new (std::nothrow) MBDFAbstractBlock();
        if (b == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return MBDF_E_NOMEM;
        }
        if (stopped()) {
            delete b;
            return MBDF_OK;
        }
        // Until push_back succeeds nobody else owns the block, so every exit in between deletes
        // it.
        rc = b->readFromFile(f, loadData, stop);
        if (HLIB_FAILED(rc)) {
            delete b;
            // A failure while the stop flag is set is taken as the effect of the stop and not
            // returned as an error.
            if (stopped()) {
                return MBDF_OK;
            }
            return rc;
        }
        // Every block must move the reader forward by exactly its own length.
        if (!b->isValid() || uint64{f.tell()} != start + length) {
            delete b;
            return MBDF_E_FORMAT;
        }
        try {
            m_blocks.push_back(b);
        } catch (...) {
            delete b;
            return MBDF_E_NOMEM;
        }
        if (stopped()) {
            return MBDF_OK;
        }
    }

    if (stopped()) {
        return MBDF_OK;
    }
    obs.onMBDFProgressChanged(kind, f.tell(), fileSize, path, kReadingEnd, false);
    // With a limit the loop may end before the end block, so it is not read and m_end stays as
    // clear() left it.
    if (blockLimit == 0) {
        rc = m_end.readFromFile(f, true, stop);
        if (rc == MBDF_E_STOPPED) {
            obs.onMBDFProgressChanged(kind, f.tell(), fileSize, path, kAborted, true);
            return MBDF_OK;
        }
        if (HLIB_FAILED(rc)) {
            return rc;
        }
        if (!m_end.isValid()) {
            return MBDF_E_FORMAT;
        }
    }
    obs.onMBDFProgressChanged(kind, fileSize, fileSize, path, kReadFinished, true);
    return MBDF_OK;
}

uint32 MBDF::writeAll(const char* path, bool volatile* stop, IMBDFObserver* observer, bool sync) {
    const uint32 rc = writeFile(path, stop, observer, sync);
    if (HLIB_FAILED(rc) && observer != nullptr) {
        observer->onMBDFErrorOccurred(IMBDFObserver::PROGRESS_WRITE, path, rc);
    }
    return rc;
}

uint32 MBDF::writeFile(const char* path, bool volatile* stop, IMBDFObserver* observer, bool sync) {
    if (path == nullptr || !isValid()) {
        return MBDF_E_FAIL;
    }
    m_path = path;
    IMBDFObserver& obs = observer != nullptr ? *observer : dummyObserver();
    const IMBDFObserver::ProgressType kind = IMBDFObserver::PROGRESS_WRITE;
    // Counts steps, not bytes. Three data blocks make 5: the top block is reported at 0, the data
    // blocks at 1 to 3, the end block at 4 and the finish at 5.
    const unsigned total = blockNum() + 2;

    StateFileWriter out;
    uint32 rc = out.begin(path);
    if (HLIB_FAILED(rc)) {
        return fswFailure(rc);
    }
    const FileAccessor& f = out.accessor();
    // A stop or failure discards the temporary file, so the old file stays as it was.
    auto stopped = [&](unsigned pos) {
        if (!checkStopFlag(stop)) {
            return false;
        }
        // Discarded before the observer is told, so the temporary file is already given up when
        // the callback runs.
        out.discard();
        obs.onMBDFProgressChanged(kind, pos, total, path, kAborted, true);
        return true;
    };

    if (stopped(0)) {
        return MBDF_OK;
    }
    obs.onMBDFProgressChanged(kind, 0, total, path, kWritingTop, false);
    rc = m_top.writeToFile(f);
    if (HLIB_FAILED(rc)) {
        out.discard();
        return rc;
    }
    unsigned i = 1;
    for (MBDFAbstractBlock* b : m_blocks) {
        if (stopped(i)) {
            return MBDF_OK;
        }
        obs.onMBDFProgressChanged(kind, i, total, path, kWritingData, false);
        if (b != nullptr) {
            rc = b->writeToFile(f);
            if (HLIB_FAILED(rc)) {
                out.discard();
                return rc;
            }
        }
        ++i;
    }
    // The last point where a stop is noticed; once the end block is written the commit follows
    // without another check.
    if (stopped(i)) {
        return MBDF_OK;
    }
    obs.onMBDFProgressChanged(kind, i, total, path, kWritingEnd, false);
    rc = m_end.writeToFile(f);
    if (HLIB_FAILED(rc)) {
        out.discard();
        return rc;
    }
    // The replacement is always forced to storage, so sync asks for nothing more.
    (void)sync;
    rc = out.commit();
    if (HLIB_FAILED(rc)) {
        return fswFailure(rc);
    }
    obs.onMBDFProgressChanged(kind, i + 1, total, path, kWriteFinished, true);
    return MBDF_OK;
}

// Reads blocks laid end to end in memory. No tag is treated specially: all blocks go into
// m_blocks, and m_top and m_end stay cleared. Blocks imported before a failure remain in the list.
// Empty data gives MBDF_OK with no blocks.
uint32 MBDF::readBynaryData(const unsigned char* data, unsigned len) {
    (void)clear();
    if (data == nullptr) {
        return MBDF_E_FAIL;
    }
    uint64 pos = 0;
    uint32 rc = MBDF_OK;
    // pos never passes len, because a block longer than the rest is refused below, so the
    // subtraction cannot wrap. A tail shorter than a header ends the loop without an error.
    while (len - pos >= MBDFAbstractBlock::HEADER_SIZE) {
        const unsigned char* header = data + pos;
        const std::string key = tagAreaKey(header);
        IMBDFBlockFactory* factory = findFactory(key);
        MBDFAbstractBlock* b = factory != nullptr ? factory->create() : new (std::nothrow) MBDFAbstractBlock();
        if (b == nullptr) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            return MBDF_E_FAIL;
        }
        const uint64 length = MBDFFileIO::blockLength(BinaryAccessor::getUInt(header + 24, 4, true),
                                                      BinaryAccessor::getUInt(header + 28, 4, true));
        // Has to come before the import, which would otherwise be told of more bytes than the
        // buffer holds. It also bounds length by len, so the cast to unsigned loses nothing.
        if (length > len - pos) {
            delete b;
            return MBDF_E_FAIL;
        }
        unsigned used = 0;
        rc = b->importData(header, static_cast<unsigned>(length), used);
        if (HLIB_FAILED(rc)) {
            delete b;
            return rc;
        }
        try {
            m_blocks.push_back(b);
        } catch (...) {
            delete b;
            return MBDF_E_NOMEM;
        }
        // Advances by the length from the header; the count that importData() returns in used is
        // not consulted.
        pos += length;
    }
    return rc;
}

// Looks for a registered tag that the header begins with, in map order. The bytes behind the tag
// are not compared, whereas findFactory() needs the whole key to be equal. tag is written only on
// a match.
bool MBDF::checkBlockValidity(std::string& tag, FixedHeader& header) {
    std::shared_lock<std::shared_mutex> lock(factoryLock());
    for (const auto& entry : m_FactoryMap()) {
        const std::string& key = entry.first;
        // A key longer than the tag area could not match and would make memcmp read into the
        // header's other fields.
        if (key.size() <= MBDFAbstractBlock::TAG_AREA_SIZE &&
            std::memcmp(header.bytes, key.data(), key.size()) == 0) {
            tag = key;
            return true;
        }
    }
    return false;
}

// Walks from header to header without reading any block's contents, and puts the file position
// back afterwards. The file must begin with the top block and reach an end block; running out of
// bytes before one gives false. What follows the end block is not looked at.
bool MBDF::checkValidity(FileAccessor& f, unsigned fileSize) {
    const unsigned saved = f.tell();
    if (HLIB_FAILED(f.seek(FileAccessor::SEEK_FROM_START, 0))) {
        return false;
    }
    bool valid = true;
    bool endSeen = false;
    uint64 pos = 0;
    while (pos < fileSize) {
        FixedHeader header;
        unsigned got = 0;
        if (HLIB_FAILED(f.read(header.bytes, MBDFAbstractBlock::HEADER_SIZE, &got)) ||
            got < MBDFAbstractBlock::HEADER_SIZE) {
            valid = false;
            break;
        }
        std::string tag;
        // The first block must be the top block; later ones need only a registered tag.
        if (!checkBlockValidity(tag, header) || (pos == 0 && tag != MBDFTopBlock::TAG)) {
            valid = false;
            break;
        }
        if (pos != 0 && tag == MBDFEndBlock::TAG) {
            endSeen = true;
            break;
        }
        const uint64 length = MBDFFileIO::blockLength(header.optionSize(), header.dataSize());
        // A block that claims more than the file holds would send the walk past the end.
        if (length > fileSize - pos ||
            HLIB_FAILED(MBDFFileIO::skipForward(f, length - MBDFAbstractBlock::HEADER_SIZE))) {
            valid = false;
            break;
        }
        pos += length;
    }
    (void)MBDFFileIO::seekTo(f, saved);
    return valid && endSeen;
}

bool MBDF::checkValidity(const char* path) {
    FileAccessor f;
    if (path == nullptr || HLIB_FAILED(f.open(path, FileAccessor::OPEN_READ))) {
        return false;
    }
    uint64 left = 0;
    if (!MBDFFileIO::bytesLeft(f, left) || left > 0xFFFFFFFFu) {
        return false;
    }
    return checkValidity(f, static_cast<unsigned>(left));
}

// Always puts one slash between the parts, so "data" and "a.bin" give "data/a.bin" and a directory
// that already ends in a slash gets a second. Without a directory the name is returned alone, and
// a null name gives an empty path.
std::string MBDF::makeFullPath(const char* dir, const char* name) {
    if (name == nullptr) {
        return std::string();
    }
    if (dir == nullptr || dir[0] == '\0') {
        return std::string(name);
    }
    std::string out(dir);
    out += '/';
    out += name;
    return out;
}

}  // namespace FILECACHE
