/*
 * Builds and reads the byte layout of meter datagrams. The header classes convert between fields
 * and wire bytes, and their setBinary calls check the length before copying and report the bytes
 * used. MeterBuffer puts one datagram together in a buffer of fixed size: initialize writes the
 * packet header, addBlock and addBlockEx form a block header and pass it to append, and append
 * alone stores blocks and links them. clearAllBlocks goes back to the end of the packet header, so
 * the same buffer can be filled again without initialize.
 */
#include "hmdp_MeterBuffer.h"

#include "hlib_cfg.h"

#include <cstring>
#include <new>

namespace HMDP {

namespace {

constexpr const char* kSourceFile = "lib/HMDP/hmdp_MeterBuffer";
constexpr unsigned char kMagic[4] = {'H', 'M', 'D', 'P'};

// Stops after 5 characters: a result of 5 means too long, however long the string is. Null gives 0
// just as an empty code does, so initialize tests for null itself.
size_t codeLength(const char* code) { return code == nullptr ? 0 : strnlen(code, kMaxCodeLength + 1); }

}  // namespace

SendProductId::SendProductId() { clear(); }

SendProductId::SendProductId(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3,
                             unsigned char b4, unsigned char b5, unsigned char b6, unsigned char b7)
    : m_id{b0, b1, b2, b3, b4, b5, b6, b7} {}

void SendProductId::clear() { std::memset(m_id, 0, sizeof(m_id)); }

MeterPacketHeader::MeterPacketHeader() { std::memset(m_bytes, 0, sizeof(m_bytes)); }

uint32 MeterPacketHeader::initialize(const SendProductId& sender, const char* code) {
    const size_t n = codeLength(code);
    if (code == nullptr || n > kMaxCodeLength) return HMDP_E_FAIL;
    // Clears the padding after a short code and the sent time: code "AB" gives bytes 12 to 15 as
    // 'A', 'B', 0, 0. It comes after the check, so a refused code leaves the old header in place.
    std::memset(m_bytes, 0, sizeof(m_bytes));
    std::memcpy(m_bytes, kMagic, 4);
    std::memcpy(m_bytes + 4, sender.data(), 8);
    std::memcpy(m_bytes + 12, code, n);
    return HMDP_OK;
}

uint32 MeterPacketHeader::setBinary(const unsigned char* data, unsigned length, unsigned* used) {
    // Set to 0 first, so a caller that advances by it stays where it is after a failure.
    if (used != nullptr) *used = 0;
    if (data == nullptr || length < kPacketHeaderSize) return HMDP_E_FAIL;
    std::memcpy(m_bytes, data, kPacketHeaderSize);
    if (used != nullptr) *used = kPacketHeaderSize;
    return HMDP_OK;
}

// Big-endian: 70000 ms is 0x00011170 and is stored as 00 01 11 70.
void MeterPacketHeader::setSentTime(unsigned ms) {
    m_bytes[16] = static_cast<unsigned char>(ms >> 24);
    m_bytes[17] = static_cast<unsigned char>(ms >> 16);
    m_bytes[18] = static_cast<unsigned char>(ms >> 8);
    m_bytes[19] = static_cast<unsigned char>(ms);
}

bool MeterPacketHeader::isValid(const SendProductId& sender, const char* code) const {
    if (code == nullptr) return false;
    if (std::memcmp(m_bytes, kMagic, 4) != 0 || std::memcmp(m_bytes + 4, sender.data(), 8) != 0) return false;
    // The code's characters (at most 4), then 0x00 in every byte after its end.
    bool ended = false;
    for (size_t i = 0; i < kMaxCodeLength; ++i) {
        // Once the terminator has been met, code[i] is no longer read, so a short string is not
        // read past its end. For "AB" the expected bytes are 'A', 'B', 0, 0.
        const unsigned char expected = ended ? 0 : static_cast<unsigned char>(code[i]);
        ended = expected == 0;
        if (m_bytes[12 + i] != expected) return false;
    }
    return true;
}

MeterDataBlockHeader::MeterDataBlockHeader() { std::memset(m_header, 0, sizeof(m_header)); }

// Offset and count must be at most 65535, since only their low 16 bits are stored.
uint32 MeterDataBlockHeader::makeHeader(MeterFormat format, const MeterId& id, unsigned offset, unsigned count) {
    if (format > kMaxMeterFormat) return HMDP_E_FAIL;
    // Overwrites the whole byte, so the flag, extended and more bits must be set after this call.
    m_header[0] = static_cast<unsigned char>(format);
    m_header[1] = id.byte(2);
    m_header[2] = id.byte(1);
    m_header[3] = id.byte(0);
    m_header[4] = static_cast<unsigned char>(offset >> 8);
    m_header[5] = static_cast<unsigned char>(offset);
    m_header[6] = static_cast<unsigned char>(count >> 8);
    m_header[7] = static_cast<unsigned char>(count);
    return HMDP_OK;
}

uint32 MeterDataBlockHeader::setBinary(const unsigned char* data, unsigned length, unsigned* used) {
    if (used != nullptr) *used = 0;
    if (data == nullptr || length < kBlockHeaderSize) return HMDP_E_FAIL;
    std::memcpy(m_header, data, kBlockHeaderSize);
    if (used != nullptr) *used = kBlockHeaderSize;
    return HMDP_OK;
}

unsigned MeterDataBlockHeader::getDataFormat() const {
    // The mask drops the three flag bits: 0xA4 is format 4, while 0x08 gives kInvalidFormat.
    const unsigned format = m_header[0] & 0x1Fu;
    return format <= kMaxMeterFormat ? format : kInvalidFormat;
}

MeterDataBlockHeaderEx::MeterDataBlockHeaderEx() { std::memset(m_area, 0, sizeof(m_area)); }

uint32 MeterDataBlockHeaderEx::makeHeaderEx(MeterFormat format, const MeterId& id, unsigned offset, unsigned count,
                                            const ExtendedArea& area) {
    const uint32 r = makeHeader(format, id, offset, count);
    if (HLIB_FAILED(r)) return r;
    // Set after makeHeader, which has just rewritten byte 0.
    m_header[0] |= kExtended;
    m_area[0] = static_cast<unsigned char>(area.length >> 8);
    m_area[1] = static_cast<unsigned char>(area.length);
    m_area[2] = static_cast<unsigned char>(area.attribute >> 8);
    m_area[3] = static_cast<unsigned char>(area.attribute);
    // A length of 4 means an area without data. At most 1023 data bytes follow the 4 written
    // above, which stays within the 1028 bytes of m_area.
    if (area.length >= 4 && area.length - 4u <= 1023u && area.data != nullptr) {
        std::memcpy(m_area + 4, area.data, area.length - 4u);
    }
    return HMDP_OK;
}

uint32 MeterDataBlockHeaderEx::setBinaryEx(const unsigned char* data, unsigned length, unsigned* used) {
    if (used != nullptr) *used = 0;
    if (data == nullptr || length < kBlockHeaderSize) return HMDP_E_FAIL;
    unsigned size = kBlockHeaderSize;
    if ((data[0] & kExtended) != 0) {
        // The area's length field itself must lie within the datagram.
        if (length < kBlockHeaderSize + 2) return HMDP_E_FAIL;
        // The top bit of the length is ignored: bytes 0x80 0x0C give an area of 12 and a header of
        // 20 bytes.
        const unsigned area = (unsigned(data[8] & 0x7Fu) << 8) | data[9];
        // The size limit keeps the copy below inside m_area. At least one byte must remain behind
        // the area, so a block that ends exactly with it is refused.
        if (area > kMaxExtendedLength || kBlockHeaderSize + area >= length) return HMDP_E_FAIL;
        size += area;
    }
    // Nothing is copied before all checks have passed, so a refused header leaves the previous one
    // intact.
    std::memcpy(m_header, data, kBlockHeaderSize);
    // Only this block's area is overwritten. A reused object can hold bytes of an earlier, longer
    // area behind it, so readers must go by extendedLength.
    if (size > kBlockHeaderSize) std::memcpy(m_area, data + kBlockHeaderSize, size - kBlockHeaderSize);
    if (used != nullptr) *used = size;
    return HMDP_OK;
}

unsigned MeterDataBlockHeaderEx::extendedLength() const {
    // Gives 0 without the extended bit, even if m_area still holds the area of an earlier block.
    return hasExtendedArea() ? ((unsigned(m_area[0] & 0x7Fu) << 8) | m_area[1]) : 0;
}

unsigned MeterDataBlockHeaderEx::headerSize() const { return kBlockHeaderSize + extendedLength(); }

MeterBuffer::MeterBuffer()
    : m_status(BUFF_FREE), m_full(false), m_buffer(nullptr), m_size(0), m_blocksStart(0), m_writeOffset(0) {
    m_blocks.reserve(120);
}

MeterBuffer::~MeterBuffer() { (void)finalize(); }

// The old buffer is released first, so after any failure m_buffer is null and addBlock refuses
// until a later initialize succeeds.
uint32 MeterBuffer::initialize(const SendProductId& sender, const char* code, unsigned size) {
    (void)finalize();
    MeterPacketHeader header;
    if (HLIB_FAILED(header.initialize(sender, code))) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return HMDP_E_FAIL;
    }
    // More than 28 bytes are needed, which leaves room for at least one byte of values behind both
    // headers.
    if (size <= kPacketHeaderSize + kBlockHeaderSize) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return HMDP_E_FAIL;
    }
    m_buffer = new (std::nothrow) unsigned char[size];
    if (m_buffer == nullptr) return HMDP_E_FAIL;
    m_size = size;
    std::memcpy(m_buffer, header.binary(), kPacketHeaderSize);
    m_blocksStart = m_writeOffset = kPacketHeaderSize;
    return HMDP_OK;
}

