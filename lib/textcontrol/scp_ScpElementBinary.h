// A byte-block element written as base64, with the sources and sinks that connect it to the
// streaming coder.
#ifndef SCP_SCPELEMENTBINARY_H
#define SCP_SCPELEMENTBINARY_H

#include "scp_Base64Coder.h"
#include "scp_ScpElement.h"

namespace SCP {

// Code points of the data table from the read position's token to the end of the stored code
// points, each as ASCII (others as blanks).
class Base64DecodeSrc : public Base64DataSource {
public:
    explicit Base64DecodeSrc(const UnicodeJointString& tokens);
    // 0x80000002 at the end of the stored code points.
    uint32 pullbyte(unsigned char& b) override;
    unsigned int totalsize() override;
    unsigned int readpos() override;

private:
    const UnicodeJointString& m_tokens;
    unsigned int m_start;
    unsigned int m_pos;
};

class Base64DecodeSink : public Base64DataSink {
public:
    Base64DecodeSink(unsigned char* buffer, unsigned int capacity)
        : m_pBuffer(buffer), m_capacity(capacity), m_written(0) {}
    // 0x80000001 without buffer, 0x80000002 when full.
    uint32 pushbyte(unsigned char b) override;
    unsigned int totalsize() override { return m_capacity; }
    unsigned int written() const { return m_written; }

private:
    unsigned char* m_pBuffer;
    unsigned int m_capacity;
    unsigned int m_written;
};

class Base64EncodeSrc : public Base64DataSource {
public:
    Base64EncodeSrc(const unsigned char* bytes, unsigned int count) : m_pBytes(bytes), m_count(count), m_pos(0) {}
    // 0x80000001 without buffer, 0x80000002 past the end.
    uint32 pullbyte(unsigned char& b) override;
    unsigned int totalsize() override { return m_count; }
    unsigned int readpos() override { return m_pos; }

private:
    const unsigned char* m_pBytes;
    unsigned int m_count;
    unsigned int m_pos;
};

class Base64EncodeSink : public Base64DataSink {
public:
    explicit Base64EncodeSink(ScpOutputStream& stream) : m_stream(stream), m_lost(false) {}
    // 2 when the stream is full; the byte is lost.
    uint32 pushbyte(unsigned char b) override;
    unsigned int totalsize() override { return m_stream.count(); }
    bool lostBytes() const { return m_lost; }

private:
    ScpOutputStream& m_stream;
    bool m_lost;
};

class ScpElementBinary : public ScpElement {
public:
    static constexpr unsigned int kDecodeSize = 512;
    static constexpr unsigned int kMaxSize = 0xFFFFFF;

    struct Blob {
        unsigned char* buffer;
        unsigned int size;
    };

    ScpElementBinary();
    ScpElementBinary(const char* tag, const unsigned char* bytes, unsigned int count);
    ScpElementBinary(const ScpElementBinary&) = delete;
    ScpElementBinary& operator=(const ScpElementBinary&) = delete;
    ~ScpElementBinary() override;

    // Frees the block.
    uint32 clear() override;
    // A zero-filled 512-byte block takes the base64 text from the token to the end of the data
    // table, everything outside the alphabet skipped and bytes beyond 512 dropped; the size stays
    // 512 and getDecodedCount tells how many bytes came. 0, or 0x80000007 without memory.
    uint32 decode(const UnicodeJointString& tokens) override;
    // Base64 of the held bytes in both formats; 0x80000008 when nothing is held.
    uint32 encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const override;

    // A copy of 1 to 0xFFFFFF bytes; 0x80000007, nothing held, otherwise or without memory.
    uint32 set(const unsigned char* bytes, unsigned int count);
    // min(held, size) bytes: 0x80000004 for a null destination, 0x80000008 when nothing is held.
    uint32 get(unsigned char* destination, unsigned int size, unsigned int& count) const;
    // 0x80000008 and null when nothing is held.
    uint32 data(const unsigned char*& pointer) const;
    unsigned int size() const { return m_blob.size; }
    // Bytes the last decode produced (at most 512).
    unsigned int getDecodedCount() const { return m_decodedCount; }

private:
    void release();
    bool reserve(unsigned int count);

    Blob m_blob;
    unsigned int m_decodedCount;
};

}  // namespace SCP

#endif  // SCP_SCPELEMENTBINARY_H
