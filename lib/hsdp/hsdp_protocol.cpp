/*
 * Builds and parses announcement datagrams and tracks the remote hosts they describe. HsdpService
 * keeps a finished packet that createData() lays out and setStatus() patches in place. On the
 * receiving side, parseDatagram() fills a _HSDP_HOST_INFO, which HsdpLocalHost takes in through
 * setHost() or updateHost(). The changed and valid marks then hold arrivals, differences and
 * timeouts until callback() tells the observers.
 */
#include "hsdp_protocol.h"

#include <cstring>

namespace HSDP {

namespace {

const uint8 kMagic[4] = {'H', 'S', 'D', 'P'};

uint16 readBE16(const uint8* p) {
    return static_cast<uint16>((p[0] << 8) | p[1]);
}

// Keeps the low 16 bits, high byte first: 300 is written as 1, 44.
void writeBE16(uint8* p, uint32 v) {
    p[0] = static_cast<uint8>(v >> 8);
    p[1] = static_cast<uint8>(v);
}

} // namespace

// IPv4 compares four bytes and ignores scope_id; other families compare sixteen bytes and the
// scope.
bool addrEqual(const netc_addr& a, const netc_addr& b) {
    if (a.family != b.family) {
        return false;
    }
    if (a.family == NETC_AF_INET) {
        return std::memcmp(a.addr, b.addr, 4) == 0;
    }
    return std::memcmp(a.addr, b.addr, 16) == 0 && a.scope_id == b.scope_id;
}

// The family must be zero as well, so a record with a nonzero family counts as specified even if
// its address bytes are all zero.
bool addrUnspecified(const netc_addr& a) {
    netc_addr zero;
    std::memset(&zero, 0, sizeof zero);
    return addrEqual(a, zero);
}

netc_addr subnetBroadcast(const netc_addr& local, const netc_addr& mask) {
    netc_addr out = local;
    for (int i = 0; i < 4; ++i) {
        // Sets the host bits: local byte 20 with mask byte 240 gives 20 | 15 = 31.
        out.addr[i] = static_cast<uint8>(local.addr[i] | static_cast<uint8>(~mask.addr[i]));
    }
    return out;
}

HsdpService::HsdpService() : handle(-1) {
    clearConfig();
    tx.busy = 0;
}

// Leaves handle and tx alone, since the record may still be in a send queue.
void HsdpService::clearConfig() {
    role = 0;
    field3 = 0;
    status = 0;
    flagsOffset = 0;
    multicast = 0;
    std::memset(&dest, 0, sizeof dest);
    port = 0;
    nameLength = 0;
    std::memset(name, 0, sizeof name);
    dataLength = 0;
    std::memset(data, 0, sizeof data);
    packetLength = 0;
    interval = 0;
    (void)oswrap_svcInitTimerMs(&timer);
    started = 0;
}

// The data length follows the name at 31 + nameLength, and the data starts two bytes later. A
// 4-byte name puts them at 35 and 37. mac must point to six readable bytes.
uint32 HsdpService::createData(const netc_addr& local, unsigned short localPort, const unsigned char* mac) {
    const uint32 total = static_cast<uint32>(nameLength) + dataLength + kHeaderSize;
    if (total - 6 > kBuildLengthMax) {
        return HSDP_E_NO_ENTRY;
    }
    uint8* p = packet;
    std::memcpy(p, kMagic, 4);
    writeBE16(p + 4, total - 6);
    // Status fills bits 0 to 3 and field3 bits 4 to 6: field3 2 with status 1 gives 0x21, plus the
    // responder flag for that role.
    p[6] = static_cast<uint8>((role == HSDP_ROLE_RESPONDER ? kFlagResponder : 0) | ((field3 & 7u) << 4) |
                              (status & 0x0Fu));
    p[7] = local.family == NETC_AF_INET ? 4 : 6;
    std::memset(p + 8, 0, 16);
    std::memcpy(p + 8, local.addr, local.family == NETC_AF_INET ? 4 : 16);
    std::memcpy(p + 24, mac, 6);
    p[30] = nameLength;
    std::memcpy(p + 31, name, nameLength);
    writeBE16(p + 31 + nameLength, dataLength);
    std::memcpy(p + 33 + nameLength, data, dataLength);
    flagsOffset = kFlagsOffset;
    packetLength = total;
    port = localPort;
    // A record still waiting in a send queue keeps its busy mark.
    tx.dest.port = localPort;
    tx.dest.addr = dest;
    // Refers to the packet itself, so a later setStatus() shows in the next send without a
    // rebuild.
    tx.data = packet;
    tx.length = total;
    return HLIB_OK;
}

// A zero flagsOffset means that no packet has been built. Only the low four bits change: 0x21 with
// status 3 becomes 0x23.
uint32 HsdpService::setStatus(unsigned char newStatus) {
    if (flagsOffset == 0 || newStatus > 15) {
        return HSDP_E_PARAM;
    }
    status = newStatus;
    packet[flagsOffset] = static_cast<uint8>((packet[flagsOffset] & 0xF0u) | newStatus);
    return HLIB_OK;
}

uint32 HsdpService::getStatus() const {
    return flagsOffset == 0 ? HSDP_E_PARAM : status;
}

bool HsdpService::sameName(const uint8* otherName, uint8 otherLength) const {
    return otherLength == nameLength && std::memcmp(otherName, name, nameLength) == 0;
}

// Each length is checked before the bytes it covers are read. The host record is zeroed even when
// the result is false.
bool parseDatagram(const uint8* d, uint32 length, const netc_addr& local, const netc_addr& source,
                   _HSDP_HOST_INFO& host) {
    std::memset(&host, 0, sizeof host);
    if (length < kMinDatagram || std::memcmp(d, kMagic, 4) != 0) {
        return false;
    }
    const uint32 L = readBE16(d + 4);
    // The length field does not count the first six bytes, so a value of 41 needs at least 47
    // received bytes. Extra bytes at the end are ignored.
    if (L < kLengthMin || L > kLengthMax || L + 6 > length) {
        return false;
    }
    const uint32 n = d[30];
    if (n == 0 || n + kHeaderSize > L + 6) {
        return false;
    }
    const uint32 dl = readBE16(d + 31 + n);
    if (dl > HSDP_DATA_MAX || n + dl + kHeaderSize != L + 6) {
        return false;
    }
    const uint8 flags = d[6];
    host.role = (flags & kFlagResponder) != 0 ? HSDP_ROLE_RESPONDER : HSDP_ROLE_LISTENER;
    host.field3 = static_cast<uint8>((flags >> 4) & 7u);
    host.status = static_cast<uint8>(flags & 0x0Fu);
    // Any family byte other than 6 is read as IPv4; the raw byte is kept in host.family.
    host.addr.family = d[7] == 6 ? NETC_AF_INET6 : NETC_AF_INET;
    std::memcpy(host.addr.addr, d + 8, d[7] == 6 ? 16 : 4);
    std::memcpy(host.mac, d + 24, 6);
    host.nameLength = static_cast<uint8>(n);
    std::memcpy(host.name, d + 31, n);
    host.dataLength = static_cast<uint16>(dl);
    std::memcpy(host.data, d + 33 + n, dl);
    host.localAddr = local;
    host.srcAddr = source;
    std::memcpy(host.magic, d, 4);
    host.flags = flags;
    host.family = d[7];
    return true;
}

// Compares identity only. MAC, status, field3 and data are left out, so a change in them is still
// the same host.
bool sameHost(const _HSDP_HOST_INFO& a, const _HSDP_HOST_INFO& b) {
    return a.role == b.role && addrEqual(a.addr, b.addr) && addrEqual(a.srcAddr, b.srcAddr) &&
           addrEqual(a.localAddr, b.localAddr) && a.nameLength == b.nameLength &&
           std::memcmp(a.name, b.name, a.nameLength) == 0;
}

HsdpLocalHost::HsdpLocalHost() {
    tx.busy = 0;
    initialize();
}

void HsdpLocalHost::initialize() {
    std::memset(&info, 0, sizeof info);
    (void)oswrap_svcInitTimerMs(&timer);
    changed = 0;
    valid = 0;
    // The record may still be queued for sending, so its busy mark must survive the wipe.
    const uint32 busy = tx.busy;
    std::memset(&tx, 0, sizeof tx);
    tx.busy = busy;
}

uint32 HsdpLocalHost::setHost(const _HSDP_HOST_INFO& host) {
    info = host;
    valid = 1;
    changed = 1;
    (void)oswrap_svcStartOneshotTimerMs(&timer, kHostTimeoutMs);
    return HLIB_OK;
}

// Every call restarts the timeout, even when nothing differs. The result is also true while an
// earlier change still waits for callback().
bool HsdpLocalHost::updateHost(const _HSDP_HOST_INFO& host) {
    const bool differs =
        info.role != host.role || info.field3 != host.field3 || info.status != host.status ||
        !addrEqual(info.addr, host.addr) || std::memcmp(info.mac, host.mac, 6) != 0 ||
        info.nameLength != host.nameLength || std::memcmp(info.name, host.name, host.nameLength) != 0 ||
        info.dataLength != host.dataLength || std::memcmp(info.data, host.data, host.dataLength) != 0 ||
        !addrEqual(info.localAddr, host.localAddr) || !addrEqual(info.srcAddr, host.srcAddr);
    if (differs) {
        info = host;
        changed = 1;
    }
    if (valid == 0) {
        valid = 1;
        changed = 1;
    }
    (void)oswrap_svcStartOneshotTimerMs(&timer, kHostTimeoutMs);
    return changed != 0;
}

bool HsdpLocalHost::runTimeoutProcess() {
    // Any timer result other than OSWRAP_E_OK counts as expired. Clearing valid makes each expiry
    // report true just once.
    if (valid == 0 || oswrap_svcCheckOneshotTimerMs(&timer) == OSWRAP_E_OK) {
        return false;
    }
    valid = 0;
    changed = 1;
    return true;
}

// Asks for removal only after the loss of the host has been passed on, so a timed-out host must
// stay listed until then.
void HsdpLocalHost::callback(const HsdpList<HsdpObserver, kMaxObservers>* observers, bool& remove) {
    remove = false;
    if (changed == 0) {
        return;
    }
    for (unsigned k = 0; observers != nullptr && k < observers->size(); ++k) {
        (void)(*observers)[k]->callback(&info, valid);
    }
    changed = 0;
    remove = valid == 0;
}

// Leaves changed alone, so a pending change still goes out through callback().
void HsdpLocalHost::initialCallback(HSDP_CALLBACK cb) const {
    if (valid != 0 && cb != nullptr) {
        (void)cb(&info, 1);
    }
}

} // namespace HSDP
