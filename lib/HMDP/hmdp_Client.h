// The receiving side of the meter datagrams: one UDP socket, the sender identity and code it
// expects, and the accessor that takes every block of meter values.
#ifndef HMDP_CLIENT_H
#define HMDP_CLIENT_H

#include "hlib_defs.h"
#include "hmdp_Defs.h"
#include "hmdp_MeterBuffer.h"
#include "vsock_wrappedSocket.h"

namespace HMDP {

class HMDPClient;

class IClientMeterDataAccessor {
public:
    // One block: its header and its size bytes of values.
    virtual uint32 decodeMeterPacket(const MeterDataBlockHeaderEx& header, const unsigned char* data,
                                     unsigned size) = 0;
    virtual ~IClientMeterDataAccessor() {}
};

class IHMDPClientCallback {
public:
    // Datagrams wait: called on the socket layer's polling task, so it should only wake the
    // owner, whose thread then calls receive().
    virtual uint32 onReceivedMeterPacket(HMDPClient& client) = 0;
    virtual ~IHMDPClientCallback() {}
};

class HMDPClient {
public:
    HMDPClient();
    ~HMDPClient();
    HMDPClient(const HMDPClient&) = delete;
    HMDPClient& operator=(const HMDPClient&) = delete;

    // Opens the socket at port (bound to every interface; localAddress names the source of what
    // it sends) and joins groupAddress when that is a multicast address. code is kept, not copied.
    uint32 initialize(IClientMeterDataAccessor& accessor, IHMDPClientCallback& callback, const char* localAddress,
                      const SendProductId& sender, const char* code, const char* groupAddress,
                      unsigned short port);
    uint32 finalize();
    // Handles every datagram that waits: 0, or 0x80000000 when one or more were refused.
    uint32 receive();
    // One datagram's handling in receive(): header check, then every block to the accessor.
    uint32 readDatagram(const unsigned char* data, unsigned length);
    uint32 setSendProductId(const SendProductId& sender);
    [[nodiscard]] static bool IsMulticastAddr(const netc_addr& address);
    uint32 onReceived(int result);

private:
    static void socketEvent(int32 sock, netc_sock_cb_prm* prm);

    bool m_initialized;
    IClientMeterDataAccessor* m_accessor;
    IHMDPClientCallback* m_callback;
    int32 m_interface;
    netc_addr m_group;
    unsigned short m_port;
    int32 m_socket;
    SendProductId m_sender;
    const char* m_code;
    unsigned char* m_buffer;
    unsigned m_bufferSize;
    // Reused for every block, so that a datagram costs no clearing of the area room.
    MeterDataBlockHeaderEx m_block;
    // The 16 bytes every accepted datagram starts with (magic, identity, code), when the code
    // has at most 4 characters: one comparison in place of the header's field checks.
    MeterPacketHeader m_expected;
    bool m_expectedKnown = false;
};

}  // namespace HMDP

#endif  // HMDP_CLIENT_H
