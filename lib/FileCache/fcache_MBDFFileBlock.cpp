/*
 * Stores one file or folder as a container block and restores it to disk. The option carries the
 * masked name, the mask and the attributes; the data are masked first and then deflated if the
 * compressed flag is set. Filling a block either loads the contents at once or notes the source
 * folder, so that writeToFile packs straight from disk later. Extraction checks the target path,
 * writes through StateFileWriter and commits at the end. Streamed reading relies on the
 * container's file position, so open, reads and close must follow one another with nothing else
 * moving that file.
 */
#include "fcache_MBDFFileBlock.h"

#include "fcache_BinaryAccessor.h"
#include "fcache_MBDF.h"
#include "fcache_StateFileWriter.h"
#include "fsw.h"
#include "hlib_cfg.h"

#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace FILECACHE {

namespace {

const char kSrc[] = "lib/FileCache/fcache_MBDFFileBlock";
// Also the most that streamReadFile puts into a handle's buffer at once, so that buffer must hold
// at least this many bytes.
constexpr unsigned kPiece = 1024;
// The option starts with the name length in bytes 0 and 1, followed by the mask in byte 3 and the
// attribute word in bytes 4 to 7. The masked name begins at FIXED_OPTION_SIZE.
constexpr unsigned kMaskOffset = 3;
constexpr unsigned kAttributeOffset = 4;
// Bits of the file-system layer's attribute word that keep an existing export target as it is.
constexpr uint32 kKeepExistingBits = 0x02u | 0x04u;

// A symbolic link below an export folder is never followed.
bool isSymbolicLink(const std::string& path) {
    // lstat examines the link itself, where stat would report on what it points to. A path that
    // does not exist counts as no link, so a new target passes.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Reads the source file of a pack in pieces.
class SourceReader : public MBDFAbstractBlock::ICompressionDataHandler {
public:
    // Only a reference to src is kept, so the accessor must outlive the reader and stand at the
    // first byte to pack.
    SourceReader(const FileAccessor& src, unsigned size) : m_src(src), m_size(size) {}
    unsigned getUncompressedDataSize() const override { return m_size; }
    // A short read is no error here, because compressData subtracts what it got and asks again for
    // the rest. If the source ends before m_size bytes, deflate gets no more input and
    // compressData gives MBDF_E_FORMAT.
    uint32 readUncompressedData(void* buf, unsigned n, unsigned* got) override {
        const uint32 rc = m_src.read(buf, n, got);
        return HLIB_FAILED(rc) ? rc : MBDF_OK;
    }
    bool isCompressionStopped() const override { return false; }

protected:
    ~SourceReader() = default;

private:
    const FileAccessor& m_src;
    unsigned m_size;
};

// Collects the deflated stream in memory, for contents whose stored size is not known until the
// stream ends.
class PackToMemory final : public SourceReader {
public:
    using SourceReader::SourceReader;
    uint32 writeCompressedData(const void* buf, unsigned n, unsigned* written) override {
        const unsigned char* p = static_cast<const unsigned char*>(buf);
        // A failed allocation is turned into a result code so that no exception passes through
        // compressData, which reports any failed write as MBDF_E_ACCESS.
        try {
            bytes.insert(bytes.end(), p, p + n);
        } catch (...) {
            return MBDF_E_NOMEM;
        }
        *written = n;
        return MBDF_OK;
    }
    std::vector<unsigned char> bytes;
};

// Sends the deflated stream straight into the container and counts its bytes, because
// packFromSource needs the stored size for padding and header.
class PackToFile final : public SourceReader {
public:
    PackToFile(const FileAccessor& src, unsigned size, const FileAccessor& dst)
        : SourceReader(src, size), m_dst(dst) {}
    uint32 writeCompressedData(const void* buf, unsigned n, unsigned* written) override {
        const uint32 rc = m_dst.write(buf, n, written);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
        count += *written;
        return MBDF_OK;
    }
    uint64 count = 0;

private:
    const FileAccessor& m_dst;
};

// Hands inflated pieces to a writer strategy.
class StrategySink : public MBDFAbstractBlock::IUncompressionDataHandler {
public:
    explicit StrategySink(MBDFFileBlock::IFileWriteStrategy& out) : m_out(out) {}
    uint32 writeUncompressedData(const void* buf, unsigned n, unsigned* written) override {
        return m_out.write(buf, n, written);
    }
    bool isUncompressionStopped() const override { return false; }

protected:
    ~StrategySink() = default;

private:
    MBDFFileBlock::IFileWriteStrategy& m_out;
};

// Compressed bytes from memory, never past the size the block declares.
class InflateFromMemory final : public StrategySink {
public:
    InflateFromMemory(const unsigned char* data, unsigned size, MBDFFileBlock::IFileWriteStrategy& out)
        : StrategySink(out), m_data(data), m_size(size) {}
    unsigned getCompressedDataSize() const override { return m_size; }
    uint32 readCompressedData(void* buf, unsigned n, unsigned* got) override {
        // m_pos never exceeds m_size, so the subtraction cannot wrap. A request is met whole or
        // refused; for 2500 stored bytes uncompressData asks for 1024, 1024 and 452.
        if (n > m_size - m_pos) {
            return MBDF_E_ACCESS;
        }
        std::memcpy(buf, m_data + m_pos, n);
        m_pos += n;
        *got = n;
        return MBDF_OK;
    }

private:
    const unsigned char* m_data;
    unsigned m_size;
    unsigned m_pos = 0;
};

// Compressed bytes from the container file, never past the size the block declares.
class InflateFromFile final : public StrategySink {
public:
    InflateFromFile(const FileAccessor& src, unsigned size, MBDFFileBlock::IFileWriteStrategy& out)
        : StrategySink(out), m_src(src), m_size(size) {}
    unsigned getCompressedDataSize() const override { return m_size; }
    // The limit is kept by the caller: uncompressData never asks for more than is left of
    // getCompressedDataSize. The bytes come from wherever the container stands, so it must be at
    // the start of the data.
    uint32 readCompressedData(void* buf, unsigned n, unsigned* got) override {
        const uint32 rc = m_src.read(buf, n, got);
        return HLIB_FAILED(rc) ? MBDF_E_ACCESS : MBDF_OK;
    }

private:
    const FileAccessor& m_src;
    unsigned m_size;
};

class FileSink final : public MBDFFileBlock::IFileWriteStrategy {
public:
    explicit FileSink(const FileAccessor& f) : m_f(f) {}
    // writeAllTo either writes everything or fails, so the count is n or 0; a partial write is
    // reported as 0 together with its error.
    uint32 write(const void* buf, unsigned n, unsigned* written) override {
        const uint32 rc = writeAllTo(m_f, buf, n);
        *written = HLIB_FAILED(rc) ? 0 : n;
        return rc;
    }

private:
    const FileAccessor& m_f;
};

}  // namespace

// ---- registration, copies, state

uint32 MBDFFileBlock::useThisBlock() {
    return MBDF::installKind<MBDFFileBlock>(TAG);
}

// Drops the link to a source on disk. It runs before new contents arrive, since a leftover
// m_pending would let writeToFile pack the previous source under the new header.
void MBDFFileBlock::resetOwnFields() {
    m_sourceDir.clear();
    m_level = DEFAULT_LEVEL;
    m_pending = false;
}

// The copy does not inherit a pending source. If src had contents waiting on disk and not loaded,
// writing the copy gives MBDF_E_NOTCACHED.
uint32 MBDFFileBlock::importData(const MBDFAbstractBlock& src, bool deep) {
    resetOwnFields();
    return MBDFAbstractBlock::importData(src, deep);
}

uint32 MBDFFileBlock::importData(const void* buf, unsigned len, unsigned& used) {
    resetOwnFields();
    return MBDFAbstractBlock::importData(buf, len, used);
}

// Always refused: stored bytes must agree with the mask and the compressed flag in the option,
// which plain bytes passed in here would not.
uint32 MBDFFileBlock::setData(const void* /*p*/, unsigned /*n*/) {
    hlib_cfg_dbgbrk(kSrc, __LINE__);
    return MBDF_E_FAIL;
}

uint32 MBDFFileBlock::clear() {
    resetOwnFields();
    return MBDFAbstractBlock::clear();
}

// Gives the length as stored, at most 65535, without checking that the option really holds that
// many bytes; hasWholeName does that. A missing or too short option counts as length 0.
unsigned MBDFFileBlock::nameLength() const {
    if (m_option == nullptr || optionSize() < FIXED_OPTION_SIZE) {
        return 0;
    }
    return BinaryAccessor::getUInt(m_option, 2, true);
}

// The sum is taken in 64 bits so that it cannot wrap. Extra bytes after the name are accepted, a
// name running past the option is not, and the methods that read the name rely on this.
bool MBDFFileBlock::hasWholeName() const {
    return m_option != nullptr && optionSize() >= FIXED_OPTION_SIZE &&
           uint64{FIXED_OPTION_SIZE} + nameLength() <= optionSize();
}

// Says nothing about the contents, which may still be on disk or in the container. A name of
// length 0 passes here and is refused by checkedTarget.
bool MBDFFileBlock::isValid() const {
    return blockTag() == TAG && hasWholeName();
}

// Without a full fixed part the result is 0, which reads as an uncompressed regular file with no
// flags set.
uint32 MBDFFileBlock::attribute() const {
    if (m_option == nullptr || optionSize() < FIXED_OPTION_SIZE) {
        return 0;
    }
    return BinaryAccessor::getUInt(m_option + kAttributeOffset, 4, true);
}

unsigned char MBDFFileBlock::scrambleMask() const {
    if (m_option == nullptr || optionSize() < FIXED_OPTION_SIZE) {
        return 0;
    }
    return m_option[kMaskOffset];
}

// Unmasks byte by byte, so 0x61 under mask 0x20 becomes 0x41, and stops at the first NUL.
// Extraction uses storedName instead, which keeps NULs so that the name check can see them. Empty
// means an invalid block or failed allocation.
std::string MBDFFileBlock::fileName() const {
    if (!isValid()) {
        return std::string();
    }
    const unsigned n = nameLength();
    const unsigned char mask = scrambleMask();
    std::string name;
    try {
        name.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            const char c = static_cast<char>(m_option[FIXED_OPTION_SIZE + i] ^ mask);
            if (c == '\0') {
                break;
            }
            name.push_back(c);
        }
    } catch (...) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return std::string();
    }
    return name;
}

