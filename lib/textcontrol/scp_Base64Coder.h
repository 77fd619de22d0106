// Streaming base64 (RFC 4648 alphabet, "=" padding, no line breaks) between a byte source and a
// byte sink; no buffer beyond the current group and no allocation.
#ifndef SCP_BASE64CODER_H
#define SCP_BASE64CODER_H

#include "hlib_defs.h"

namespace SCP {

class Base64DataSource {
public:
    // The next byte; a failure code (top bit) when nothing is left or the source fails.
    HLIB_NODISCARD virtual uint32 pullbyte(unsigned char& b) = 0;
    virtual unsigned int totalsize() = 0;
    virtual unsigned int readpos() = 0;
    virtual ~Base64DataSource() {}
};

class Base64DataSink {
public:
    // Nonzero when the byte could not be taken.
    HLIB_NODISCARD virtual uint32 pushbyte(unsigned char b) = 0;
    virtual unsigned int totalsize() = 0;
    virtual ~Base64DataSink() {}
};

class Base64Encoder {
public:
    enum base64_encodestep { step_A = 0, step_B = 1, step_C = 2 };

    // Every remaining byte of src; what dst refuses is lost. Always 0.
    static uint32 encode(Base64DataSource& src, Base64DataSink& dst);
    // 4 * ceil(n / 3), in 32-bit arithmetic.
    static unsigned int calc_encoded_bytes(unsigned int n);
    // The alphabet character of v, "=" outside 0 to 63.
    static char base64_encode_value(char v);
    // Closes a group with one (step_B) or two (step_C) bytes pending; the sink's total size.
    static unsigned int encode_end(base64_encodestep step, char v, Base64DataSink& dst);
};

class Base64Decoder {
public:
    // Every alphabet character of src in groups of four; others, "=" included, are skipped, so
    // characters after padding continue the bit stream. What dst refuses is lost. Always 0.
    static uint32 decode(Base64DataSource& src, Base64DataSink& dst);
    // 0 to 63 for an alphabet character, -2 for "=", -1 otherwise.
    static int base64_decode_value(char c);
    // The value of the next alphabet character of src; -1 when src ends or fails.
    static int fetch_onebyte(Base64DataSource& src);
};

}  // namespace SCP

#endif  // SCP_BASE64CODER_H
