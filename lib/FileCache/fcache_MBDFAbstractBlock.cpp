/*
 * Implements one block of a container: a fixed header with the tag area and two sizes, then an
 * option part and a data part, both padded to an aligned length. The header's sizes and the two
 * owned buffers have to agree; a non-zero data size without a data buffer means the data is not in
 * memory. Content arrives from a file, a memory image, another block or the setters, and is
 * written back in the order header, option, data. A zero first header byte marks the block as not
 * valid, so the tag must be in place before an option or data can be set.
 */
#include "fcache_MBDFAbstractBlock.h"

#include "fcache_BinaryAccessor.h"
#include "hlib_cfg.h"

#include <cstring>

namespace FILECACHE {

namespace {

const char kSrc[] = "lib/FileCache/fcache_MBDFAbstractBlock";
// The two size fields are 4 bytes wide and adjacent: option size in bytes 24 to 27, data size in
// bytes 28 to 31. Both hold the length without padding.
constexpr unsigned kOptionSizeOffset = 24;
constexpr unsigned kDataSizeOffset = 28;
constexpr uint32 kFswDiskQuota = 0x14;

// Reads a fixed-width text field. A text that fills all n bytes has no terminating zero, so the
// scan is bounded by n as well.
std::string fieldText(const unsigned char* p, unsigned n) {
    unsigned len = 0;
    while (len < n && p[len] != 0) {
        ++len;
    }
    return std::string(reinterpret_cast<const char*>(p), len);
}

bool isStopped(bool volatile* stop) {
    return stop != nullptr && *stop;
}

}  // namespace

// The top bit is masked off before the comparison, so 0x14 and 0x80000014 both give 9; other codes
// give 4.
unsigned fromFswError(unsigned code) {
    return (code & 0x7FFFFFFFu) == kFswDiskQuota ? 9u : 4u;
}

// ---- FixedHeader

void MBDFAbstractBlock::FixedHeader::clear() {
    std::memset(bytes, 0, sizeof bytes);
}

unsigned MBDFAbstractBlock::FixedHeader::optionSize() const {
    return BinaryAccessor::getUInt(bytes + kOptionSizeOffset, 4, true);
}

unsigned MBDFAbstractBlock::FixedHeader::dataSize() const {
    return BinaryAccessor::getUInt(bytes + kDataSizeOffset, 4, true);
}

void MBDFAbstractBlock::FixedHeader::setOptionSize(unsigned n) {
    (void)BinaryAccessor::setUInt(bytes + kOptionSizeOffset, 4, n, true);
}

void MBDFAbstractBlock::FixedHeader::setDataSize(unsigned n) {
    (void)BinaryAccessor::setUInt(bytes + kDataSizeOffset, 4, n, true);
}

// ---- file helpers

namespace MBDFFileIO {

// Returns false only when the file size cannot be obtained. A position at or past the end is a
// success with left set to 0.
bool bytesLeft(const FileAccessor& f, uint64& left) {
    left = 0;
    const unsigned pos = f.tell();
    // Asked of the file rather than found by a seek to its end, which would drop the stream's
    // read buffer, to be read again for the next block.
    uint64 end = 0;
    if (HLIB_FAILED(f.openSize(end))) {
        return false;
    }
    // Positions are told in 32 bits: an end beyond them counts as 0, as a told position would.
    if (end > 0xFFFFFFFFu) {
        end = 0;
    }
    // Comparing first keeps the unsigned subtraction from wrapping to a huge value when the
    // position lies past the end.
    left = end >= pos ? end - pos : 0;
    return true;
}

// The seek offset is a signed int, so a long distance is covered in steps of at most 0x7FFFFFFF.
// For n = 5000000000 the steps are 2147483647, 2147483647 and 705032706. A failure midway leaves
// the file wherever the last good step put it.
uint32 skipForward(const FileAccessor& f, uint64 n) {
    while (n > 0) {
        const uint64 step = n > 0x7FFFFFFFu ? 0x7FFFFFFFu : n;
        const uint32 rc = f.seek(FileAccessor::SEEK_FROM_CURRENT, static_cast<int>(step));
        if (HLIB_FAILED(rc)) {
            return rc;
        }
        n -= step;
    }
    return HLIB_OK;
}

// The first seek is absolute and any rest is relative, since one signed offset cannot reach beyond
// 0x7FFFFFFF. Position 3000000000 becomes a seek to 2147483647 followed by a skip of 852516353.
uint32 seekTo(const FileAccessor& f, uint64 pos) {
    const uint64 first = pos > 0x7FFFFFFFu ? 0x7FFFFFFFu : pos;
    const uint32 rc = f.seek(FileAccessor::SEEK_FROM_START, static_cast<int>(first));
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    return skipForward(f, pos - first);
}

// The sum starts from a 64-bit value, so two sizes close to the 32-bit limit add up without
// wrapping.
uint64 blockLength(unsigned optionSize, unsigned dataSize) {
    return uint64{MBDFAbstractBlock::HEADER_SIZE} + optionSize + BinaryAccessor::getPaddingSize(optionSize) +
           dataSize + BinaryAccessor::getPaddingSize(dataSize);
}

}  // namespace MBDFFileIO

// ---- construction and copies

MBDFAbstractBlock::MBDFAbstractBlock(const MBDFAbstractBlock& src) {
    (void)copyFrom(src);
}

// An assignment cannot report that memory ran out: the target is then simply left empty.
// MBDF::addBlock detects this by checking whether an option or data pointer is set in the source
// but null in the copy.
MBDFAbstractBlock& MBDFAbstractBlock::operator=(const MBDFAbstractBlock& src) {
    if (this != &src) {
        (void)copyFrom(src);
    }
    return *this;
}

MBDFAbstractBlock::MBDFAbstractBlock(MBDFAbstractBlock&& src) noexcept
    : m_header(src.m_header), m_option(src.m_option), m_data(src.m_data) {
    // Clearing the source's header along with its pointers keeps its sizes in step with its
    // buffers and makes it not valid; the null pointers keep its destructor from freeing what now
    // belongs to this block.
    src.m_header.clear();
    src.m_option = nullptr;
    src.m_data = nullptr;
}

MBDFAbstractBlock& MBDFAbstractBlock::operator=(MBDFAbstractBlock&& src) noexcept {
    if (this != &src) {
        delete[] m_option;
        delete[] m_data;
        m_header = src.m_header;
        m_option = src.m_option;
        m_data = src.m_data;
        src.m_header.clear();
        src.m_option = nullptr;
        src.m_data = nullptr;
    }
    return *this;
}

MBDFAbstractBlock::~MBDFAbstractBlock() {
    delete[] m_option;
    delete[] m_data;
}

// The old content goes first, so a failed copy leaves the block empty rather than unchanged.
// Callers must rule out copying a block onto itself, because the clear would wipe the source. A
// source whose data is not in memory yields a copy in the same state, with the data size kept.
bool MBDFAbstractBlock::copyFrom(const MBDFAbstractBlock& src) {
    MBDFAbstractBlock::clear();
    unsigned char* opt = nullptr;
    unsigned char* dat = nullptr;
    if (src.m_option != nullptr) {
        opt = makeAlignedBufferAndDeepCopy(src.m_option, src.m_header.optionSize());
        if (opt == nullptr) {
            return false;
        }
    }
    if (src.m_data != nullptr) {
        dat = makeAlignedBufferAndDeepCopy(src.m_data, src.m_header.dataSize());
        if (dat == nullptr) {
            delete[] opt;
            return false;
        }
    }
    // Members are set only after both allocations have succeeded, so a header never announces
    // sizes for buffers that were not made.
    m_header = src.m_header;
    m_option = opt;
    m_data = dat;
    return true;
}

uint32 MBDFAbstractBlock::importData(const MBDFAbstractBlock& src, bool /*deep*/) {
    if (this != &src) {
        (void)copyFrom(src);
    }
    return MBDF_OK;
}

// Parses one block from the start of buf, which may be longer than the block. On success used is
// the block's length with padding, so a caller can step to the next block by it; on failure used
// is 0 and the block is empty.
uint32 MBDFAbstractBlock::importData(const void* buf, unsigned len, unsigned& used) {
    clear();
    used = 0;
    if (buf == nullptr || len == 0) {
        return MBDF_E_ARG;
    }
    if (len < HEADER_SIZE) {
        return MBDF_E_FORMAT;
    }
    const unsigned char* p = static_cast<const unsigned char*>(buf);
    std::memcpy(m_header.bytes, p, HEADER_SIZE);
    uint64 pos = HEADER_SIZE;
    const unsigned no = m_header.optionSize();
    const unsigned nd = m_header.dataSize();
    const uint64 paddedOption = uint64{no} + BinaryAccessor::getPaddingSize(no);
    const uint64 paddedData = uint64{nd} + BinaryAccessor::getPaddingSize(nd);
    if (no > 0) {
        // pos never exceeds len here, so the subtraction cannot wrap, and comparing with the
        // remainder needs no sum of untested sizes. The padding must be present in the buffer too.
        if (paddedOption > len - pos) {
            clear();
            return MBDF_E_FORMAT;
        }
        m_option = makeAlignedBufferAndDeepCopy(p + pos, no);
        if (m_option == nullptr) {
            clear();
            return MBDF_E_NOMEM;
        }
        pos += paddedOption;
    }
    if (nd > 0) {
        if (paddedData > len - pos) {
            clear();
            return MBDF_E_FORMAT;
        }
        m_data = makeAlignedBufferAndDeepCopy(p + pos, nd);
        if (m_data == nullptr) {
            clear();
            return MBDF_E_NOMEM;
        }
        pos += paddedData;
    }
    // The cast loses nothing, as pos has been kept within len, itself an unsigned.
    used = static_cast<unsigned>(pos);
    return MBDF_OK;
}

// Null or a zero length removes the option. The old option is freed before the new one is copied,
// so p must not point into it, and running out of memory leaves the block without an option.
uint32 MBDFAbstractBlock::setOption(const void* p, unsigned n) {
    if (m_header.bytes[0] == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_NOTREADY;
    }
    delete[] m_option;
    m_option = nullptr;
    m_header.setOptionSize(0);
    if (p == nullptr || n == 0) {
        return MBDF_OK;
    }
    unsigned char* buf = makeAlignedBufferAndDeepCopy(p, n);
    if (buf == nullptr) {
        return MBDF_E_NOMEM;
    }
    adoptOption(buf, n);
    return MBDF_OK;
}

// Follows the same rules as setOption: the tag must be set first, p must not point into the
// current data, and null or a zero length removes the data.
uint32 MBDFAbstractBlock::setData(const void* p, unsigned n) {
    if (m_header.bytes[0] == 0) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_NOTREADY;
    }
    freeData();
    m_header.setDataSize(0);
    if (p == nullptr || n == 0) {
        return MBDF_OK;
    }
    unsigned char* buf = makeAlignedBufferAndDeepCopy(p, n);
    if (buf == nullptr) {
        return MBDF_E_NOMEM;
    }
    adoptData(buf, n);
    return MBDF_OK;
}