uint32 MBDFFileBlock::setAttribute(bool readOnly, bool hidden, bool executable) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_NOTREADY;
    }
    // Only these three bits are replaced. The directory and compressed bits must survive, because
    // they decide how the data are read back.
    uint32 attr = attribute() & ~(ATTR_READONLY | ATTR_HIDDEN | ATTR_EXECUTABLE);
    attr |= (readOnly ? ATTR_READONLY : 0u) | (hidden ? ATTR_HIDDEN : 0u) | (executable ? ATTR_EXECUTABLE : 0u);
    (void)BinaryAccessor::setUInt(m_option + kAttributeOffset, 4, attr, true);
    return MBDF_OK;
}

// ---- filling from disk

std::string MBDFFileBlock::makeFullPath(const char* dir, const char* name) {
    return MBDF::makeFullPath(dir, name);
}

// The caller owns the returned buffer until adoptOption takes it. size must cover
// FIXED_OPTION_SIZE + n, and n must fit the two length bytes. The buffer comes zeroed, which
// leaves byte 2 and the padding at zero.
unsigned char* MBDFFileBlock::makeOption(const char* relName, unsigned n, unsigned char mask, uint32 attributes,
                                         unsigned size) {
    unsigned char* option = makeAlignedBuffer(size);
    if (option == nullptr) {
        return nullptr;
    }
    (void)BinaryAccessor::setUInt(option, 2, n, true);
    option[kMaskOffset] = mask;
    (void)BinaryAccessor::setUInt(option + kAttributeOffset, 4, attributes, true);
    if (n > 0) {
        std::memcpy(option + FIXED_OPTION_SIZE, relName, n);
        (void)BinaryAccessor::scrambleData(option + FIXED_OPTION_SIZE, n, mask);
    }
    return option;
}

