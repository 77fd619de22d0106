// Converter control over U2S frames, and the frame conversions used by the serial port.
#ifndef COMPORT_U2S_HANDLER_H
#define COMPORT_U2S_HANDLER_H

#include <cstdint>

// One port's control record as it stands on the line: a four-byte id, the port, then three setting
// bytes. Every member is an unsigned char, so there is no padding and no byte order to convert; a
// wider member could change the layout.
struct u2s_control_setting_t {
    unsigned char id[4];
    unsigned char port;
    unsigned char setting[3];
};
static_assert(sizeof(u2s_control_setting_t) == 8, "a port record is 8 bytes on the line");

class u2s_handler {
public:
    // A plain function pointer with no context argument, so a receiver has to find its own state.
    // Port and length come by reference, so it can change both for its caller.
    typedef unsigned int (*RxMessageFunc)(unsigned char& port, unsigned char* data, unsigned short& length);

    static constexpr unsigned int kRecordCount = 3;

    u2s_handler();
    // Virtual so that deleting through a u2s_handler pointer runs the derived destructor as well.
    virtual ~u2s_handler();

    // Transport hooks; this system has no transport behind them.
    virtual unsigned int txComPort(unsigned char* data, unsigned short length);
    virtual unsigned int rxComPort(unsigned char* data, unsigned short* length);
    virtual unsigned int outBufAvailChar(unsigned int* count);
    virtual unsigned int getPacket(unsigned char* data, unsigned short* length);

    [[nodiscard]] static unsigned char calcCheckSum(const unsigned char* data, unsigned long length);
    // The length is a single byte, so one call compares at most 255 bytes; a larger count would be
    // cut to its low eight bits.
    [[nodiscard]] static unsigned int stringComp(const unsigned char* a, const unsigned char* b,
                                                 unsigned char length);

    [[nodiscard]] u2s_control_setting_t* getPortInfo(unsigned char port);
    [[nodiscard]] unsigned int getPortAllInformation(unsigned char* out, unsigned short room,
                                                     unsigned long* length);
    [[nodiscard]] unsigned int getPortInformation(unsigned char port, unsigned char* out, unsigned short room,
                                                  unsigned long* length);
    unsigned int setPortInformation(const unsigned char* record, unsigned short length);
    unsigned int setPortIndiv(const unsigned char* id, unsigned char port, unsigned char a, unsigned char b,
                              unsigned char c);
    unsigned int getPortIndiv(u2s_control_setting_t* record, unsigned char port);
    unsigned int setPortAll(const u2s_control_setting_t* records, unsigned char count);
    unsigned int getPortAll(u2s_control_setting_t* records, unsigned char count);
    [[nodiscard]] unsigned int txMessage(unsigned char port, const unsigned char* data,
                                         unsigned short length);
    unsigned int portReset(unsigned char port);
    unsigned int setRxMessagefunc(RxMessageFunc func);

protected:
    // Builds "U2S", channel, payload length + 1, payload, checksum into out (payload.size + 7 bytes).
    static void buildFrame(unsigned char channel, const unsigned char* payload, uint32_t length,
                           unsigned char* out);

    // Stored inside the handler without padding: 3 records of 8 bytes take 24 bytes.
    u2s_control_setting_t m_records[kRecordCount];
    RxMessageFunc m_rxMessageFunc;
};

namespace COMPORT {

// Adds no fields and overrides none of the transport hooks, so calling them on this class runs the
// u2s_handler versions.
class u2s_ComHandler : public u2s_handler {
public:
    u2s_ComHandler() {}
    ~u2s_ComHandler() override {}

    // Seven bytes of a frame are not payload, so out needs length + 7 bytes: 20 bytes of data make
    // a frame of 27.
    [[nodiscard]] unsigned int exchangePacketToU2S(const unsigned char* data, unsigned short length,
                                                   unsigned char* out, unsigned short room,
                                                   unsigned short* frameLength, unsigned char port);
    [[nodiscard]] unsigned int exchangePacketToRaw(const unsigned char* in, unsigned short inLength,
                                                   unsigned char* out, unsigned short room,
                                                   unsigned short* outLength, unsigned char* port);
};

} // namespace COMPORT

#endif // COMPORT_U2S_HANDLER_H
