// HJointString: several texts stored one after another in one HString, each ended by a null code
// point, with a table of where each starts.
#ifndef HLIB_HJOINTSTRING_H
#define HLIB_HJOINTSTRING_H

#include <string.h>

#include "hlib_HHeapManager.h"
#include "hlib_HString.h"
#include "hlib_defs.h"

namespace HLIB {

template <typename T> class HJointString : public HString<T> {
public:
    using HString<T>::begin;
    using HString<T>::toAscii;
    using HString<T>::compare;

    // The offset table of tableLength entries lives on the string's heap (none when it can't be had).
    HJointString(HeapId id, const char* tag, uint32 maxLength, uint32 tableLength)
        : HString<T>(id, tag, maxLength),
          m_pTopOffset(nullptr),
          m_tableLength(0),
          m_current(0),
          m_pieceCount(0),
          m_tableHeapId(id) {
        if (tableLength > 0) {
            m_pTopOffset = HNew<uint32>(id, "m_pTopOffset", tableLength);
            if (m_pTopOffset != nullptr) {
                m_tableLength = tableLength;
                memset(m_pTopOffset, 0, sizeof(uint32) * tableLength);
            }
        }
    }
    HJointString(HJointString const&) = delete;
    HJointString& operator=(HJointString const&) = delete;
    ~HJointString() override {
        if (m_pTopOffset != nullptr) {
            (void)HDelete(m_pTopOffset);
        }
    }

    // The start of the current piece.
    typename HString<T>::const_iterator begin() const override {
        const T* b = HString<T>::begin();
        if (m_pTopOffset == nullptr) {
            return b;
        }
        const uint32 start = currentStart();
        return start < this->size() ? b + start : this->end();
    }

    // Empties the string and the table; 0 even when the capacity could not be restored.
    uint32 clear() override {
        m_current = 0;
        if (m_pTopOffset != nullptr) {
            memset(m_pTopOffset, 0, sizeof(uint32) * m_tableLength);
        }
        (void)HString<T>::clear();
        return HLIB_OK;
    }

    uint32 toAscii(char* out, unsigned int size, unsigned int* written, char substitute) const override {
        return this->toSingleBytes(currentStart(), out, size, written, substitute, false);
    }

    // The current piece, its ending null code point included, against all of other.
    bool compare(HString<T> const& other, CompareMode mode) const override {
        if (m_pTopOffset == nullptr) {
            return HString<T>::compare(other, mode);
        }
        if (m_current + 1 >= m_tableLength) {
            return false;
        }
        const uint32 start = m_pTopOffset[m_current];
        const uint32 next = m_pTopOffset[m_current + 1];
        if (next < start) {
            return false;
        }
        return HString<T>::compare(start, next - start, other, mode);
    }
    bool compare(char const* s, CompareMode mode) const override { return HString<T>::compare(currentStart(), s, mode); }
    bool compare(wchar_t const* s, CompareMode mode) const override {
        return HString<T>::compare(currentStart(), s, mode);
    }

    // The table: entry 0 is 0, entry k + 1 the length after piece k and its null code point.
    uint32* getTopOffset() { return m_pTopOffset; }
    uint32 const* getTopOffset() const { return m_pTopOffset; }
    uint32 getTableLength() const { return m_tableLength; }
    uint32 getCurrentPiece() const { return m_current; }
    void setCurrentPiece(uint32 piece) { m_current = piece; }
    uint32 getPieceCount() const { return m_pieceCount; }
    void setPieceCount(uint32 count) { m_pieceCount = count; }

private:
    // 0 without a table; past the end for a piece beyond the table.
    uint32 currentStart() const {
        if (m_pTopOffset == nullptr) {
            return 0;
        }
        return m_current < m_tableLength ? m_pTopOffset[m_current] : this->size();
    }

    uint32* m_pTopOffset;
    uint32 m_tableLength;
    uint32 m_current;
    uint32 m_pieceCount;
    HeapId m_tableHeapId;
};

}  // namespace HLIB

#endif  // HLIB_HJOINTSTRING_H