uint32 MBDFFileBlock::sourceAttributes(const std::string& path, bool isDir, CompressionLevel level,
                                       uint32& attributes) {
    bool readOnly = false;
    bool hidden = false;
    bool executable = false;
    bool directory = false;
    // A file where a folder was announced, or the reverse, fails just like a missing path, so the
    // directory bit matches what is on disk.
    if (HLIB_FAILED(FileAccessor::getAttribute(path.c_str(), readOnly, hidden, executable, directory)) ||
        directory != isDir) {
        return MBDF_E_ACCESS;
    }
    attributes = (readOnly ? ATTR_READONLY : 0u) | (hidden ? ATTR_HIDDEN : 0u);
    // Folders are marked executable whatever the disk says and never compressed, even with a level
    // above 0. For files the compressed flag follows the level.
    if (isDir) {
        attributes |= ATTR_DIRECTORY | ATTR_EXECUTABLE;
    } else {
        attributes |= (executable ? ATTR_EXECUTABLE : 0u) | (level > 0 ? ATTR_COMPRESSED : 0u);
    }
    return MBDF_OK;
}

// Runs after the option is in place, because importFile needs a valid block. With loadData the
// contents are read now; without it only the source size is looked up. Folders have no contents.
// Any failure clears the whole block.
uint32 MBDFFileBlock::takeContents(const char* baseDir, const char* relName, bool loadData,
                                   CompressionLevel level) {
    uint32 rc = MBDF_OK;
    if (!isDir()) {
        if (loadData) {
            rc = importFile(baseDir, relName, level, scrambleMask());
        } else {
            uint32 size = 0;
            const std::string src = makeFullPath(baseDir, relName);
            if (HLIB_FAILED(fsw_getSize(&size, src.c_str()))) {
                rc = MBDF_E_ACCESS;
            } else {
                // This is the size of the source, not of the stored data. It marks the block as
                // non-empty until packFromSource replaces it with the size actually written.
                m_header.setDataSize(size);
                m_pending = true;
            }
        }
    }
    if (HLIB_FAILED(rc)) {
        (void)clear();
        return rc;
    }
    // Set only after success; packFromSource joins this folder with the stored name to find the
    // file again.
    m_sourceDir = baseDir != nullptr ? baseDir : "";
    m_level = level;
    return rc;
}

