// Receive byte queue of the serial port: an 8192-byte ring holding at most 8191 bytes.
#ifndef COMPORT_CQUEBUF_H
#define COMPORT_CQUEBUF_H

#include <cstdint>

class CQueBuf {
public:
    static constexpr uint32_t kSize = 8192;
    static constexpr uint32_t kMask = kSize - 1;

    CQueBuf(int, int);
    virtual ~CQueBuf();

    [[nodiscard]] bool Que(const unsigned char* data, int count);
    bool Deque(unsigned char* out, int& count);
    bool Deque(unsigned char* out, int& count, int max);
    [[nodiscard]] uint32_t GetQueCount() const;
    bool GetQueContents(unsigned char* out, int& count, int max) const;

private:
    unsigned char m_ring[kSize];
    uint32_t m_writePos;
    uint32_t m_readPos;
};

#endif // COMPORT_CQUEBUF_H
