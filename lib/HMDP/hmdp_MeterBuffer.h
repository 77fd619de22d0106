// The meter datagram's parts (packet header, block headers, identities) and the builder of one
// datagram.
#ifndef HMDP_METERBUFFER_H
#define HMDP_METERBUFFER_H

#include "hlib_defs.h"
#include "hmdp_Defs.h"

#include <vector>

namespace HMDP {

// Datagram: "HMDP", the sender identity (8 bytes), a code of up to 4 characters 0x00-padded, the
// sent time in milliseconds, then one or more blocks. Multi-byte numbers are big-endian.

// A block's format number, 0 to 7: it gives the size of one meter value.
using MeterFormat = unsigned;
inline constexpr MeterFormat kMaxMeterFormat = 7;

struct MeterDataFormatInfo {
    MeterFormat format;
    unsigned size;
};
inline constexpr MeterDataFormatInfo gMeterDataFormatInfo[kMaxMeterFormat + 1] = {{0, 1}, {1, 1}, {2, 1}, {3, 1},
                                                                                  {4, 2}, {5, 1}, {6, 2}, {7, 2}};

class SendProductId {
public:
    SendProductId();
    SendProductId(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4,
                  unsigned char b5, unsigned char b6, unsigned char b7);
    void clear();
    [[nodiscard]] const unsigned char* data() const { return m_id; }

private:
    unsigned char m_id[8];
};

// Three identity bytes; on the wire in reverse order (byte 2 first). Ordered as the 24-bit number
// whose low byte is byte 0.
class MeterId {
public:
    MeterId() : m_id{0, 0, 0} {}
    MeterId(unsigned char b0, unsigned char b1, unsigned char b2) : m_id{b0, b1, b2} {}
    [[nodiscard]] unsigned char byte(unsigned i) const { return m_id[i]; }
    [[nodiscard]] uint32 value() const { return uint32(m_id[0]) | uint32(m_id[1]) << 8 | uint32(m_id[2]) << 16; }
    bool operator<(const MeterId& other) const { return value() < other.value(); }
    bool operator==(const MeterId& other) const { return value() == other.value(); }

private:
    unsigned char m_id[3];
};

// A block's extended area: its length counts its own first 4 bytes (the length and the
// attribute); data holds the remaining length - 4 bytes.
struct ExtendedArea {
    unsigned short length;
    unsigned short attribute;
    const unsigned char* data;
};

class MeterPacketHeader {
public:
    MeterPacketHeader();
    // Magic, identity and code (at most 4 characters); 0x80000000 for a longer or no code.
    uint32 initialize(const SendProductId& sender, const char* code);
    // Takes the first 20 bytes of data.
    uint32 setBinary(const unsigned char* data, unsigned length, unsigned* used);
    void setSentTime(unsigned ms);
    // The magic, this identity, and exactly this code followed by 0x00 bytes.
    [[nodiscard]] bool isValid(const SendProductId& sender, const char* code) const;
    [[nodiscard]] const unsigned char* binary() const { return m_bytes; }

private:
    unsigned char m_bytes[kPacketHeaderSize];
};

// Format byte: bits 0-4 the format, 0x20 a flag the receiver may require, 0x40 an extended area
// follows, 0x80 another block follows. Then the identity, the offset of the first value and the
// number of values.
class MeterDataBlockHeader {
public:
    static constexpr unsigned char kFlag = 0x20;
    static constexpr unsigned char kExtended = 0x40;
    static constexpr unsigned char kMore = 0x80;
    static constexpr unsigned kInvalidFormat = 0xFFFFFFFFu;