// Clears first and on each later failure, so a failed call leaves an empty block rather than half
// of a new one. relName serves both as the path below baseDir and as the stored name. The source
// must already exist, because its attributes are read before anything is built.
uint32 MBDFFileBlock::initialize(const char* subTag, bool isDir, const char* baseDir, const char* relName,
                                 bool loadData, CompressionLevel level, unsigned char mask,
                                 const void* /*options*/) {
    (void)clear();
    if (relName == nullptr || level > MAX_COMPRESSION_LEVEL) {
        return MBDF_E_ARG;
    }
    uint32 attributes = 0;
    if (HLIB_FAILED(sourceAttributes(makeFullPath(baseDir, relName), isDir, level, attributes))) {
        return MBDF_E_ACCESS;
    }
    const unsigned n = static_cast<unsigned>(strnlen(relName, MAX_NAME_LENGTH));
    if (HLIB_FAILED(setBlockTag(TAG)) || HLIB_FAILED(setBlockSubTag(subTag))) {
        (void)clear();
        return MBDF_E_ARG;
    }
    unsigned char* option = makeOption(relName, n, mask, attributes, FIXED_OPTION_SIZE + n);
    if (option == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        (void)clear();
        return MBDF_E_NOMEM;
    }
    // From here the block owns the option, so the failure paths below release it through clear.
    adoptOption(option, FIXED_OPTION_SIZE + n);
    if (n == 0) {
        (void)clear();
        return MBDF_E_ARG;
    }
    return takeContents(baseDir, relName, loadData, level);
}

// Replaces the contents of a block that already has its option. The stored name stays even if
// relName differs; only mask and compressed flag are brought in line with the new data. Failures
// up to opening the source leave the block untouched, while later ones leave it valid with a data
// size of 0. For a folder it does nothing and succeeds.
uint32 MBDFFileBlock::importFile(const char* baseDir, const char* relName, CompressionLevel level,
                                 unsigned char mask) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_NOTREADY;
    }
    if (relName == nullptr || level > MAX_COMPRESSION_LEVEL) {
        return MBDF_E_ARG;
    }
    if (isDir()) {
        return MBDF_OK;
    }
    const std::string path = makeFullPath(baseDir, relName);
    FileAccessor src;
    uint32 size = 0;
    if (HLIB_FAILED(src.open(path.c_str(), FileAccessor::OPEN_READ)) ||
        HLIB_FAILED(fsw_getSize(&size, path.c_str()))) {
        return MBDF_E_ACCESS;
    }
    // The stored bytes must be read back with the flag and mask that the option carries.
    if (mask != scrambleMask()) {
        (void)BinaryAccessor::scrambleData(m_option + FIXED_OPTION_SIZE, nameLength(), scrambleMask() ^ mask);
        // Replaced only after the name was re-masked with old XOR new, since that step still reads
        // the old mask. Stored 0x61 under mask 0x20 becomes 0x61 ^ 0x23 = 0x42 for mask 0x03,
        // which is again the letter 0x41.
        m_option[kMaskOffset] = mask;
    }
    const uint32 attr = level > 0 ? attribute() | ATTR_COMPRESSED : attribute() & ~ATTR_COMPRESSED;
    (void)BinaryAccessor::setUInt(m_option + kAttributeOffset, 4, attr, true);
    freeData();
    m_header.setDataSize(0);
    m_pending = false;
    // An empty file stores no data at all, not even an empty zlib stream. The compressed flag may
    // still be set, which is harmless because outputData returns on size 0 before looking at it.
    if (size == 0) {
        return MBDF_OK;
    }
    if (level == 0) {
        unsigned char* buf = makeAlignedBuffer(size);
        if (buf == nullptr) {
            return MBDF_E_NOMEM;
        }
        unsigned got = 0;
        if (HLIB_FAILED(src.read(buf, size, &got)) || got < size) {
            // The buffer belongs to this method until adoptData, so it is freed by hand when the
            // source turns out shorter than its reported size.
            delete[] buf;
            return MBDF_E_ACCESS;
        }
        (void)BinaryAccessor::scrambleData(buf, size, mask);
        adoptData(buf, size);
        return MBDF_OK;
    }
    PackToMemory pack(src, size);
    const uint32 rc = compressData(pack, level, mask);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    // Larger sizes could not be padded within 32 bits: 0xFFFFFFFC is a multiple of 4, but
    // 0xFFFFFFFD would round up to 0x100000000 and wrap to 0.
    if (pack.bytes.size() > 0xFFFFFFFCu) {
        return MBDF_E_FORMAT;
    }
    const unsigned stored = static_cast<unsigned>(pack.bytes.size());
    unsigned char* buf = makeAlignedBufferAndDeepCopy(pack.bytes.data(), stored);
    if (buf == nullptr) {
        return MBDF_E_NOMEM;
    }
    adoptData(buf, stored);
    return MBDF_OK;
}

// ---- writing into a container

