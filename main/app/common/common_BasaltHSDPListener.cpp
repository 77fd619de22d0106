/*
 * Announces this host's services through HSDP and lists the hosts that the discovery service has
 * found. A user calls initialize, sets the addresses and host name, adds services and then calls
 * start; setUp packs the stored values into one setup per service and keeps the returned handle
 * for stop and setSessionEmpty. Notifications arrive at the single function subscriber, which
 * passes them to the callbacks in a shared, mutex-guarded list. Listener and responder are
 * singletons over the same base class and share that list and the function table.
 */
#include "common_BasaltHSDPListener.h"

#include "hlib_cfg.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <mutex>

namespace BASALT {

namespace {

constexpr const char* kSourceFile = "common_BasaltHSDPListener.cpp";

// Calls to the discovery service go through this table, so replacing it redirects both singletons
// at once.
HSDPFunctions gFunctions{hsdp_startup, hsdp_cleanup,       hsdp_subscribe,    hsdp2_setup,
                         hsdp2_clear,  hsdp2_changeStatus, hsdp_getNumOfHost, hsdp_getHostInfo};
// With these values initialize waits at most 50 times 100 ms, about 5 seconds, for a service that
// is not ready.
uint32 gSubscribeAttempts = 50;
uint32 gSubscribeIntervalMs = 100;

// Written by initialize/finalize, read by the subscriber on the discovery task.
struct CallbackList {
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<IBasaltHSDPCallback*> callbacks;
    // Number of callbacks running now; changed only under mutex, and idle is notified after each
    // decrease.
    uint32 inFlight = 0;
};
CallbackList gCallbackList;
// Set while this thread runs a callback: a callback that finalizes must not wait for itself.
thread_local bool tl_inCallback = false;

void addCallback(IBasaltHSDPCallback* callback) {
    std::lock_guard<std::mutex> lock(gCallbackList.mutex);
    std::vector<IBasaltHSDPCallback*>& list = gCallbackList.callbacks;
    // A callback object registered twice is still called once per notification.
    if (std::find(list.begin(), list.end(), callback) == list.end())
        list.push_back(callback);
}

// Returns only when no callback runs any more: the owner may be destroyed right after.
void removeCallback(IBasaltHSDPCallback* callback) {
    // A unique_lock is needed because the wait below must release the mutex; otherwise subscriber
    // could never lower inFlight.
    std::unique_lock<std::mutex> lock(gCallbackList.mutex);
    std::vector<IBasaltHSDPCallback*>& list = gCallbackList.callbacks;
    auto it = std::find(list.begin(), list.end(), callback);
    // Erased before waiting, so that no new call to this callback can begin while the running ones
    // finish.
    if (it != list.end())
        list.erase(it);
    if (!tl_inCallback)
        gCallbackList.idle.wait(lock, [] { return gCallbackList.inFlight == 0; });
}

// Runs under the discovery service's lock; the callbacks run outside the list's own mutex so
// that none can deadlock against finalize. A callback is called only while it is still listed.
uint32 subscriber(const _HSDP_HOST_INFO*, uint8) {
    // Iterating over a copy lets callbacks be added or removed during the round; one added
    // meanwhile is first called at the next notification.
    std::vector<IBasaltHSDPCallback*> copy;
    {
        std::lock_guard<std::mutex> lock(gCallbackList.mutex);
        copy = gCallbackList.callbacks;
    }
    for (IBasaltHSDPCallback* c : copy) {
        {
            std::lock_guard<std::mutex> lock(gCallbackList.mutex);
            std::vector<IBasaltHSDPCallback*> const& list = gCallbackList.callbacks;
            // Looked up again for each callback, because an earlier one in this round may have
            // removed it.
            if (c == nullptr || std::find(list.begin(), list.end(), c) == list.end())
                continue;
            // Counted under the same lock as the lookup: removeCallback either takes the entry out
            // first, or sees the count and waits.
            ++gCallbackList.inFlight;
        }
        tl_inCallback = true;
        (void)c->onHSDPCallback();
        tl_inCallback = false;
        {
            std::lock_guard<std::mutex> lock(gCallbackList.mutex);
            --gCallbackList.inFlight;
        }
        gCallbackList.idle.notify_all();
    }
    return 0;
}

// An address text as the setup's address field; one that does not convert goes out as zeros.
netc_addr toAddress(const std::string& text) {
    netc_addr a;
    std::memset(&a, 0, sizeof a);
    // A failed conversion may leave part of the address written, hence the second clearing; the
    // family is still set so that the result is the IPv4 address 0.0.0.0.
    if (HLIB_FAILED(vsock_pton(NETC_AF_INET, text.c_str(), &a))) {
        std::memset(&a, 0, sizeof a);
        a.family = NETC_AF_INET;
    }
    return a;
}

void logLine(unsigned line, const char* format, uint32 code) {
    hlib_cfg_devicelog_head(kSourceFile, line);
    hlib_cfg_devicelog_msg(format, static_cast<unsigned>(code));
}

uint32 failureBit(uint32 r) {
    return HLIB_FAILED(r) ? BasaltHSDPAbstract::E_FAIL : 0;
}

} // namespace

void BasaltHSDPAbstract::ServiceInfo::set(const char* serviceName, const char* serviceData) {
    name = serviceName;
    data = serviceData;
    // -1 stands for no setup; stop puts the same value back.
    handle = -1;
}

HSDPFunctions BasaltHSDPAbstract::realFunctions() {
    return HSDPFunctions{hsdp_startup, hsdp_cleanup,       hsdp_subscribe,    hsdp2_setup,
                         hsdp2_clear,  hsdp2_changeStatus, hsdp_getNumOfHost, hsdp_getHostInfo};
}

// Assigned without a lock, so it has to happen before other threads use the service; realFunctions
// supplies the table to restore.
void BasaltHSDPAbstract::setFunctions(const HSDPFunctions& functions) {
    gFunctions = functions;
}

const HSDPFunctions& BasaltHSDPAbstract::functions() {
    return gFunctions;
}

// With 0 attempts initialize subscribes once and does not wait.
void BasaltHSDPAbstract::setSubscribeRetry(uint32 attempts, uint32 intervalMs) {
    gSubscribeAttempts = attempts;
    gSubscribeIntervalMs = intervalMs;
}

BasaltHSDPAbstract::BasaltHSDPAbstract() : m_callback(nullptr), m_mac{0, 0, 0, 0, 0, 0} {}

BasaltHSDPAbstract::~BasaltHSDPAbstract() {}

uint32 BasaltHSDPAbstract::initialize(const char* manufacturer, const char* product,
                                      IBasaltHSDPCallback* callback) {
    // A non-empty m_product marks the object as initialised, so a second call fails until finalize
    // has cleared it.
    if (manufacturer == nullptr || product == nullptr || !m_product.empty())
        return E_FAIL;
    m_manufacturer = manufacturer;
    m_product = product;
    m_callback = callback;
    if (callback != nullptr)
        addCallback(callback);

    const uint32 started = functions().startup();
    // When the service is already started no second subscription is made; the callback is by now
    // in the list that subscriber walks.
    if (HLIB_FAILED(started))
        return started == HSDP_E_EXISTS ? 0 : E_FAIL;

    // Only a service that is not ready yet is waited for; any other refusal is final, and the
    // caller (a thread's constructor) must not hang on it.
    uint32 r = functions().subscribe(subscriber);
    for (uint32 attempt = 0; r == HSDP_E_NOT_INIT && attempt < gSubscribeAttempts; ++attempt) {
        (void)oswrap_WaiTsk(gSubscribeIntervalMs);
        r = functions().subscribe(subscriber);
    }
    if (!HLIB_FAILED(r))
        return 0;
    logLine(__LINE__, "[E] BasaltHSDPAbstract::initialize - hsdp_subscribe error 0x%08x\n", r);
    (void)functions().cleanup();
    // Undoes the registration so that the caller may destroy its callback after the failure;
    // clearing m_product below allows another try.
    if (m_callback != nullptr)
        removeCallback(m_callback);
    m_manufacturer.clear();
    m_product.clear();
    m_callback = nullptr;
    return E_FAIL;
}

// The stored state is cleared even when cleanup fails, and the failure is still reported. The list
// of services is left as it is.
uint32 BasaltHSDPAbstract::finalize() {
    const uint32 r = functions().cleanup();
    if (m_callback != nullptr)
        removeCallback(m_callback);
    m_manufacturer.clear();
    m_product.clear();
    m_callback = nullptr;
    return failureBit(r);
}

uint32 BasaltHSDPAbstract::setUp(ServiceInfo& service) {
    // The setup's name length is one byte; a longer name cannot be announced whole.
    if (service.name.size() > HSDP_NAME_MAX)
        return HSDP_E_PARAM;
    // Three length-prefixed texts in the order getServices reads them back: manufacturer, product,
    // host name. Each takes at most 256 bytes, so the total of 768 fits the 16-bit dataLength.
    std::vector<unsigned char> info;
    (void)addExInfo(info, m_manufacturer);
    (void)addExInfo(info, m_product);
    (void)addExInfo(info, m_hostName);

    _T_HSDP_NETWORK_SETUP_PROPERTY setup;
    std::memset(&setup, 0, sizeof setup);
    setup.role = role();
    std::memcpy(setup.mac, m_mac, sizeof setup.mac);
    setup.reserved = NETC_AF_INET;
    setup.localAddr = toAddress(m_ipAddress);
    setup.mask = toAddress(m_netmask);
    setup.port = kPort;
    setup.multicastAddr = toAddress(kMulticastGroup);
    setup.nameLength = static_cast<uint8>(service.name.size());
    // name and data point into service and the local info, so both must stay alive and unchanged
    // until the setup call returns.
    setup.name = reinterpret_cast<const uint8*>(service.name.data());
    setup.interval = kInterval;
    setup.dataLength = static_cast<uint16>(info.size());
    setup.data = info.data();
    int handle = service.handle;
    const uint32 r = functions().setup(&handle, &setup);
    // Stored whatever the result, so the entry holds what the call left in handle.
    service.handle = handle;
    return r;
}

uint32 BasaltHSDPAbstract::start() {
    uint32 combined = 0;
    for (ServiceInfo& s : m_services) {
        const uint32 r = setUp(s);
        // Collecting the codes keeps one service's failure visible after later ones succeed; the
        // loop goes on past failures other than HSDP_E_NO_ENTRY.
        combined |= r;
        if (r == HSDP_E_NO_ENTRY)
            break;
    }
    return failureBit(combined);
}

uint32 BasaltHSDPAbstract::start(const char* name, const char* data) {
    if (name == nullptr || data == nullptr)
        return E_FAIL;
    auto it = find(name, data);
    // A service that was never added is no error: nothing is announced and the result is 0.
    if (it == m_services.end())
        return 0;
    const uint32 r = setUp(*it);
    if (r == HSDP_E_EXISTS) {
        logLine(__LINE__, "[i] BasaltHSDPAbstract::start - hsdp2_setup already 0x%08x\n", r);
        return 0;
    }
    if (HLIB_FAILED(r)) {
        logLine(__LINE__, "[E] BasaltHSDPAbstract::start - hsdp2_setup error 0x%08x\n", r);
        return E_FAIL;
    }
    return 0;
}

uint32 BasaltHSDPAbstract::stop() {
    for (ServiceInfo& s : m_services) {
        (void)functions().clear(s.handle);
        s.handle = -1;
    }
    return 0;
}

uint32 BasaltHSDPAbstract::stop(const char* name, const char* data) {
    if (name == nullptr || data == nullptr)
        return E_FAIL;
    auto it = find(name, data);
    if (it != m_services.end()) {
        (void)functions().clear(it->handle);
        it->handle = -1;
    }
    return 0;
}

// Changed addresses, host name or MAC are only stored by their setters; this sets the services up
// again with the new values.
uint32 BasaltHSDPAbstract::refresh() {
    (void)stop();
    return start();
}

BasaltHSDPAbstract::ServiceList::iterator BasaltHSDPAbstract::find(const char* name, const char* data) {
    if (name == nullptr)
        return m_services.end();
    return std::find_if(m_services.begin(), m_services.end(), [&](const ServiceInfo& s) {
        // A null data matches any data, so the first service of that name is found.
        return s.name == name && (data == nullptr || s.data == data);
    });
}

uint32 BasaltHSDPAbstract::addService(const char* name, const char* data) {
    if (name == nullptr || data == nullptr)
        return E_FAIL;
    auto it = find(name, data);
    if (it != m_services.end()) {
        it->set(name, data);
    } else {
        ServiceInfo s;
        s.set(name, data);
        m_services.push_back(s);
    }
    return 0;
}

uint32 BasaltHSDPAbstract::removeService(const char* name, const char* data) {
    if (name == nullptr)
        return E_FAIL;
    // Searches afresh after each erase because the old iterator is no longer valid. With null data
    // every service of that name goes. Only the list entry is erased, so stop the service first,
    // while its handle is still known.
    for (auto it = find(name, data); it != m_services.end(); it = find(name, data))
        m_services.erase(it);
    return 0;
}

uint32 BasaltHSDPAbstract::setSessionEmpty(const char* name, const char* data, bool empty) {
    if (name == nullptr)
        return E_FAIL;
    // With null data only the first service of that name changes its status.
    auto it = find(name, data);
    if (it == m_services.end())
        return E_FAIL;
    return failureBit(functions().changeStatus(it->handle, empty ? 1 : 0));
}

uint32 BasaltHSDPAbstract::setMACAddress(const unsigned char* mac, unsigned int length) {
    // Zeroed first, so a shorter address leaves zeros at the end and null gives all zeros; excess
    // bytes are cut off.
    std::memset(m_mac, 0, sizeof m_mac);
    if (mac != nullptr)
        std::memcpy(m_mac, mac, std::min<size_t>(length, sizeof m_mac));
    return 0;
}

uint32 BasaltHSDPAbstract::setIPAddress(const char* address, const char* mask) {
    m_ipAddress = address != nullptr ? address : "0.0.0.0";
    m_netmask = mask != nullptr ? mask : "0.0.0.0";
    return 0;
}

uint32 BasaltHSDPAbstract::setHostName(const char* name) {
    m_hostName = name != nullptr ? name : "";
    return 0;
}

uint32 BasaltHSDPAbstract::addExInfo(std::vector<unsigned char>& out, const std::string& text) {
    // The length prefix is one byte: "AB" becomes 2, 'A', 'B', and a text of 300 characters is cut
    // to 255.
    const size_t n = std::min<size_t>(text.size(), 255);
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    return 0;
}

// Reverses addExInfo and appends to out without clearing it. The bytes 2, 'A', 'B', 0, 1, 'C' give
// "AB", "" and "C".
uint32 BasaltHSDPAbstract::getExInfo(std::vector<std::string>& out, const unsigned char* bytes,
                                     unsigned int length) const {
    if (bytes == nullptr || length == 0)
        return E_FAIL;
    std::string current;
    unsigned int pending = 0;
    for (unsigned int i = 0; i < length; ++i) {
        if (pending == 0) {
            current.clear();
            pending = bytes[i];
        } else {
            current.push_back(static_cast<char>(bytes[i]));
            --pending;
        }
        // Also true right after a length of 0, which is how an empty text gets its entry; a last
        // text cut short never gets here and is dropped.
        if (pending == 0)
            out.push_back(current);
    }
    return 0;
}

BasaltHSDPListener& BasaltHSDPListener::getInstance() {
    static BasaltHSDPListener instance;
    return instance;
}

// Returns 0 in every case; when the host count cannot be read the list is just empty. A null
// serviceName accepts all services.
uint32 BasaltHSDPListener::getServices(std::vector<ServiceRecord>& out, const char* serviceName) const {
    out.clear();
    uint32 count = 0;
    if (HLIB_FAILED(functions().getNumOfHost(&count)))
        return 0;
    const size_t nameLength = serviceName != nullptr ? std::strlen(serviceName) : 0;
    for (uint32 i = 0; i < count; ++i) {
        _HSDP_HOST_INFO host;
        std::memset(&host, 0, sizeof host);
        // A host whose entry cannot be read is passed over and the rest are still listed.
        if (HLIB_FAILED(functions().getHostInfo(i, &host)))
            continue;
        // Whole names only: "_hpa" is not "_hpa-scp".
        if (serviceName != nullptr &&
            (host.nameLength != nameLength || std::memcmp(host.name, serviceName, nameLength) != 0))
            continue;
        std::vector<std::string> texts;
        (void)getExInfo(texts, host.data, std::min<unsigned int>(host.dataLength, HSDP_DATA_MAX));
        // Without all three texts the fields below could not be filled, so the host is left out;
        // additional texts are ignored.
        if (texts.size() < 3)
            continue;
        ServiceRecord r;
        r.serviceName.assign(reinterpret_cast<const char*>(host.name), host.nameLength);
        char address[40] = "";
        // An address that cannot be printed gives an empty ipAddress, and the record is kept.
        if (HLIB_FAILED(vsock_ntop(&host.addr, address, sizeof address)))
            address[0] = '\0';
        r.ipAddress = address;
        std::memcpy(r.macAddress, host.mac, sizeof r.macAddress);
        r.manufacturer = texts[0];
        r.product = texts[1];
        r.hostName = texts[2];
        r.status = host.status;
        out.push_back(r);
    }
    return 0;
}

// Created at the first call and separate from the listener, with its own services, addresses and
// callback.
BasaltHSDPResponder& BasaltHSDPResponder::getInstance() {
    static BasaltHSDPResponder instance;
    return instance;
}

} // namespace BASALT
