// Reports the player sends on the command connection: connected and error.
#ifndef KPCP_NOTIFICATIONS_H
#define KPCP_NOTIFICATIONS_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KPCP {

// Receives the texts of reports that passed the shape check. A result that HLIB_FAILED accepts
// makes process fail; other results become 0, so their exact value is lost.
class INotificationProcessor {
public:
    virtual ~INotificationProcessor() {}
    virtual uint32 processTCPConnectedNotification(const char* text) = 0;
    virtual uint32 processErrorNotification(const char* first, const char* second) = 0;
};

// One kind of report: getName gives the map key, process the action. The two kinds here hold no
// state, so one object can serve repeated reports.
class INotification {
public:
    virtual ~INotification() {}
    [[nodiscard]] virtual const char* getName() const = 0;
    virtual uint32 process(INotificationProcessor* processor, const std::vector<HVariant>* arguments) = 0;
};

class TCPConnectedNotification : public INotification {
public:
    [[nodiscard]] const char* getName() const override { return "/KESTREL/tcpconnected"; }
    uint32 process(INotificationProcessor* processor, const std::vector<HVariant>* arguments) override;
};

class ErrorNotification : public INotification {
public:
    [[nodiscard]] const char* getName() const override { return "/KESTREL/error"; }
    uint32 process(INotificationProcessor* processor, const std::vector<HVariant>* arguments) override;
};

class NotificationCollection {
public:
    NotificationCollection() = default;
    ~NotificationCollection() { (void)freeNotificationMap(); }
    NotificationCollection(const NotificationCollection&) = delete;
    NotificationCollection& operator=(const NotificationCollection&) = delete;

    uint32 createNotificationMap();
    // Exact match, case included; null when unknown.
    [[nodiscard]] INotification* getNotification(const char* address) const;
    // Destroys the handlers, so pointers from getNotification dangle afterwards. The destructor
    // calls it too; a second call just finds an empty map.
    uint32 freeNotificationMap();

private:
    // The transparent std::less<> lets getNotification search with a string_view, without building
    // a std::string for the look-up.
    std::map<std::string, std::unique_ptr<INotification>, std::less<>> m_map;
};

}  // namespace KPCP

#endif  // KPCP_NOTIFICATIONS_H