uint32 MBDFFileBlock::writeToFile(const FileAccessor& f) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_NOTREADY;
    }
    // Folders, empty files and loaded contents need nothing from disk, so the base class writes
    // them as they are. A pending source of size 0 also ends here and is not opened again.
    if (isDir() || dataSize() == 0 || m_data != nullptr) {
        return MBDFAbstractBlock::writeToFile(f);
    }
    // Contents left in another container are never taken from a file that happens to share the name.
    if (!m_pending) {
        return MBDF_E_NOTCACHED;
    }
    if (!f.isOpened()) {
        return MBDF_E_ACCESS;
    }
    return packFromSource(f);
}

// Writes the header with a provisional size, then the option, the data and the padding, and
// finally goes back to store the real size, which is known only after packing. f must therefore be
// seekable and the block must be the last thing in it, as the closing seek goes to the end of the
// file.
uint32 MBDFFileBlock::packFromSource(const FileAccessor& f) {
    const uint64 headerPos = f.tell();
    uint32 rc = writeHeaderAndOption(f);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    if (m_level > MAX_COMPRESSION_LEVEL) {
        return MBDF_E_ARG;
    }
    const std::string name = fileName();
    const std::string path = makeFullPath(m_sourceDir.c_str(), name.c_str());
    FileAccessor src;
    uint32 size = 0;
    // The size is asked again because the source may have changed since initialize recorded it.
    if (HLIB_FAILED(src.open(path.c_str(), FileAccessor::OPEN_READ)) ||
        HLIB_FAILED(fsw_getSize(&size, path.c_str()))) {
        return MBDF_E_ACCESS;
    }
    const unsigned char mask = scrambleMask();
    uint64 count = 0;
    if (size > 0 && m_level == 0) {
        unsigned char piece[kPiece];
        while (count < size) {
            // A source of 2500 bytes gives pieces of 1024, 1024 and 452. A shorter read is fine,
            // since count grows by what arrived.
            const unsigned want = size - count < kPiece ? static_cast<unsigned>(size - count) : kPiece;
            unsigned got = 0;
            // A read of nothing before size bytes means the source shrank; without this test the
            // loop would never end.
            if (HLIB_FAILED(src.read(piece, want, &got)) || got == 0) {
                return MBDF_E_ACCESS;
            }
            (void)BinaryAccessor::scrambleData(piece, got, mask);
            rc = writeAllTo(f, piece, got);
            if (HLIB_FAILED(rc)) {
                return rc;
            }
            count += got;
        }
    } else if (size > 0) {
        PackToFile pack(src, size, f);
        rc = compressData(pack, m_level, mask);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
        count = pack.count;
    }
    if (count > 0xFFFFFFFCu) {
        return MBDF_E_FORMAT;
    }
    const unsigned stored = static_cast<unsigned>(count);
    static const unsigned char kZeros[4] = {};
    // The padding lets the next block start on a multiple of 4 within the container's layout: 2501
    // stored bytes get 3 zeros. It is not counted in the size field.
    rc = writeAllTo(f, kZeros, BinaryAccessor::getPaddingSize(stored));
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    m_header.setDataSize(stored);
    if (HLIB_FAILED(MBDFFileIO::seekTo(f, headerPos))) {
        return MBDF_E_ACCESS;
    }
    // Only the data size differs from the header written first, so the same 36 bytes are
    // overwritten and the option behind them stays intact.
    rc = writeAllTo(f, m_header.bytes, HEADER_SIZE);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    if (HLIB_FAILED(f.seek(FileAccessor::SEEK_FROM_END, 0))) {
        return MBDF_E_ACCESS;
    }
    return MBDF_OK;
}

// Returns all bytes of the name, embedded NULs included. Cutting at a NUL as fileName does would
// hide the rest from isSafeRelativeName.
std::string MBDFFileBlock::storedName() const {
    if (!isValid()) {
        return std::string();
    }
    const unsigned n = nameLength();
    std::string name(reinterpret_cast<const char*>(m_option + FIXED_OPTION_SIZE), n);
    (void)BinaryAccessor::unscrambleData(name.data(), n, scrambleMask());
    return name;
}

// ---- extraction

bool MBDFFileBlock::isSafeRelativeName(const char* name, unsigned len) {
    if (name == nullptr || len == 0) {
        return false;
    }
    unsigned start = 0;
    // i runs up to len itself so that the last component, which has no slash behind it, is tested
    // too. In "a/../b" the component from 2 to 4 is refused, while "a/..b" passes. Empty
    // components from doubled slashes also pass and are skipped by checkedTarget.
    for (unsigned i = 0; i <= len; ++i) {
        if (i < len && name[i] == '\0') {
            return false;
        }
        if (i == len || name[i] == '/') {
            const unsigned n = i - start;
            if ((n == 1 && name[start] == '.') || (n == 2 && name[start] == '.' && name[start + 1] == '.')) {
                return false;
            }
            start = i + 1;
        }
    }
    return true;
}

