// Up to 112 VCOM sockets of one owner: the collection is their wake-up function and runs only
// the callbacks of those that raised an event.
#ifndef VCOM_COLLECTION_H
#define VCOM_COLLECTION_H

#include <atomic>
#include <map>

#include "VComDefs.h"
#include "hlib_HVector.h"

namespace VCOM {

class VComCollection : public IVComWakeupFunction {
public:
    static constexpr uint32 kMaxInstances = 112;

    VComCollection();
    ~VComCollection() override;
    VComCollection(const VComCollection&) = delete;
    VComCollection& operator=(const VComCollection&) = delete;

    uint32 start(IVComWakeupFunction& owner);
    uint32 stop();
    // 0x80000000 when full or already held; the instance is started with this collection as its
    // wake-up function.
    uint32 addInstance(unsigned int userId, IVCom& instance);
    // 0x80000000 when not held; a held instance is stopped.
    uint32 removeInstance(IVCom& instance);
    unsigned int getInstanceCountByUserId(unsigned int userId) const;
    IVCom* getInstanceByUserId(unsigned int userId, unsigned int n) const;
    IVCom* getInstance(unsigned int i) const;
    unsigned int size() const;

    uint32 wakeup(unsigned short ownerTaskId, IVCom& instance) override;
    // Runs the callbacks of the instances marked since the last pass, each at most once.
    uint32 runCallback(IVComCallback& callback);

    uint32 enterCriticalSection() const;
    uint32 leaveCriticalSection() const;

private:
    HLIB::HVector<IVCom*> m_list;
    std::map<IVCom*, bool> m_flags;
    std::multimap<uint32, IVCom*> m_byUser;
    unsigned short m_sem;
    bool m_semCreated;
    std::atomic<IVComWakeupFunction*> m_owner;
};

}  // namespace VCOM

#endif  // VCOM_COLLECTION_H
