// The sending side of the meter datagrams: subscribed meters filled into a ring of ten
// datagrams and sent to one destination. This system's start-up never creates it.
#ifndef HMDP_SERVER_H
#define HMDP_SERVER_H

#include "hlib_defs.h"
#include "hmdp_Defs.h"
#include "hmdp_MeterBuffer.h"
#include "vsock_wrappedSocket.h"

#include <map>

namespace HMDP {

class IServerMeterDataAccessor {
public:
    // Adds the values of one meter to buffer; negative when it could not.
    virtual int32 fillMeter(IMeterBuffer& buffer, const MeterId& id, unsigned offset, unsigned count) = 0;
    // A datagram went out (or failed to); called with 0.
    virtual uint32 onMeterSent(unsigned result) = 0;
    virtual ~IServerMeterDataAccessor() {}
};

class HMDPServer {
public:
    static constexpr unsigned kBufferCount = 10;
    // run() flags.
    static constexpr unsigned kRunSent = 0x1;  // the last send completed
    static constexpr unsigned kRunFill = 0x2;  // fill the meters that are due

    struct MeterInfo {
        MeterId id;
        unsigned offset = 0;
        unsigned count = 0;
        unsigned startTime = 0;     // of the last startMeter
        unsigned lastFillTime = 0;
        unsigned interval = 0;      // milliseconds
        bool pending = false;       // fill at the next run
        bool active = false;
    };

    HMDPServer();
    ~HMDPServer();
    HMDPServer(const HMDPServer&) = delete;
    HMDPServer& operator=(const HMDPServer&) = delete;

    uint32 initialize(IServerMeterDataAccessor& accessor, const char* localAddress, const SendProductId& sender,
                      const char* code, const char* destinationAddress, unsigned short localPort,
                      unsigned short destinationPort, unsigned timeoutSeconds);
    uint32 finalize();
    // Subscribes (or renews) a meter; it lapses when not renewed within the time-out.
    uint32 startMeter(const MeterId& id, unsigned interval, unsigned offset, unsigned count);
    uint32 stopMeter(const MeterId& id);
    uint32 stopMeter();
    uint32 run(unsigned flags);
    uint32 sendMeter(unsigned now);
    uint32 addMeter(const MeterInfo& info, unsigned index);
    uint32 incWritePointer(bool check);
    uint32 onSent(int result);

    [[nodiscard]] unsigned fillIndex() const { return m_fill; }
    [[nodiscard]] unsigned sendIndex() const { return m_send; }
    [[nodiscard]] const MeterBuffer& buffer(unsigned i) const { return m_buffers[i % kBufferCount]; }

private:
    static void socketEvent(int32 sock, netc_sock_cb_prm* prm);
    static unsigned next(unsigned index) { return index + 1 < kBufferCount ? index + 1 : 0; }

    bool m_initialized;
    IServerMeterDataAccessor* m_accessor;
    netc_endpoint m_destination;
    int32 m_socket;
    unsigned m_timeout;
    std::map<MeterId, MeterInfo> m_meters;
    MeterBuffer m_buffers[kBufferCount];
    unsigned m_fill;
    unsigned m_send;
    bool m_blocked;
};

}  // namespace HMDP

#endif  // HMDP_SERVER_H