    MeterDataBlockHeader();
    uint32 makeHeader(MeterFormat format, const MeterId& id, unsigned offset, unsigned count);
    uint32 setBinary(const unsigned char* data, unsigned length, unsigned* used);
    // The format number, or kInvalidFormat above 7.
    [[nodiscard]] unsigned getDataFormat() const;
    // The size of one value; 0 for a format above 7.
    [[nodiscard]] static unsigned getDataSize(unsigned format) {
        return format <= kMaxMeterFormat ? gMeterDataFormatInfo[format].size : 0;
    }
    [[nodiscard]] const unsigned char* binary() const { return m_header; }
    [[nodiscard]] MeterId getMeterId() const { return MeterId(m_header[3], m_header[2], m_header[1]); }
    [[nodiscard]] unsigned getOffset() const { return unsigned(m_header[4]) << 8 | m_header[5]; }
    [[nodiscard]] unsigned getCount() const { return unsigned(m_header[6]) << 8 | m_header[7]; }
    [[nodiscard]] bool hasNext() const { return (m_header[0] & kMore) != 0; }
    [[nodiscard]] bool hasExtendedArea() const { return (m_header[0] & kExtended) != 0; }
    void setFlags(unsigned char bits) { m_header[0] |= bits; }

protected:
    unsigned char m_header[kBlockHeaderSize];
};

// The block header with room for an extended area behind it.
class MeterDataBlockHeaderEx : public MeterDataBlockHeader {
public:
    static constexpr unsigned kAreaRoom = 4 + kMaxExtendedLength;

    MeterDataBlockHeaderEx();
    // Copies length - 4 data bytes only when that is at most 1023; the result is 0 either way.
    uint32 makeHeaderEx(MeterFormat format, const MeterId& id, unsigned offset, unsigned count,
                        const ExtendedArea& area);
    // The block header and its extended area, if any, from the start of data.
    uint32 setBinaryEx(const unsigned char* data, unsigned length, unsigned* used);
    // 8, or 8 + the area's length.
    [[nodiscard]] unsigned headerSize() const;
    // The extended area's bytes (length and attribute first).
    [[nodiscard]] const unsigned char* extendedArea() const { return m_area; }
    [[nodiscard]] unsigned extendedLength() const;

private:
    unsigned char m_area[kAreaRoom];
};

class IMeterBuffer {
public:
    virtual uint32 addBlock(MeterFormat format, const MeterId& id, const unsigned char* values, unsigned offset,
                            unsigned count, bool flag) = 0;
    virtual uint32 addBlockEx(MeterFormat format, const MeterId& id, const unsigned char* values, unsigned offset,
                              unsigned count, const ExtendedArea& area, bool flag) = 0;
    virtual ~IMeterBuffer() {}
};

// One datagram being built: the packet header, then blocks as long as they fit.
class MeterBuffer : public IMeterBuffer {
public:
    // A fixed type: a status from outside is checked, not assumed in range.
    enum BuffStatus : uint32 { BUFF_FREE = 0, BUFF_SENDING = 1 };

    MeterBuffer();
    ~MeterBuffer() override;
    MeterBuffer(const MeterBuffer&) = delete;
    MeterBuffer& operator=(const MeterBuffer&) = delete;

    uint32 initialize(const SendProductId& sender, const char* code, unsigned size);
    uint32 finalize();
    // Forgets the blocks (and the status when asked).
    uint32 clearAllBlocks(bool status);
    uint32 setCurrentTime(unsigned ms);
    // 0x80000000 when the block does not fit (the full flag is then set and nothing changes).
    uint32 addBlock(MeterFormat format, const MeterId& id, const unsigned char* values, unsigned offset,
                    unsigned count, bool flag) override;
    uint32 addBlockEx(MeterFormat format, const MeterId& id, const unsigned char* values, unsigned offset,
                      unsigned count, const ExtendedArea& area, bool flag) override;
    uint32 setStatus(BuffStatus status);

    [[nodiscard]] BuffStatus status() const { return m_status; }
    [[nodiscard]] bool isFull() const { return m_full; }
    [[nodiscard]] unsigned blockCount() const { return static_cast<unsigned>(m_blocks.size()); }
    [[nodiscard]] const unsigned char* data() const { return m_buffer; }
    [[nodiscard]] unsigned length() const { return m_writeOffset; }

private:
    uint32 append(const unsigned char* header, unsigned headerSize, const unsigned char* values, unsigned dataSize);

    BuffStatus m_status;
    bool m_full;
    unsigned char* m_buffer;
    unsigned m_size;
    unsigned m_blocksStart;
    unsigned m_writeOffset;
    std::vector<unsigned> m_blocks;
};

}  // namespace HMDP

#endif  // HMDP_METERBUFFER_H
