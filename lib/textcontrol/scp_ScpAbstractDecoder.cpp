/*
 * Turns UTF-8 that arrives in blocks into code points and passes each to decode1Char, whose result
 * decides whether decoding goes on. A sequence cut off at the end of a block waits in m_carry and
 * is joined with the next block. completeToken closes the current token in m_dataTable, where
 * consecutive offsets mark the tokens' bounds. clearAll empties the tables and the token state.
 */
#include "scp_ScpAbstractDecoder.h"

#include <string.h>

namespace SCP {

namespace {

// Bytes a lead byte announces, the 5- and 6-byte forms included; 0 for a byte no sequence starts with.
unsigned int sequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF7) return 4;
    if (b >= 0xF8 && b <= 0xFB) return 5;
    if (b >= 0xFC && b <= 0xFD) return 6;
    // Left over are the following bytes 0x80 to 0xBF, 0xC0 and 0xC1, which could only start
    // overlong forms, and 0xFE and 0xFF.
    return 0;
}

// p holds the whole sequence of len bytes. A following byte is refused only when it is 0; so are
// values beyond Unicode.
bool decodeSequence(const unsigned char* p, unsigned int len, uint32& codePoint) {
    static const unsigned char kLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    // The mask strips the length bits of the lead byte. E2 82 AC gives 2, then 130, then 8364,
    // which is 0x20AC.
    uint32 v = p[0] & kLeadMask[len];
    for (unsigned int i = 1; i < len; ++i) {
        if (p[i] == 0) return false;
        v = (v << 6) | (p[i] & 0x3Fu);
    }
    if (v >= 0x110000u) return false;
    codePoint = v;
    return true;
}

}  // namespace

ScpAbstractDecoder::ScpAbstractDecoder()
    : m_keyTable(),
      m_dataTable(getScpHeapId(), "UnicodeJointString", kMaxCodePoints, kMaxPieces),
      m_carry(),
      m_carryCount(0),
      m_tokenHasChars(false) {}

ScpAbstractDecoder::~ScpAbstractDecoder() {}

uint32 ScpAbstractDecoder::clearAll() {
    (void)clear();
    (void)m_keyTable.clear();
    (void)m_dataTable.clear();
    m_dataTable.setPieceCount(0);
    m_dataTable.setCurrentPiece(0);
    m_tokenHasChars = false;
    return HLIB_OK;
}

uint32 ScpAbstractDecoder::completeToken() {
    m_tokenHasChars = false;
    uint32* top = m_dataTable.getTopOffset();
    const uint32 count = m_dataTable.getPieceCount();
    // The entry after the new token is written below, so count + 1 must also lie inside the offset
    // table.
    if (top == nullptr || count >= kMaxTokens || count + 1 >= m_dataTable.getTableLength()) {
        return ScpUnicodeStringTable::kNone;
    }
    // Dropped like any character when the table is full; the token still counts.
    (void)m_dataTable.push_back(HLIB::HUnicode(0u));
    m_dataTable.setPieceCount(count + 1);
    // The end of this token is also the start of the next, and the closing null is included in it.
    top[count + 1] = m_dataTable.size();
    return count;
}

uint32 ScpAbstractDecoder::decodeAsciiRun(const unsigned char* bytes, unsigned int length, unsigned int& used) {
    for (used = 0; used < length;) {
        // used moves on before the result is checked, so it includes the character that ended the
        // run.
        const uint32 r = decode1Char(bytes[used++]);
        if (r != kGoOn) return r;
    }
    return kGoOn;
}

uint32 ScpAbstractDecoder::decode(const unsigned char* bytes, unsigned int length, unsigned int& consumed) {
    consumed = 0;
    if (bytes == nullptr && length != 0) return HLIB_E_ARG;
    unsigned int pos = 0;
    if (m_carryCount > 0) {
        const unsigned int len = sequenceLength(m_carry[0]);
        const unsigned int need = len > m_carryCount ? len - m_carryCount : 0;
        // Still incomplete: with E2 carried and 82 arriving, both are kept until the third byte
        // comes.
        if (length < need) {
            memcpy(m_carry + m_carryCount, bytes, length);
            m_carryCount += length;
            consumed = length;
            return kStopped;
        }
        unsigned char seq[6];
        memcpy(seq, m_carry, m_carryCount);
        memcpy(seq + m_carryCount, bytes, need);
        // Emptied before decoding, so the carried bytes are never used twice, whatever the
        // outcome.
        m_carryCount = 0;
        uint32 cp = 0;
        if (len > 0 && decodeSequence(seq, len, cp)) {
            pos = need;
            const uint32 r = decode1Char(cp);
            if (r == kComplete || HLIB_FAILED(r)) {
                consumed = pos;
                return r;
            }
        }
        // An invalid sequence is forgotten; decoding starts again with the first new byte.
    }
    while (pos < length) {
        const unsigned char b = bytes[pos];
        if (b < 0x80) {
            unsigned int run = 1;
            while (pos + run < length && bytes[pos + run] < 0x80) ++run;
            unsigned int used = 0;
            const uint32 r = decodeAsciiRun(bytes + pos, run, used);
            pos += used;
            if (r == kComplete || HLIB_FAILED(r)) {
                consumed = pos;
                return r;
            }
            continue;
        }
        const unsigned int len = sequenceLength(b);
        // consumed stops in front of the bad byte and does not count it.
        if (len == 0) {
            consumed = pos;
            return kStopped;
        }
        if (length - pos < len) {
            memcpy(m_carry, bytes + pos, length - pos);
            m_carryCount = length - pos;
            consumed = pos;
            return kStopped;
        }
        uint32 cp = b;
        // A refused sequence is not counted either; consumed points at its lead byte.
        if (len > 1 && !decodeSequence(bytes + pos, len, cp)) {
            consumed = pos;
            return kStopped;
        }
        pos += len;
        const uint32 r = decode1Char(cp);
        if (r == kComplete || HLIB_FAILED(r)) {
            consumed = pos;
            return r;
        }
    }
    consumed = length;
    return kGoOn;
}

}  // namespace SCP
