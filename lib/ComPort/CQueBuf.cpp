/*
 * Moves bytes through a ring whose read and write positions wrap with a mask; equal positions mean
 * empty, so one slot stays unused.
 */
#include "CQueBuf.h"

CQueBuf::CQueBuf(int, int) : m_ring(), m_writePos(0), m_readPos(0) {}

CQueBuf::~CQueBuf() {}

uint32_t CQueBuf::GetQueCount() const {
    // The mask also handles a wrapped write position: write 5 and read 8190 give 7.
    return (m_writePos - m_readPos) & kMask;
}

bool CQueBuf::Que(const unsigned char* data, int count) {
    if (count <= 0) {
        return true;
    }
    const uint32_t room = kMask - GetQueCount();
    // All or nothing: a block that does not fit leaves the queue unchanged.
    if (static_cast<uint32_t>(count) > room || data == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        m_ring[m_writePos] = data[i];
        m_writePos = (m_writePos + 1) & kMask;
    }
    return true;
}

// Returns true even when empty, so check count.
bool CQueBuf::Deque(unsigned char* out, int& count) {
    (void)Deque(out, count, static_cast<int>(kMask));
    return true;
}

bool CQueBuf::Deque(unsigned char* out, int& count, int max) {
    count = 0;
    while (count < max && m_readPos != m_writePos) {
        out[count++] = m_ring[m_readPos];
        m_readPos = (m_readPos + 1) & kMask;
    }
    return count > 0;
}

bool CQueBuf::GetQueContents(unsigned char* out, int& count, int max) const {
    count = 0;
    uint32_t pos = m_readPos;
    while (count < max && pos != m_writePos) {
        out[count++] = m_ring[pos];
        pos = (pos + 1) & kMask;
    }
    return count > 0;
}
