// Discovery datagram layout, checks and host records; services with their packets.
#ifndef HSDP_PROTOCOL_H
#define HSDP_PROTOCOL_H

#include "hlib_defs.h"
#include "hsdp.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

namespace HSDP {

const uint32 kPacketMax = 1480; // receive buffer and largest packet
const uint32 kHeaderSize = 33;  // everything but name and data
const uint32 kMinDatagram = 34;
const uint32 kLengthMin = 28;
const uint32 kLengthMax = 1306;
const uint32 kBuildLengthMax = 1474;
const uint32 kHostTimeoutMs = 7000;
const uint32 kFlagsOffset = 6;
const uint8 kFlagResponder = 0x80;

// Equal families and addresses (4 bytes for IPv4; 16 bytes and the scope otherwise).
bool addrEqual(const netc_addr& a, const netc_addr& b);
bool addrUnspecified(const netc_addr& a);
// First four bytes of the local address ORed with the inverted first four of the mask.
netc_addr subnetBroadcast(const netc_addr& local, const netc_addr& mask);

// A fixed-capacity list of pointers in append order; no allocation.
template <typename T, unsigned N> class HsdpList {
public:
    HsdpList() : m_count(0) {}
    bool append(T* item) {
        if (m_count >= N) {
            return false;
        }
        m_items[m_count++] = item;
        return true;
    }
    bool remove(T* item) {
        for (unsigned i = 0; i < m_count; ++i) {
            if (m_items[i] == item) {
                for (unsigned j = i + 1; j < m_count; ++j) {
                    m_items[j - 1] = m_items[j];
                }
                --m_count;
                return true;
            }
        }
        return false;
    }
    T* takeFirst() {
        if (m_count == 0) {
            return nullptr;
        }
        T* first = m_items[0];
        remove(first);
        return first;
    }
    bool contains(const T* item) const {
        for (unsigned i = 0; i < m_count; ++i) {
            if (m_items[i] == item) {
                return true;
            }
        }
        return false;
    }
    void clear() { m_count = 0; }
    unsigned size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    T* operator[](unsigned i) const { return m_items[i]; }
    static unsigned capacity() { return N; }

private:
    T* m_items[N];
    unsigned m_count;
};

// One datagram to send; busy from queueing until sent or dropped from the queue.
struct HsdpTxData {
    uint32 busy;
    netc_endpoint dest;
    const uint8* data;
    uint32 length;
};

class HsdpComm;

class HsdpService {
public:
    HsdpService();
    // Builds the packet and the send record to dest; HSDP_E_NO_ENTRY when the length field would pass 1474.
    uint32 createData(const netc_addr& local, unsigned short port, const unsigned char* mac);
    // HSDP_E_PARAM without packet or for a status above 15; patches only flags bits 0 to 3.
    uint32 setStatus(unsigned char status);
    uint32 getStatus() const;
    bool hasPacket() const { return flagsOffset != 0; }
    bool sends() const { return role == HSDP_ROLE_LISTENER || role == HSDP_ROLE_BOTH; }
    bool sameName(const uint8* otherName, uint8 otherLength) const;
    // Empties everything but the handle and a send record that is still queued.
    void clearConfig();
    // First-time handling once the network has a socket: joins the group, queues the packet at once.
    void runCommActive(HsdpComm& comm, unsigned char& tx);
    // Queues the packet again when the interval has run out and the last send is done.
    void runInterval(HsdpComm& comm, unsigned char& tx);
    void restartTimer();
    // HLIB_E_FAIL for a listener-only service or one without group.
    uint32 getMulticastAddr(netc_addr*& group);

    int32 handle;
    uint8 role;
    uint8 field3;
    uint8 status;
    uint32 flagsOffset; // 0 while no packet exists
    uint8 multicast;
    netc_addr dest;
    uint16 port;
    uint8 nameLength;
    uint8 name[HSDP_NAME_MAX];
    uint16 dataLength;
    uint8 data[HSDP_DATA_MAX];
    uint8 packet[kPacketMax];
    uint32 packetLength;
    HsdpTxData tx;
    uint32 interval;
    T_OSW_TIMER_MS timer;
    uint8 started;
};

// Checks a received datagram in order and fills host (zeroed first); false drops it silently.
bool parseDatagram(const uint8* data, uint32 length, const netc_addr& local, const netc_addr& source,
                   _HSDP_HOST_INFO& host);

// Two records of the same host: role, announced, source and local address, and name.
bool sameHost(const _HSDP_HOST_INFO& a, const _HSDP_HOST_INFO& b);

const unsigned kMaxObservers = 5;

// A subscriber: one per task.
struct HsdpObserver {
    uint16 taskId;
    HSDP_CALLBACK callback;
};

// One entry of the host table.
class HsdpLocalHost {
public:
    HsdpLocalHost();
    bool compare(const _HSDP_HOST_INFO& other) const { return sameHost(info, other); }
    uint32 setHost(const _HSDP_HOST_INFO& host);
    // Replaces a record that differs, revalidates, restarts the timer; returns the changed flag.
    bool updateHost(const _HSDP_HOST_INFO& host);
    // Marks a valid entry whose timer is no longer running as gone; true when it did.
    bool runTimeoutProcess();
    bool IsEnable() const { return valid != 0; }
    // Tells every observer of a changed entry, clears the mark; remove is set for an entry gone silent.
    void callback(const HsdpList<HsdpObserver, kMaxObservers>* observers, bool& remove);
    // A valid entry, as reported to a new subscriber.
    void initialCallback(HSDP_CALLBACK cb) const;
    // Zeroes the record and flags; a send slot still queued keeps its busy mark.
    void initialize();
    void finalize() { initialize(); }

    _HSDP_HOST_INFO info;
    T_OSW_TIMER_MS timer;
    uint8 changed;
    uint8 valid;
    HsdpTxData tx;
};

} // namespace HSDP

#endif // HSDP_PROTOCOL_H
