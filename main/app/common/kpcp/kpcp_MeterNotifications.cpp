/*
 * Routes a decoded notification to the processor. createMeterNotificationMap has to run first;
 * getMeterNotification then finds the handler for an address, and its process method checks the
 * argument types before it unpacks them by position into one processor call.
 */
#include "kpcp_MeterNotifications.h"

#include "hlib_cfg.h"
#include "kpcp_NotificationArgs.h"

#include <string_view>

namespace KPCP {

namespace {

constexpr char kSourceFile[] = "main/app/common/kpcp/kpcp_MeterNotifications";
constexpr uint32 kFailed = 0x80000000u;

}  // namespace

uint32 MeterNotification::process(IMeterNotificationProcessor* processor, const std::vector<HVariant>* arguments) {
    // The type check comes last because it dereferences arguments, and it must pass before a[0] to
    // a[4] are read.
    if (processor == nullptr || arguments == nullptr || !argumentsMatch(*arguments, "iiiib")) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return kFailed;
    }
    const std::vector<HVariant>& a = *arguments;
    const uint32 r = processor->processMeterNotification(a[0].toUInt32(), a[1].toUInt32(), a[2].toUInt32(),
                                                         a[3].toUInt32(), a[4].getBinaryLength(), a[4].toBinary());
    // Any failure code of the processor is reduced to 0x80000000, and other results become 0.
    return HLIB_FAILED(r) ? kFailed : 0;
}

uint32 PlayerStatusNotification::process(IMeterNotificationProcessor* processor,
                                         const std::vector<HVariant>* arguments) {
    if (processor == nullptr || arguments == nullptr || !argumentsMatch(*arguments, "iiiiiiiiibiiib")) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return kFailed;
    }
    const std::vector<HVariant>& a = *arguments;
    // Positions 9 and 13 are the blobs, each passed as length, then pointer. Positions 11 and 12
    // are read as signed, so -1 stays -1.
    const uint32 r = processor->processPlayerStatusNotification(
        a[0].toUInt32(), a[1].toUInt32(), a[2].toUInt32(), a[3].toUInt32(), a[4].toUInt32(), a[5].toUInt32(),
        a[6].toUInt32(), a[7].toUInt32(), a[8].toUInt32(), a[9].getBinaryLength(), a[9].toBinary(),
        a[10].toUInt32(), a[11].toInt32(), a[12].toInt32(), a[13].getBinaryLength(), a[13].toBinary());
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return kFailed;
    }
    return 0;
}

uint32 MeterNotificationCollection::createMeterNotificationMap() {
    std::unique_ptr<IMeterNotification> kinds[] = {std::make_unique<MeterNotification>(),
                                                   std::make_unique<PlayerStatusNotification>()};
    for (auto& kind : kinds) {
        const std::string name = kind->getName();
        // An existing entry is kept, so a repeated call leaves pointers already handed out valid.
        m_map.try_emplace(name, std::move(kind));
    }
    return 0;
}

IMeterNotification* MeterNotificationCollection::getMeterNotification(const char* address) const {
    if (address == nullptr) return nullptr;
    // The map's transparent comparison allows this lookup without building a std::string. The map
    // keeps ownership of the result, which is valid only until freeMeterNotificationMap.
    const auto it = m_map.find(std::string_view(address));
    return it == m_map.end() ? nullptr : it->second.get();
}

uint32 MeterNotificationCollection::freeMeterNotificationMap() {
    m_map.clear();
    return 0;
}

}  // namespace KPCP
