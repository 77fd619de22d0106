/*
 * Converts between raw bytes and base64 text, pulling single bytes from a source and pushing
 * single bytes to a sink. Encoding reads up to three bytes a round through Remaining and writes
 * four characters; decoding gathers up to four 6-bit values through fetch_onebyte and writes up to
 * three bytes. Both directions rest on kAlphabet, from which kDecode is built at compile time, and
 * no state survives a call.
 */
#include "scp_Base64Coder.h"

namespace SCP {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for everything outside the alphabet and "=", -2 for "=".
struct DecodeTable {
    signed char v[256];
    constexpr DecodeTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = -1;
        // Stops at 64 so that the literal's closing null byte keeps its -1.
        for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        v[static_cast<unsigned char>('=')] = -2;
    }
};
constexpr DecodeTable kDecode;

inline void put(Base64DataSink& dst, char c) { (void)dst.pushbyte(static_cast<unsigned char>(c)); }

// The bytes a source has left, asked once: each successful pull delivers one of them.
class Remaining {
public:
    // A read position at or past the total gives 0; the bare subtraction would wrap to a huge
    // count.
    explicit Remaining(Base64DataSource& src)
        : m_src(src), m_left(src.totalsize() > src.readpos() ? src.totalsize() - src.readpos() : 0) {}
    bool pull(unsigned char& b) {
        if (m_left == 0 || HLIB_FAILED(m_src.pullbyte(b))) return false;
        --m_left;
        return true;
    }

private:
    Base64DataSource& m_src;
    unsigned int m_left;
};

}  // namespace

uint32 Base64Encoder::encode(Base64DataSource& source, Base64DataSink& dst) {
    Remaining src(source);
    unsigned char b0 = 0, b1 = 0, b2 = 0;
    while (src.pull(b0)) {
        // The bytes 4D 61 6E split into the values 19, 22, 5 and 46, written as "TWFu"; 4D alone
        // gives "TQ==".
        put(dst, kAlphabet[b0 >> 2]);
        if (!src.pull(b1)) {
            put(dst, kAlphabet[(b0 & 3) << 4]);
            put(dst, '=');
            put(dst, '=');
            break;
        }
        put(dst, kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        if (!src.pull(b2)) {
            put(dst, kAlphabet[(b1 & 15) << 2]);
            put(dst, '=');
            break;
        }
        put(dst, kAlphabet[((b1 & 15) << 2) | (b2 >> 6)]);
        put(dst, kAlphabet[b2 & 63]);
    }
    return HLIB_OK;
}

// One byte gives 12 / 6 = 2 characters, rounded up to 4; four bytes give 6, rounded up to 8.
unsigned int Base64Encoder::calc_encoded_bytes(unsigned int n) { return ((8u * n + 4u) / 6u + 3u) & ~3u; }

char Base64Encoder::base64_encode_value(char v) {
    return v >= 0 && v < 64 ? kAlphabet[static_cast<int>(v)] : '=';
}

// With step_A nothing is pending, so only the size is returned.
unsigned int Base64Encoder::encode_end(base64_encodestep step, char v, Base64DataSink& dst) {
    if (step == step_B || step == step_C) {
        put(dst, base64_encode_value(v));
        put(dst, '=');
        if (step == step_B) put(dst, '=');
    }
    return dst.totalsize();
}

int Base64Decoder::base64_decode_value(char c) { return kDecode.v[static_cast<unsigned char>(c)]; }

int Base64Decoder::fetch_onebyte(Base64DataSource& src) {
    unsigned char b = 0;
    for (;;) {
        if (HLIB_FAILED(src.pullbyte(b))) return -1;
        const int v = kDecode.v[b];
        if (v >= 0) return v;
    }
}

uint32 Base64Decoder::decode(Base64DataSource& src, Base64DataSink& dst) {
    for (;;) {
        const int c1 = fetch_onebyte(src);
        if (c1 < 0) break;
        const int c2 = fetch_onebyte(src);
        // A lone last character carries just 6 bits, too few for a byte, and is dropped.
        if (c2 < 0) break;
        (void)dst.pushbyte(static_cast<unsigned char>((c1 << 2) | (c2 >> 4)));
        const int c3 = fetch_onebyte(src);
        if (c3 < 0) break;
        (void)dst.pushbyte(static_cast<unsigned char>(((c2 << 4) | (c3 >> 2)) & 0xFF));
        const int c4 = fetch_onebyte(src);
        if (c4 < 0) break;
        (void)dst.pushbyte(static_cast<unsigned char>(((c3 << 6) | c4) & 0xFF));
    }
    return HLIB_OK;
}

}  // namespace SCP