uint32 MBDFAbstractBlock::clear() {
    m_header.clear();
    delete[] m_option;
    m_option = nullptr;
    freeData();
    return MBDF_OK;
}

bool MBDFAbstractBlock::isValid() const {
    return m_header.bytes[0] != 0;
}

// The header keeps its data size, which is how isDataCached and writeToFile can tell that data
// exists but is not in memory.
uint32 MBDFAbstractBlock::uncache() {
    freeData();
    return MBDF_OK;
}

// Takes ownership of buf, which must come from new[] and hold n bytes plus their padding, because
// writing reads the aligned length from it. A null buf sets the size to 0 whatever n says.
void MBDFAbstractBlock::adoptOption(unsigned char* buf, unsigned n) {
    delete[] m_option;
    m_option = buf;
    m_header.setOptionSize(buf != nullptr ? n : 0);
}

void MBDFAbstractBlock::adoptData(unsigned char* buf, unsigned n) {
    freeData();
    m_data = buf;
    m_header.setDataSize(buf != nullptr ? n : 0);
}

// Leaves the size in the header alone; callers that really drop the data must reset it themselves,
// as setData does.
void MBDFAbstractBlock::freeData() {
    delete[] m_data;
    m_data = nullptr;
}

// ---- tags and sizes

std::string MBDFAbstractBlock::blockTag() const {
    unsigned l = blockTagLength();
    if (l > TAG_AREA_SIZE) {
        l = TAG_AREA_SIZE;
    }
    return fieldText(m_header.bytes, l);
}