void ExtractionFolders::noteWritten(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    // "a/b.txt" gives "a", "/x" gives "/" and a bare "x" gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    // The set filters repeats, so each folder is queued once, in the order of first use.
    if (m_written.insert(folder).second) {
        m_toSync.push_back(folder);
    }
}

// Goes on after a failure so that the remaining folders are still synced, but reports the first
// failure and its folder. Both collections are emptied even then, so a second call does not retry.
uint32 ExtractionFolders::syncAll(std::string* failed) {
    uint32 result = MBDF_OK;
    for (const std::string& folder : m_toSync) {
        const uint32 rc = fsw_syncFolder(folder.c_str());
        if (HLIB_FAILED(rc) && !HLIB_FAILED(result)) {
            result = fswFailure(rc);
            if (failed != nullptr) {
                *failed = folder;
            }
        }
    }
    m_toSync.clear();
    m_written.clear();
    return result;
}

// Without folders each file is committed on its own. With folders the parent is only noted, so the
// caller must run syncAll after the last file; many files in one folder then cost one sync.
uint32 MBDFFileBlock::commitTarget(StateFileWriter& out, const std::string& target, ExtractionFolders* folders) {
    if (folders == nullptr) {
        const uint32 rc = out.commit();
        return HLIB_FAILED(rc) ? fswFailure(rc) : MBDF_OK;
    }
    const uint32 rc = out.commitKeepFolder();
    if (HLIB_FAILED(rc)) {
        return fswFailure(rc);
    }
    folders->noteWritten(target);
    return MBDF_OK;
}

// Builds the path below dir for name, or for the stored name if name is null, and creates the
// folders leading to it. The name is checked before anything is made on disk. target is set only
// once the folders have passed. folders, if given, remembers those already handled.
uint32 MBDFFileBlock::checkedTarget(const char* dir, const char* name, std::string& target,
                                    ExtractionFolders* folders) const {
    const std::string rel = name != nullptr ? std::string(name) : storedName();
    if (!isSafeRelativeName(rel.data(), static_cast<unsigned>(rel.size()))) {
        return MBDF_E_FORMAT;
    }
    if (folders == nullptr || folders->firstSight(dir)) {
        (void)FileAccessor::makeDir(dir);
    }
    // Folders along the name are made one by one, and none of them may be a link to elsewhere.
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        // An empty component has no folder of its own. For "a/b/c.txt" the loop handles "a" and
        // "a/b"; the last part is left for the target test below.
        if (slash == 0 || rel[slash - 1] == '/') {
            continue;
        }
        const std::string folder = makeFullPath(dir, rel.substr(0, slash).c_str());
        if (folders != nullptr && !folders->firstSight(folder)) {
            continue;
        }
        if (isSymbolicLink(folder)) {
            if (folders != nullptr) {
                // The folder was marked as seen just above. Without forgetting it, the next file
                // below the same link would skip the test and be written through it.
                folders->forget(folder);
            }
            return MBDF_E_ACCESS;
        }
        (void)FileAccessor::makeDir(folder.c_str());
    }
    target = makeFullPath(dir, rel.c_str());
    if (isSymbolicLink(target)) {
        return MBDF_E_ACCESS;
    }
    return MBDF_OK;
}

// Makes every folder that is followed by a slash: "/x/y/z.txt" makes "/x" and "/x/y", and the text
// after the last slash is left alone. Results of makeDir are ignored, as a folder may already
// exist. On ".." it stops, and folders made before it remain.
uint32 MBDFFileBlock::createSubDirectories(const std::string& path) {
    size_t i = 0;
    while (i < path.size() && path[i] == '/') {
        ++i;
    }
    size_t componentStart = i;
    for (; i < path.size(); ++i) {
        if (path[i] != '/') {
            continue;
        }
        if (path.compare(componentStart, i - componentStart, "..") == 0) {
            return MBDF_E_FORMAT;
        }
        (void)FileAccessor::makeDir(path.substr(0, i).c_str());
        componentStart = i + 1;
    }
    return MBDF_OK;
}

// Writes the block below dir from memory, under name or the stored name. Contents still in the
// container must be loaded first, or exported with streamExportFile.
uint32 MBDFFileBlock::exportFile(const char* dir, const char* name, ExtractionFolders* folders) {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_NOTREADY;
    }
    if (!isDir() && dataSize() != 0 && m_data == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_NOTCACHED;
    }
    std::string target;
    uint32 rc = checkedTarget(dir, name, target, folders);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    if (isDir()) {
        if (folders == nullptr || folders->firstSight(target)) {
            (void)FileAccessor::makeDir(target.c_str());
        }
    } else {
        uint32 existing = 0;
        const bool keep = !HLIB_FAILED(fsw_getAttribute(&existing, target.c_str())) &&
                          (existing & kKeepExistingBits) != 0;
        // A target with one of the keep bits retains its contents, but the block's attributes are
        // still applied to it below.
        if (!keep) {
            StateFileWriter out;
            rc = out.begin(target.c_str());
            if (HLIB_FAILED(rc)) {
                return fswFailure(rc);
            }
            if (dataSize() == 0) {
                return commitTarget(out, target, folders);
            }
            FileSink sink(out.accessor());
            // Every failure returns before commitTarget, so incomplete contents are never
            // committed.
            rc = outputData(sink);
            if (HLIB_FAILED(rc)) {
                return rc;
            }
            rc = commitTarget(out, target, folders);
            if (HLIB_FAILED(rc)) {
                return rc;
            }
        }
    }
    (void)FileAccessor::setAttribute(target.c_str(), isReadOnly(), isHidden(), isExecutable());
    return MBDF_OK;
}

