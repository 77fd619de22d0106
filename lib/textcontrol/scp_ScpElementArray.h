// An element holding a list of elements of one kind, each bearing the array's tag; instances
// exist for the String, Parameter, Integer and Meter elements.
#ifndef SCP_SCPELEMENTARRAY_H
#define SCP_SCPELEMENTARRAY_H

#include "hlib_HVector.h"
#include "scp_ScpElement.h"
#include "scp_ScpElementCodec.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementParameter.h"
#include "scp_ScpElementString.h"

namespace SCP {

template <typename T> class ScpElementArray : public ScpElement {
public:
    explicit ScpElementArray(unsigned int capacity)
        : ScpElement(), m_items(getScpHeapId(), "ScpElementArray", capacity), m_capacity(capacity) {}
    ScpElementArray(const ScpElementArray&) = delete;
    ScpElementArray& operator=(const ScpElementArray&) = delete;
    ~ScpElementArray() override {}

    // Removes every entry; the capacity stays.
    uint32 clear() override {
        (void)m_items.clear();
        return ScpElement::clear();
    }
    unsigned int capacity() const override { return m_capacity; }

    // One token into a new entry, appended whatever its own decoding gave (that is the result);
    // 0x80000005, nothing appended, when full.
    uint32 decode(const UnicodeJointString& tokens) override {
        if (m_items.size() >= m_capacity) return SCP_ELEMENT_E_ARRAY_FULL;
        T item;
        (void)item.initialize(m_pTag);
        const uint32 r = item.decode(tokens);
        if (m_items.push_back(item) != HLIB_OK) return SCP_ELEMENT_E_ARRAY_FULL;
        setFlag(true);
        return r;
    }

    // RAW: the entries separated by blanks (nothing when empty); JSON: "[", entries separated by
    // commas, "]". An entry's own failure is not looked at unless the stream ran full.
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override {
        const bool json = format == SCP_FORMAT_JSON;
        if (json && !stream.push('[')) return SCP_ELEMENT_E_STREAM_FULL;
        for (uint32 i = 0; i < m_items.size(); ++i) {
            if (i > 0 && !stream.push(json ? ',' : ' ')) return SCP_ELEMENT_E_STREAM_FULL;
            if (m_items[i].encode(format, encoding, stream) == SCP_ELEMENT_E_STREAM_FULL) {
                return SCP_ELEMENT_E_STREAM_FULL;
            }
        }
        return json ? elementcodec::putByte(stream, ']') : HLIB_OK;
    }

    // A copy of item with the array's tag; 0x80000005 when full.
    uint32 append(const T& item) {
        if (m_items.size() >= m_capacity || m_items.push_back(item) != HLIB_OK) return SCP_ELEMENT_E_ARRAY_FULL;
        m_items[m_items.size() - 1].setTag(m_pTag);
        setFlag(true);
        return HLIB_OK;
    }
    unsigned int size() const { return m_items.size(); }
    T* at(unsigned int i) { return i < m_items.size() ? &m_items[i] : nullptr; }
    const T* at(unsigned int i) const { return i < m_items.size() ? &m_items[i] : nullptr; }

private:
    HLIB::HVector<T> m_items;
    unsigned int m_capacity;
};

}  // namespace SCP

#endif  // SCP_SCPELEMENTARRAY_H