std::string MBDFAbstractBlock::blockSubTag() const {
    const unsigned l = blockTagLength();
    // A tag that takes up the whole area leaves no room for a subtag. Returning here also keeps
    // TAG_AREA_SIZE - l from wrapping.
    if (l >= TAG_AREA_SIZE) {
        return std::string();
    }
    return fieldText(m_header.bytes + l, TAG_AREA_SIZE - l);
}

uint32 MBDFAbstractBlock::setBlockTag(const char* tag) {
    const unsigned l = blockTagLength();
    if (l == 0 || l > TAG_AREA_SIZE || HLIB_FAILED(BinaryAccessor::setString(m_header.bytes, l, tag))) {
        return MBDF_E_ARG;
    }
    return MBDF_OK;
}

uint32 MBDFAbstractBlock::setBlockSubTag(const char* subTag) {
    const unsigned l = blockTagLength();
    // The length test must stay first: it short-circuits before the field's address and remaining
    // width are computed from l.
    if (l >= TAG_AREA_SIZE ||
        HLIB_FAILED(BinaryAccessor::setString(m_header.bytes + l, TAG_AREA_SIZE - l, subTag))) {
        return MBDF_E_ARG;
    }
    return MBDF_OK;
}

unsigned MBDFAbstractBlock::optionSize(bool aligned) const {
    const unsigned n = m_header.optionSize();
    return aligned ? BinaryAccessor::getAlignedSize(n) : n;
}

