/*
 * Maps a report's address to a handler object and lets that handler forward the arguments to a
 * processor. The map must be filled first; a caller then looks up the address and calls process on
 * the result. There the count and kinds are checked before an element is read, so a report of the
 * wrong shape does not reach the processor. Null pointers, a wrong shape and a failing processor
 * end in the same code, 0x80000000, after a debug break that carries the line.
 */
#include "kpcp_Notifications.h"

#include "hlib_cfg.h"
#include "kpcp_NotificationArgs.h"

#include <string_view>

namespace KPCP {

namespace {

constexpr char kSourceFile[] = "main/app/common/kpcp/kpcp_Notifications";
constexpr uint32 kFailed = 0x80000000u;

uint32 failed(unsigned int line) {
    (void)hlib_cfg_dbgbrk(kSourceFile, line);
    return kFailed;
}

}  // namespace

uint32 TCPConnectedNotification::process(INotificationProcessor* processor, const std::vector<HVariant>* arguments) {
    if (processor == nullptr || arguments == nullptr || !argumentsMatch(*arguments, "s")) return failed(__LINE__);
    const uint32 r = processor->processTCPConnectedNotification((*arguments)[0].toString());
    return HLIB_FAILED(r) ? failed(__LINE__) : 0;
}

uint32 ErrorNotification::process(INotificationProcessor* processor, const std::vector<HVariant>* arguments) {
    if (processor == nullptr || arguments == nullptr || !argumentsMatch(*arguments, "ss")) return failed(__LINE__);
    const uint32 r = processor->processErrorNotification((*arguments)[0].toString(), (*arguments)[1].toString());
    return HLIB_FAILED(r) ? failed(__LINE__) : 0;
}

uint32 NotificationCollection::createNotificationMap() {
    std::unique_ptr<INotification> kinds[] = {std::make_unique<TCPConnectedNotification>(),
                                              std::make_unique<ErrorNotification>()};
    for (auto& kind : kinds) {
        const std::string name = kind->getName();
        // An address already present keeps its handler, so a repeated call does not invalidate
        // pointers handed out earlier. The name is copied before kind is moved from.
        m_map.try_emplace(name, std::move(kind));
    }
    return 0;
}

INotification* NotificationCollection::getNotification(const char* address) const {
    if (address == nullptr) return nullptr;
    const auto it = m_map.find(std::string_view(address));
    return it == m_map.end() ? nullptr : it->second.get();
}

uint32 NotificationCollection::freeNotificationMap() {
    m_map.clear();
    return 0;
}

}  // namespace KPCP
