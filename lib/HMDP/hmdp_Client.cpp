/*
 * Receives meter datagrams on a UDP socket and hands their blocks to an accessor. The socket layer
 * reports only a socket number, so initialize enters the client in a shared registry, where
 * socketEvent finds it and notifies the owner's callback. The owner then calls receive, which
 * empties the socket and passes each datagram to readDatagram for the header check and the walk
 * over its blocks. The callback pointer is shared with the socket layer's task, so initialize and
 * finalize change it under the registry's lock.
 */
#include "hmdp_Client.h"

#include "hlib_cfg.h"
#include "hmdp_SocketRegistry.h"

#include <cstring>
#include <new>

namespace HMDP {

namespace {

constexpr const char* kSourceFile = "lib/HMDP/hmdp_Client";
constexpr uint32 kInterfaceAddresses = 20;

// Never destroyed: the socket layer's task may still report while the process ends.
SocketRegistry& registry() {
    static SocketRegistry* r = new SocketRegistry("HMDPClient");
    return *r;
}

bool sameAddress(const netc_addr& a, const netc_addr& b) {
    return a.family == NETC_AF_INET && b.family == NETC_AF_INET && std::memcmp(a.addr, b.addr, 4) == 0;
}

}  // namespace

HMDPClient::HMDPClient()
    : m_initialized(false),
      m_accessor(nullptr),
      m_callback(nullptr),
      m_interface(-1),
      m_group{},
      m_port(0),
      m_socket(-1),
      m_code(nullptr),
      m_buffer(nullptr),
      m_bufferSize(0) {
    registry().ensureSemaphore();
    // If the allocation fails, the buffer stays null and m_bufferSize stays 0, so the two agree
    // when receive passes them on.
    m_buffer = new (std::nothrow) unsigned char[kMaxDatagramSize];
    if (m_buffer != nullptr) m_bufferSize = kMaxDatagramSize;
}

HMDPClient::~HMDPClient() {
    (void)finalize();
    delete[] m_buffer;
}

bool HMDPClient::IsMulticastAddr(const netc_addr& address) {
    return address.family == NETC_AF_INET && address.addr[0] >= 224 && address.addr[0] <= 239;
}

uint32 HMDPClient::initialize(IClientMeterDataAccessor& accessor, IHMDPClientCallback& callback,
                              const char* localAddress, const SendProductId& sender, const char* code,
                              const char* groupAddress, unsigned short port) {
    // Tested before finalize, so a call with a null argument leaves a running client as it was.
    if (localAddress == nullptr || code == nullptr) return HMDP_E_FAIL;
    if (m_initialized) (void)finalize();
    registry().locked([&] {
        m_accessor = &accessor;
        m_callback = &callback;
    });
    std::memset(&m_group, 0, sizeof(m_group));
    // A missing or unreadable group leaves all bytes zero. The first byte is then outside 224 to
    // 239, so no group is joined here or left in finalize.
    if (groupAddress == nullptr || HLIB_FAILED(vsock_pton(NETC_AF_INET, groupAddress, &m_group))) {
        std::memset(&m_group, 0, sizeof(m_group));
    }
    m_port = port;

    netc_sock_cfg cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.kind = VSOCK_KIND_UDP;
    cfg.port = port;
    if (HLIB_FAILED(vsock_pton(NETC_AF_INET, localAddress, &cfg.addr))) return HMDP_E_FAIL;
    const netc_sock_opt opt = {VSOCK_OPT_CALLBACK, &HMDPClient::socketEvent};
    // The result is either a failure code or the socket number, so it is tested before the cast.
    const uint32 sock = vsock_wrappedSocketCreateSock(&cfg, &opt);
    if (HLIB_FAILED(sock)) return HMDP_E_FAIL;
    m_socket = static_cast<int32>(sock);

    if (IsMulticastAddr(m_group)) {
        netc_if_addr addresses[kInterfaceAddresses];
        // Interfaces are tried from 0 until the query fails, which ends the list. The group is
        // joined on the one that holds localAddress; if none does, m_interface stays -1.
        for (int32 ifNo = 0;; ++ifNo) {
            const uint32 n = vsock_wrappedSocketGetLocalAddr(ifNo, 0, addresses, kInterfaceAddresses);
            if (HLIB_FAILED(n)) break;
            bool holdsLocal = false;
            // The second bound keeps the loop inside the array should n exceed its 20 entries.
            for (uint32 i = 0; i < n && i < kInterfaceAddresses; ++i) holdsLocal = holdsLocal || sameAddress(addresses[i].addr, cfg.addr);
            if (holdsLocal) {
                m_interface = ifNo;
                (void)vsock_wrappedSocketAddMulticastAddr(ifNo, &m_group);
                break;
            }
        }
    }
    registry().add(m_socket, this);
    // Must be set before setSendProductId, which builds the expected header from it.
    m_code = code;
    (void)setSendProductId(sender);
    m_initialized = true;
    return HMDP_OK;
}

uint32 HMDPClient::finalize() {
    if (!m_initialized) return HMDP_E_FAIL;
    // Cleared first and under the lock: an event that comes while the socket is being closed finds
    // no callback to call.
    registry().locked([&] { m_callback = nullptr; });
    if (IsMulticastAddr(m_group) && m_interface >= 0) {
        (void)vsock_wrappedSocketDelMulticastAddr(m_interface, &m_group);
        m_interface = -1;
    }
    if (m_socket >= 0) {
        (void)vsock_wrappedSocketDeleteSock(m_socket);
        if (!registry().remove(m_socket, this)) hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        m_socket = -1;
    }
    return HMDP_OK;
}

uint32 HMDPClient::setSendProductId(const SendProductId& sender) {
    m_sender = sender;
    // Fails for a code of more than 4 characters or none; readDatagram then checks the header
    // field by field.
    m_expectedKnown = m_code != nullptr && HLIB_SUCCEEDED(m_expected.initialize(m_sender, m_code));
    return HMDP_OK;
}

uint32 HMDPClient::onReceived(int result) {
    // VSOCK_E_RES is negative but still notifies the owner, as in socketEvent.
    if (result < 0 && static_cast<uint32>(result) != VSOCK_E_RES) return HMDP_E_FAIL;
    if (m_callback != nullptr) (void)m_callback->onReceivedMeterPacket(*this);
    return HMDP_OK;
}

void HMDPClient::socketEvent(int32 sock, netc_sock_cb_prm* prm) {
    if (prm == nullptr || prm->kind != VSOCK_CB_UDP_RECV) return;
    if (prm->value < 0 && static_cast<uint32>(prm->value) != VSOCK_E_RES) return;
    // Lookup and call share one lock, so finalize cannot clear the callback between the test and
    // the call.
    registry().locked([&] {
        HMDPClient* client = static_cast<HMDPClient*>(registry().find(sock));
        if (client != nullptr && client->m_callback != nullptr) (void)client->m_callback->onReceivedMeterPacket(*client);
    });
}

uint32 HMDPClient::receive() {
    // Remembers a refusal while the loop goes on: with three datagrams waiting and the second
    // refused, the third is still handled and the result is HMDP_E_FAIL.
    uint32 result = HMDP_OK;
    for (;;) {
        netc_endpoint from;
        const uint32 got = vsock_wrappedSocketRecvUdp(m_socket, m_buffer, m_bufferSize, &from, 0);
        if (got == 0 || got == VSOCK_E_NODATA) return result;
        // Any host can send to the port: a refused datagram ends only its own handling.
        if (got == VSOCK_E_BOVR) {
            result = HMDP_E_FAIL;  // longer than any meter datagram; the layer has dropped it
            continue;
        }
        if (HLIB_FAILED(got)) return HMDP_E_FAIL;
        if (HLIB_FAILED(readDatagram(m_buffer, got))) result = HMDP_E_FAIL;
    }
}

uint32 HMDPClient::readDatagram(const unsigned char* data, unsigned length) {
    if (data == nullptr || length < kPacketHeaderSize) return HMDP_E_FAIL;
    if (m_expectedKnown) {
        // 4 bytes of magic, 8 of identity and 4 of code; the sent time in bytes 16 to 19 varies
        // and is left out.
        if (std::memcmp(data, m_expected.binary(), 16) != 0) return HMDP_E_FAIL;
    } else {
        MeterPacketHeader header;
        if (HLIB_FAILED(header.setBinary(data, length, nullptr)) || !header.isValid(m_sender, m_code))
            return HMDP_E_FAIL;
    }
    unsigned pos = kPacketHeaderSize;
    for (;;) {
        unsigned used = 0;
        // The length is tested before data[pos] is read. Fewer than 8 bytes go to setBinaryEx,
        // which refuses them, so a datagram without a block fails here.
        const uint32 read = length - pos >= kBlockHeaderSize && (data[pos] & MeterDataBlockHeader::kExtended) == 0
                                ? m_block.setBinary(data + pos, length - pos, &used)
                                : m_block.setBinaryEx(data + pos, length - pos, &used);
        if (HLIB_FAILED(read)) return HMDP_E_FAIL;
        // The fields are read from the datagram itself, not back from the copy just made.
        const unsigned char* block = data + pos;
        const unsigned format = block[0] & 0x1Fu;
        if (format > kMaxMeterFormat) return HMDP_E_FAIL;
        // Format 4 with count bytes 0x01 0x02 gives 258 values of 2 bytes, so 516.
        const unsigned size = (unsigned(block[6]) << 8 | block[7]) * MeterDataBlockHeader::getDataSize(format);
        const bool more = (block[0] & MeterDataBlockHeader::kMore) != 0;
        pos += used;
        // pos never passes length, so the subtraction cannot wrap.
        if (length - pos < size) return HMDP_E_FAIL;
        // Blocks are delivered as they are read: if a later one is refused, the earlier ones have
        // already reached the accessor.
        if (m_accessor != nullptr) (void)m_accessor->decodeMeterPacket(m_block, data + pos, size);
        pos += size;
        if (!more) return HMDP_OK;
    }
}

}  // namespace HMDP