unsigned MBDFAbstractBlock::dataSize(bool aligned) const {
    const unsigned n = m_header.dataSize();
    return aligned ? BinaryAccessor::getAlignedSize(n) : n;
}

uint64 MBDFAbstractBlock::size() const {
    return MBDFFileIO::blockLength(writtenOptionSize(false), writtenDataSize(false));
}

// A valid block with a data size of 0 counts as cached, since there is nothing to load.
bool MBDFAbstractBlock::isDataCached() const {
    return isValid() && (m_header.dataSize() == 0 || m_data != nullptr);
}

// ---- buffers

unsigned char* MBDFAbstractBlock::makeAlignedBuffer(unsigned n) {
    // Even for n = 0 the allocation yields a non-null pointer, so a null result means only that
    // memory ran out.
    const uint64 aligned = uint64{n} + BinaryAccessor::getPaddingSize(n);
    unsigned char* p = new (std::nothrow) unsigned char[aligned];
    if (p == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return nullptr;
    }
    std::memset(p, 0, aligned);
    return p;
}

// Zeroes just the padding. The first n bytes are uninitialised until the caller fills them, which
// saves clearing memory that is about to be overwritten.
unsigned char* MBDFAbstractBlock::makeAlignedBufferForOverwrite(unsigned n) {
    const unsigned pad = BinaryAccessor::getPaddingSize(n);
    unsigned char* p = new (std::nothrow) unsigned char[uint64{n} + pad];
    if (p == nullptr) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return nullptr;
    }
    std::memset(p + n, 0, pad);
    return p;
}

unsigned char* MBDFAbstractBlock::makeAlignedBufferAndDeepCopy(const void* p, unsigned n) {
    // A null source is not an error: the result is a zero-filled buffer of the requested size.
    if (p == nullptr || n == 0) {
        return makeAlignedBuffer(n);
    }
    unsigned char* buf = makeAlignedBufferForOverwrite(n);
    if (buf != nullptr) {
        std::memcpy(buf, p, n);
    }
    return buf;
}

// buf must have room for n bytes plus padding. The padding is zeroed in memory and skipped in the
// file, so its stored bytes are never looked at and the file ends up at the next part.
uint32 MBDFAbstractBlock::readFileToAlignedBuffer(const FileAccessor& f, void* buf, unsigned n) {
    if (buf == nullptr) {
        return MBDF_E_FORMAT;
    }
    unsigned got = 0;
    const uint32 rc = f.read(buf, n, &got);
    if (HLIB_FAILED(rc)) {
        return MBDF_E_ACCESS;
    }
    // A short read means the file ends inside the block, reported as a format error to set it
    // apart from a failing read.
    if (got < n) {
        return MBDF_E_FORMAT;
    }
    const unsigned pad = BinaryAccessor::getPaddingSize(n);
    if (pad > 0) {
        std::memset(static_cast<unsigned char*>(buf) + n, 0, pad);
        if (HLIB_FAILED(f.seek(FileAccessor::SEEK_FROM_CURRENT, static_cast<int>(pad)))) {
            return MBDF_E_ACCESS;
        }
    }
    return MBDF_OK;
}

// ---- reading and writing one block

