// Small helpers of the text control tests: strings in and out of code points, the tokens a
// tokenizer holds, and an element's wire form.
#ifndef SCP_TESTSUPPORT_H
#define SCP_TESTSUPPORT_H

#include "scp_ScpAbstractDecoder.h"
#include "scp_ScpChecksum.h"
#include "scp_ScpElement.h"
#include "scp_ScpUtil.h"

#include <string>
#include <vector>

namespace scp_test {

// A code-point string of capacity code points holding the UTF-8 text s.
inline SCP::UnicodeString ustr(const std::string& s, unsigned int capacity = 256) {
    SCP::UnicodeString out(SCP::getScpHeapId(), "UnicodeString", capacity);
    for (size_t i = 0; i < s.size();) {
        HLIB::HUnicode c;
        unsigned int used = 1;
        if (c.fromUTF8(reinterpret_cast<const unsigned char*>(s.data()) + i, static_cast<unsigned int>(s.size() - i),
                       &used) != HLIB_OK || used == 0) {
            used = 1;
            c = HLIB::HUnicode(static_cast<unsigned int>(static_cast<unsigned char>(s[i])));
        }
        (void)out.push_back(c);
        i += used;
    }
    return out;
}

// Code points from first to last (null code points included) as UTF-8.
inline std::string utf8(const HLIB::HUnicode* first, const HLIB::HUnicode* last) {
    std::string s;
    for (const HLIB::HUnicode* p = first; p != last; ++p) {
        unsigned char b[8];
        unsigned int n = 0;
        if (p->toUTF8(b, sizeof b, &n) == HLIB_OK) s.append(reinterpret_cast<char*>(b), n);
    }
    return s;
}

inline std::string utf8(const SCP::UnicodeString& s) { return utf8(s.begin(), s.end()); }

// The complete tokens of a tokenizer, each up to its null code point.
inline std::vector<std::string> tokensOf(const SCP::ScpAbstractDecoder& d) {
    const SCP::UnicodeJointString& t = d.getDataTable();
    std::vector<std::string> out;
    const uint32* top = t.getTopOffset();
    for (uint32 k = 0; k < t.getPieceCount(); ++k) {
        const HLIB::HUnicode* first = t.data() + top[k];
        const HLIB::HUnicode* last = first;
        while (last != t.data() + t.size() && !last->isNull()) ++last;
        out.push_back(utf8(first, last));
    }
    return out;
}

inline std::vector<std::string> keysOf(const SCP::ScpAbstractDecoder& d) {
    std::vector<std::string> out;
    for (unsigned int i = 0; i < d.getKeyTable().size(); ++i) out.push_back(utf8(*d.getKeyTable().at(i)));
    return out;
}

// The element's wire form in a stream of the given capacity, and the element's result.
inline std::string wire(const SCP::ScpElement& e, SCP::ScpFormat f, SCP::ScpEncoding enc, uint32* result = nullptr,
                        uint32 capacity = 1000) {
    std::vector<unsigned char> memory(capacity == 0 ? 1 : capacity);
    SCP::ScpOutputStream stream;
    stream.attach(memory.data(), capacity);
    const uint32 r = e.encode(f, enc, stream);
    if (result != nullptr) *result = r;
    return std::string(reinterpret_cast<char*>(memory.data()), stream.count());
}

// Feeds the bytes as one chunk; the decode result.
inline uint32 feed(SCP::ScpAbstractDecoder& d, const std::string& bytes, unsigned int* consumed = nullptr) {
    unsigned int c = 0;
    const uint32 r = d.decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<unsigned int>(bytes.size()), c);
    if (consumed != nullptr) *consumed = c;
    return r;
}

// The file-transfer checksum of bytes, in decimal.
inline std::string checksumOf(const std::string& bytes) {
    return std::to_string(SCP::scp_calcChecksum(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<unsigned int>(bytes.size())));
}

// Standard base64 with padding, written out independently of the library's coder.
inline std::string base64Of(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[v & 63] : '=';
    }
    return out;
}

}  // namespace scp_test

#endif  // SCP_TESTSUPPORT_H