uint32 MeterBuffer::finalize() {
    m_status = BUFF_FREE;
    m_full = false;
    delete[] m_buffer;
    m_buffer = nullptr;
    m_size = 0;
    m_blocksStart = m_writeOffset = 0;
    m_blocks.clear();
    return HMDP_OK;
}

uint32 MeterBuffer::clearAllBlocks(bool status) {
    // Without the argument a BUFF_SENDING status survives the clearing.
    if (status) m_status = BUFF_FREE;
    m_full = false;
    m_writeOffset = m_blocksStart;
    m_blocks.clear();
    return HMDP_OK;
}

uint32 MeterBuffer::setCurrentTime(unsigned ms) {
    if (m_buffer == nullptr || m_size < kPacketHeaderSize) return HMDP_E_FAIL;
    MeterPacketHeader header;
    (void)header.setBinary(m_buffer, m_size, nullptr);
    // Works on a copy of the header and writes all 20 bytes back; only the time bytes differ, and
    // the blocks stay as they are.
    header.setSentTime(ms);
    std::memcpy(m_buffer, header.binary(), kPacketHeaderSize);
    return HMDP_OK;
}

uint32 MeterBuffer::setStatus(BuffStatus status) {
    if (static_cast<unsigned>(status) > BUFF_SENDING) return HMDP_E_FAIL;
    m_status = status;
    return HMDP_OK;
}