uint32 MBDFAbstractBlock::readFromFile(const FileAccessor& f, bool loadData, bool volatile* stop) {
    // The stop flag is polled before the header, the option and the data, never during a single
    // read. A failure after the header has arrived leaves the partly read content in the block.
    if (!f.isOpened()) {
        return MBDF_E_ACCESS;
    }
    clear();
    if (isStopped(stop)) {
        return MBDF_E_STOPPED;
    }
    unsigned got = 0;
    if (HLIB_FAILED(f.read(m_header.bytes, HEADER_SIZE, &got))) {
        return MBDF_E_ACCESS;
    }
    if (got < HEADER_SIZE) {
        return MBDF_E_FORMAT;
    }
    const unsigned no = m_header.optionSize();
    const unsigned nd = m_header.dataSize();
    // Only bytes that will be held in memory count towards the limit, so data that is skipped may
    // be larger. The sum is 64-bit: an option size of 0xFFFFFFFF plus a data size of 2 would wrap
    // to 1 in 32 bits and pass.
    const uint64 inMemory = uint64{no} + (loadData ? nd : 0u);
    if (inMemory > MAX_READ_SIZE) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_FORMAT;
    }
    // Bytes that are read come up short past the end of the file; bytes that are skipped are
    // checked against what the file holds, so a damaged size never moves the reader off the file.
    if (!loadData && nd > 0) {
        uint64 left = 0;
        if (!MBDFFileIO::bytesLeft(f, left)) {
            return MBDF_E_ACCESS;
        }
        // The header has already been read, so its length is taken off; the option still lies
        // ahead and stays in the sum.
        if (MBDFFileIO::blockLength(no, nd) - HEADER_SIZE > left) {
            return MBDF_E_FORMAT;
        }
    }
    if (no > 0) {
        m_option = makeAlignedBuffer(no);
        if (m_option == nullptr) {
            return MBDF_E_NOMEM;
        }
        if (isStopped(stop)) {
            return MBDF_E_STOPPED;
        }
        const uint32 rc = readFileToAlignedBuffer(f, m_option, no);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
    }
    if (nd > 0) {
        if (isStopped(stop)) {
            return MBDF_E_STOPPED;
        }
        if (loadData) {
            m_data = makeAlignedBuffer(nd);
            if (m_data == nullptr) {
                return MBDF_E_NOMEM;
            }
            const uint32 rc = readFileToAlignedBuffer(f, m_data, nd);
            if (HLIB_FAILED(rc)) {
                return rc;
            }
        } else if (HLIB_FAILED(MBDFFileIO::skipForward(f, uint64{nd} + BinaryAccessor::getPaddingSize(nd)))) {
            return MBDF_E_ACCESS;
        }
    }
    // Validity is judged last, so a header that begins with a zero byte gives a format error even
    // though its parts were read.
    return isValid() ? MBDF_OK : MBDF_E_FORMAT;
}

// An empty part succeeds without touching p or the file. A write that reports success but stores
// fewer bytes is treated as an access error.
uint32 writeAllTo(const FileAccessor& f, const void* p, unsigned n) {
    if (n == 0) {
        return MBDF_OK;
    }
    unsigned written = 0;
    const uint32 rc = f.write(p, n, &written);
    if (HLIB_FAILED(rc)) {
        return fswFailure(rc);
    }
    return written < n ? MBDF_E_ACCESS : MBDF_OK;
}

uint32 MBDFAbstractBlock::writeHeaderAndOption(const FileAccessor& f) const {
    uint32 rc = writeAllTo(f, m_header.bytes, HEADER_SIZE);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    const unsigned no = m_header.optionSize();
    if (no > 0) {
        if (m_option == nullptr) {
            return MBDF_E_FAIL;
        }
        // The aligned length is written, so the zeroed tail of the buffer becomes the padding in
        // the file that readers skip.
        rc = writeAllTo(f, m_option, BinaryAccessor::getAlignedSize(no));
    }
    return rc;
}

uint32 MBDFAbstractBlock::writeToFile(const FileAccessor& f) {
    // These checks, and the one for data not in memory, come before the first write, so a block
    // refused by them adds nothing to the file.
    if (!isValid()) {
        hlib_cfg_dbgbrk(kSrc, __LINE__);
        return MBDF_E_NOTREADY;
    }
    if (!f.isOpened()) {
        return MBDF_E_ACCESS;
    }
    const unsigned nd = m_header.dataSize();
    // Data left in the file it was read from cannot be written from here.
    if (nd > 0 && m_data == nullptr) {
        return MBDF_E_NOTCACHED;
    }
    uint32 rc = writeHeaderAndOption(f);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    if (nd > 0) {
        rc = writeAllTo(f, m_data, BinaryAccessor::getAlignedSize(nd));
    }
    return rc;
}

}  // namespace FILECACHE
