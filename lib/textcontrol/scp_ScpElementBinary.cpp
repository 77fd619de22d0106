/*
 * Converts a held byte block to and from base64 by placing small sources and sinks around the
 * streaming coder. Decoding pulls code points from the data table into a fixed-size block, and
 * encoding pulls the block's bytes into the output stream. The element owns one heap block, which
 * reserve replaces and release frees, so pointers handed out by data end with the next set, decode
 * or clear. The coder's own results are dropped; the sinks' counters and flags tell what happened.
 */
#include "scp_ScpElementBinary.h"

#include "hlib_HHeapManager.h"

#include <string.h>

namespace SCP {

Base64DecodeSrc::Base64DecodeSrc(const UnicodeJointString& tokens) : m_tokens(tokens), m_start(0), m_pos(0) {
    const HLIB::HUnicode* first = tokens.begin();
    const HLIB::HUnicode* base = tokens.data();
    const unsigned int size = tokens.size();
    // The token's pointer becomes an index into the stored code points. A null pointer, or one
    // before the data, gives the size instead, so the first pull reports the end.
    m_start = first != nullptr && base != nullptr && first >= base ? static_cast<unsigned int>(first - base) : size;
    if (m_start > size) m_start = size;
    m_pos = m_start;
}

uint32 Base64DecodeSrc::pullbyte(unsigned char& b) {
    if (m_pos >= m_tokens.size()) return 0x80000002u;
    const uint32 c = m_tokens[m_pos].get();
    // Each code point must yield one byte, so one from 0x80 up becomes a blank, which lies outside
    // the base64 alphabet.
    b = c < 0x80u ? static_cast<unsigned char>(c) : ' ';
    ++m_pos;
    return HLIB_OK;
}

unsigned int Base64DecodeSrc::totalsize() { return m_tokens.size(); }

unsigned int Base64DecodeSrc::readpos() { return m_pos - m_start; }

uint32 Base64DecodeSink::pushbyte(unsigned char b) {
    if (m_pBuffer == nullptr) return 0x80000001u;
    if (m_written >= m_capacity) return 0x80000002u;
    m_pBuffer[m_written++] = b;
    return HLIB_OK;
}

uint32 Base64EncodeSrc::pullbyte(unsigned char& b) {
    if (m_pBytes == nullptr) return 0x80000001u;
    if (m_pos >= m_count) return 0x80000002u;
    b = m_pBytes[m_pos++];
    return HLIB_OK;
}

uint32 Base64EncodeSink::pushbyte(unsigned char b) {
    if (m_stream.push(b)) return HLIB_OK;
    // encode ignores the coder's result, so this flag carries the loss to it; it stays set for the
    // sink's lifetime.
    m_lost = true;
    return 2;
}

ScpElementBinary::ScpElementBinary() : ScpElement(), m_blob{nullptr, 0}, m_decodedCount(0) {}

ScpElementBinary::ScpElementBinary(const char* tag, const unsigned char* bytes, unsigned int count)
    : ScpElement(tag, false), m_blob{nullptr, 0}, m_decodedCount(0) {
    (void)set(bytes, count);
}

ScpElementBinary::~ScpElementBinary() { release(); }

void ScpElementBinary::release() {
    if (m_blob.buffer != nullptr) (void)HLIB::HDelete(m_blob.buffer);
    m_blob.buffer = nullptr;
    m_blob.size = 0;
}

bool ScpElementBinary::reserve(unsigned int count) {
    // The old block goes first, so a failed allocation leaves a null buffer with size 0, not the
    // former content.
    release();
    m_blob.buffer = HLIB::HNew<unsigned char>(getScpHeapId(), "ScpElementBinary::m_Blob", count);
    if (m_blob.buffer == nullptr) return false;
    m_blob.size = count;
    return true;
}

uint32 ScpElementBinary::clear() {
    release();
    m_decodedCount = 0;
    return ScpElement::clear();
}

uint32 ScpElementBinary::decode(const UnicodeJointString& tokens) {
    m_decodedCount = 0;
    setFlag(false);
    if (!reserve(kDecodeSize)) return SCP_ELEMENT_E_NO_MEMORY;
    Base64DecodeSrc src(tokens);
    Base64DecodeSink sink(m_blob.buffer, kDecodeSize);
    (void)Base64Decoder::decode(src, sink);
    // The size remains 512 whatever came in: the text "AQID" gives a count of 3 in a 512-byte
    // block.
    m_decodedCount = sink.written();
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementBinary::encode(ScpFormat, ScpEncoding, ScpOutputStream& stream) const {
    if (m_blob.buffer == nullptr) return SCP_ELEMENT_E_NO_DATA;
    Base64EncodeSrc src(m_blob.buffer, m_blob.size);
    Base64EncodeSink sink(stream);
    (void)Base64Encoder::encode(src, sink);
    return sink.lostBytes() ? SCP_ELEMENT_E_STREAM_FULL : HLIB_OK;
}

uint32 ScpElementBinary::set(const unsigned char* bytes, unsigned int count) {
    m_decodedCount = 0;
    setFlag(false);
    // reserve comes last in the test, so a bad argument never allocates. It also frees the old
    // block before the copy, so bytes must not point into this element's own data.
    if (bytes == nullptr || count == 0 || count > kMaxSize || !reserve(count)) {
        release();
        return SCP_ELEMENT_E_NO_MEMORY;
    }
    memcpy(m_blob.buffer, bytes, count);
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementBinary::get(unsigned char* destination, unsigned int size, unsigned int& count) const {
    count = 0;
    if (destination == nullptr) return SCP_ELEMENT_E_NOTHING;
    if (m_blob.buffer == nullptr) return SCP_ELEMENT_E_NO_DATA;
    // A short destination is no error: 512 held bytes and a size of 100 give a count of 100.
    count = m_blob.size < size ? m_blob.size : size;
    memcpy(destination, m_blob.buffer, count);
    return HLIB_OK;
}

uint32 ScpElementBinary::data(const unsigned char*& pointer) const {
    pointer = m_blob.buffer;
    return m_blob.buffer == nullptr ? SCP_ELEMENT_E_NO_DATA : HLIB_OK;
}

}  // namespace SCP