uint32 MeterBuffer::append(const unsigned char* header, unsigned headerSize, const unsigned char* values,
                           unsigned dataSize) {
    // Summed in 64 bits so that large sizes cannot wrap and pass the test. A block that fills the
    // buffer to its last byte still fits.
    if (uint64(m_writeOffset) + headerSize + dataSize > m_size) {
        m_full = true;
        return HMDP_E_FAIL;
    }
    // A smaller block may fit after a larger one was refused, so the flag reflects the latest
    // attempt to append.
    m_full = false;
    std::memcpy(m_buffer + m_writeOffset, header, headerSize);
    std::memcpy(m_buffer + m_writeOffset + headerSize, values, dataSize);
    // The previous block gets its more bit only now that a follower is stored, so the last block
    // never carries it. With a first block of 8 + 16 bytes at offset 20, the second starts at 44
    // and sets 0x80 in byte 20.
    if (!m_blocks.empty()) m_buffer[m_blocks.back()] |= MeterDataBlockHeader::kMore;
    m_blocks.push_back(m_writeOffset);
    m_writeOffset += headerSize + dataSize;
    return HMDP_OK;
}

uint32 MeterBuffer::addBlock(MeterFormat format, const MeterId& id, const unsigned char* values, unsigned offset,
                             unsigned count, bool flag) {
    // These refusals leave the full flag unchanged; it reports lack of room, not bad arguments.
    // The format test also means that makeHeader below cannot fail.
    if (m_buffer == nullptr || values == nullptr || count == 0 || format > kMaxMeterFormat) return HMDP_E_FAIL;
    MeterDataBlockHeader header;
    (void)header.makeHeader(format, id, offset, count);
    if (flag) header.setFlags(MeterDataBlockHeader::kFlag);
    const uint64 data = uint64(MeterDataBlockHeader::getDataSize(format)) * count;
    // Tested while still 64 bits wide, before the cast to unsigned could cut the number.
    if (data > m_size) {
        m_full = true;
        return HMDP_E_FAIL;
    }
    return append(header.binary(), kBlockHeaderSize, values, static_cast<unsigned>(data));
}

uint32 MeterBuffer::addBlockEx(MeterFormat format, const MeterId& id, const unsigned char* values, unsigned offset,
                               unsigned count, const ExtendedArea& area, bool flag) {
    if (m_buffer == nullptr || values == nullptr || count == 0 || format > kMaxMeterFormat) return HMDP_E_FAIL;
    // The area is written from the header's own room: a length that cannot be formed there
    // (shorter than its own 4 bytes, or longer than the room) has no bytes to send.
    if (area.length < 4 || area.length > MeterDataBlockHeaderEx::kAreaRoom) return HMDP_E_FAIL;
    MeterDataBlockHeaderEx header;
    (void)header.makeHeaderEx(format, id, offset, count, area);
    if (flag) header.setFlags(MeterDataBlockHeader::kFlag);
    const uint64 data = uint64(MeterDataBlockHeader::getDataSize(format)) * count;
    if (data > m_size) {
        m_full = true;
        return HMDP_E_FAIL;
    }
    // append takes one contiguous header, so the 8 header bytes and the area, which the header
    // object keeps in separate arrays, are joined here first.
    unsigned char block[kBlockHeaderSize + MeterDataBlockHeaderEx::kAreaRoom];
    std::memcpy(block, header.binary(), kBlockHeaderSize);
    std::memcpy(block + kBlockHeaderSize, header.extendedArea(), area.length);
    return append(block, kBlockHeaderSize + area.length, values, static_cast<unsigned>(data));
}

}  // namespace HMDP