// Hands the plain contents to out: inflated data in pieces of at most 1024 bytes, uncompressed
// data in one call. Folders get their own result code, and an empty file succeeds without any call
// to out.
uint32 MBDFFileBlock::outputData(IFileWriteStrategy& out) {
    if (!isValid()) {
        return MBDF_E_NOTREADY;
    }
    if (isDir()) {
        return MBDF_E_DIRECTORY;
    }
    const unsigned n = dataSize();
    if (n == 0) {
        return MBDF_OK;
    }
    if (m_data == nullptr) {
        return MBDF_E_NOTCACHED;
    }
    if (isCompressed()) {
        InflateFromMemory source(m_data, n, out);
        return uncompressData(source, scrambleMask());
    }
    // Unmasking works on a copy because m_data must stay as stored for later exports and for
    // writeToFile.
    unsigned char* copy = makeAlignedBufferAndDeepCopy(m_data, n);
    if (copy == nullptr) {
        return MBDF_E_NOMEM;
    }
    (void)BinaryAccessor::unscrambleData(copy, n, scrambleMask());
    unsigned written = 0;
    const uint32 rc = out.write(copy, n, &written);
    delete[] copy;
    return HLIB_FAILED(rc) ? rc : MBDF_OK;
}

uint32 MBDFFileBlock::streamExportFile(const char* dir, const FileAccessor& src, unsigned /*bufferSize*/,
                                       ExtractionFolders* folders) {
    const uint64 start = src.tell();
    // Determined before readFromFile replaces the block: a block that held its data gets the new
    // data loaded too, otherwise they stay in the container and are copied in pieces.
    const bool loaded = isValid() && isDataCached();
    uint32 rc = readFromFile(src, loaded, nullptr);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    if (loaded || isDir() || dataSize() == 0) {
        return exportFile(dir, nullptr, folders);
    }
    // Back to the first data byte, behind the header and the padded option. A block at 100 with an
    // option of 13 bytes has its data at 100 + 36 + 16 = 152.
    if (HLIB_FAILED(MBDFFileIO::seekTo(src, start + HEADER_SIZE + optionSize(true)))) {
        return MBDF_E_ACCESS;
    }
    std::string target;
    rc = checkedTarget(dir, nullptr, target, folders);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    StateFileWriter out;
    rc = out.begin(target.c_str());
    if (HLIB_FAILED(rc)) {
        return fswFailure(rc);
    }
    HLIB::HBuffer<unsigned char> piece(0, "MBDFFileBlock export", kPiece);
    if (piece.data() == nullptr) {
        return MBDF_E_NOMEM;
    }
    const unsigned char mask = scrambleMask();
    const unsigned n = dataSize();
    FileSink sink(out.accessor());
    if (isCompressed()) {
        InflateFromFile source(src, n, sink);
        rc = uncompressData(source, mask);
    } else {
        // The mask is a single byte that does not depend on position, so each piece can be
        // unmasked alone whatever its length. A failed write ends the loop through rc, and the
        // test below returns before the commit.
        for (unsigned left = n; left > 0 && !HLIB_FAILED(rc);) {
            const unsigned want = left < kPiece ? left : kPiece;
            unsigned got = 0;
            if (HLIB_FAILED(src.read(piece.data(), want, &got)) || got == 0) {
                return MBDF_E_ACCESS;
            }
            (void)BinaryAccessor::unscrambleData(piece.data(), got, mask);
            rc = writeAllTo(out.accessor(), piece.data(), got);
            left -= got;
        }
    }
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    rc = commitTarget(out, target, folders);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    (void)FileAccessor::setAttribute(target.c_str(), isReadOnly(), isHidden(), isExecutable());
    return MBDF_OK;
}

// ---- streamed reading

uint32 MBDFFileBlock::checkStreamable(unsigned line) const {
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, line);
        return MBDF_E_NOTREADY;
    }
    return isDir() ? MBDF_E_ACCESS : MBDF_OK;
}

// The block must already be valid; its header and option are then read again from f. On success f
// stands at the first data byte and the caller owns the handle until streamCloseFile. *handle must
// come in null, so an open handle is not overwritten, and it stays null on failure.
uint32 MBDFFileBlock::streamOpenFile(StreamHandle** handle, const FileAccessor& f) {
    if (handle == nullptr || *handle != nullptr) {
        return MBDF_E_ARG;
    }
    const uint32 ready = checkStreamable(__LINE__);
    if (HLIB_FAILED(ready)) {
        return ready;
    }
    const uint64 start = f.tell();
    uint32 rc = readFromFile(f, isDataCached(), nullptr);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    StreamHandle* h = new (std::nothrow) StreamHandle(this, dataSize());
    // The handle and its buffer are allocated separately, so either may be missing; delete accepts
    // a null handle.
    if (h == nullptr || h->buffer.data() == nullptr) {
        delete h;
        return MBDF_E_NOMEM;
    }
    const uint64 dataStart = start + HEADER_SIZE + optionSize(true);
    rc = MBDFFileIO::seekTo(f, dataStart);
    if (HLIB_FAILED(rc)) {
        delete h;
        return rc;
    }
    if (isCompressed()) {
        // The handle has its own inflate state because it must survive between reads, while the
        // per-thread one in uncompressData is reset for each block.
        if (inflateInit(&h->inflater) != Z_OK) {
            (void)MBDFFileIO::seekTo(f, dataStart + dataSize(true));
            delete h;
            return MBDF_E_FORMAT;
        }
        h->inflating = true;
    }
    *handle = h;
    return MBDF_OK;
}

// Fills buf with up to want plain bytes and continues where the last call stopped. After the end
// of the contents a call succeeds with *got at 0, so callers loop until then.
uint32 MBDFFileBlock::streamReadFile(void* buf, unsigned* got, unsigned want, const FileAccessor& f,
                                     StreamHandle* handle) {
    if (buf == nullptr || got == nullptr || handle == nullptr || handle->block != this) {
        return MBDF_E_ARG;
    }
    const uint32 ready = checkStreamable(__LINE__);
    if (HLIB_FAILED(ready)) {
        return ready;
    }
    *got = 0;
    const unsigned char mask = scrambleMask();
    // Both numbers count stored bytes, so for a compressed block they say how much input was read,
    // not how much was delivered.
    const unsigned left = handle->size - handle->consumed;
    if (!handle->inflating) {
        // With 2500 stored bytes and want at 2000, successive calls give 2000, 500 and 0.
        const unsigned n = want < left ? want : left;
        if (n == 0) {
            return MBDF_OK;
        }
        unsigned count = 0;
        const uint32 rc = f.read(buf, n, &count);
        if (HLIB_FAILED(rc)) {
            return MBDF_E_ACCESS;
        }
        (void)BinaryAccessor::unscrambleData(buf, count, mask);
        handle->consumed += count;
        *got = count;
        return rc;
    }
    if (want == 0) {
        return MBDF_OK;
    }
    z_stream& zs = handle->inflater;
    zs.next_out = static_cast<unsigned char*>(buf);
    zs.avail_out = want;
    uint32 lastRead = MBDF_OK;
    for (;;) {
        // New input is read only when the previous piece is used up. Bytes left over when buf is
        // full wait in the handle's buffer for the next call.
        if (zs.avail_in == 0 && handle->consumed < handle->size) {
            const unsigned rest = handle->size - handle->consumed;
            const unsigned n = rest < kPiece ? rest : kPiece;
            unsigned count = 0;
            lastRead = f.read(handle->buffer.data(), n, &count);
            if (HLIB_FAILED(lastRead)) {
                return MBDF_E_ACCESS;
            }
            handle->consumed += count;
            zs.next_in = handle->buffer.data();
            zs.avail_in = count;
        }
        const int status = inflate(&zs, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END || zs.avail_out == 0) {
            break;
        }
        // If the stored bytes run out before the stream ends, inflate makes no progress and
        // returns Z_BUF_ERROR, so a truncated stream ends here instead of looping.
        if (status != Z_OK) {
            return MBDF_E_FORMAT;
        }
    }
    *got = want - zs.avail_out;
    (void)BinaryAccessor::unscrambleData(buf, *got, mask);
    return lastRead;
}

uint32 MBDFFileBlock::streamCloseFile(StreamHandle* handle, const FileAccessor& f) {
    if (handle == nullptr || handle->block != this) {
        return MBDF_E_ARG;
    }
    const uint32 ready = checkStreamable(__LINE__);
    if (HLIB_FAILED(ready)) {
        return ready;
    }
    // Skips what was not read plus the padding, so that f stands at the next block even after a
    // partial read. For 2501 stored bytes with 1024 consumed, the skip is 2504 - 1024 = 1480.
    const uint64 total = uint64{handle->size} + BinaryAccessor::getPaddingSize(handle->size);
    if (handle->consumed < total) {
        (void)MBDFFileIO::skipForward(f, total - handle->consumed);
    }
    if (handle->inflating && inflateEnd(&handle->inflater) == Z_STREAM_ERROR) {
        return MBDF_E_FORMAT;
    }
    delete handle;
    return MBDF_OK;
}

}  // namespace FILECACHE
