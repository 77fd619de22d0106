// A set of VCOM sockets of one owner.
#include "VComCollection.h"

#include <vector>

#include "VComPlatform.h"

namespace VCOM {

// Keeps an owner's sockets in a list, a map of wake-up marks and a multimap by user id, which are
// filled and emptied together under one semaphore. Adding an instance starts it with the
// collection as its wake-up function, so an event sets the instance's mark and is passed on to the
// owner. The owner then calls runCallback, which clears the marks and runs the marked instances.
// Instances are started, stopped and run outside the semaphore.
VComCollection::VComCollection()
    : m_list(0, "VComCollection::m_ObjectList", kMaxInstances), m_sem(0), m_semCreated(false), m_owner(nullptr)
{
    if (HLIB_FAILED(VComACreSem(&m_sem, "SEM_VCC")))
        VComDebugOutput("VComCollection::VComACreSem - failed.\n");
    else
        m_semCreated = true;
}

// The instances are stopped but not deleted, as the collection does not own them. The containers
// are emptied after the stops, so a wake-up raised during a stop still finds its entry.
VComCollection::~VComCollection()
{
    std::vector<IVCom*> held;
    (void)enterCriticalSection();
    held.assign(m_list.begin(), m_list.end());
    (void)leaveCriticalSection();
    // A socket takes the socket layer's locks when it stops: never inside "SEM_VCC".
    for (IVCom* s : held) (void)s->stop();
    (void)enterCriticalSection();
    m_flags.clear();
    m_byUser.clear();
    (void)m_list.clear();
    (void)leaveCriticalSection();
}

uint32 VComCollection::enterCriticalSection() const
{
    if (!m_semCreated) {
        VComDebugOutput("VComCollection::enterCriticalSection - failed.\n");
        return VCOM_E_MAPPER;
    }
    return VComWaiSem(m_sem);
}

uint32 VComCollection::leaveCriticalSection() const
{
    if (!m_semCreated) {
        VComDebugOutput("VComCollection::leaveCriticalSection - failed.\n");
        return VCOM_E_MAPPER;
    }
    return VComSigSem(m_sem);
}

uint32 VComCollection::start(IVComWakeupFunction& owner)
{
    m_owner.store(&owner);
    return VCOM_OK;
}

uint32 VComCollection::stop()
{
    // Only the forwarding ends here. The instances stay held and wakeup still sets their marks,
    // which a later runCallback serves.
    m_owner.store(nullptr);
    return VCOM_OK;
}

uint32 VComCollection::addInstance(unsigned int userId, IVCom& instance)
{
    (void)enterCriticalSection();
    // The tests run left to right, so push_back is reached only for a new instance with room left,
    // and a failed push leaves nothing to undo in the two maps.
    const bool refused = m_list.size() >= kMaxInstances || m_flags.count(&instance) != 0 ||
                         HLIB_FAILED(m_list.push_back(&instance));
    if (!refused) {
        // The entry must exist before the start below, because wakeup refuses an instance it does
        // not find here.
        m_flags[&instance] = false;
        m_byUser.emplace(userId, &instance);
    }
    (void)leaveCriticalSection();
    if (refused) return VCOM_E_MAPPER;
    // Outside "SEM_VCC": starting takes the socket locks, which the wake-up path holds before it
    // takes "SEM_VCC".
    (void)instance.start(userId, *this);
    return VCOM_OK;
}

uint32 VComCollection::removeInstance(IVCom& instance)
{
    (void)enterCriticalSection();
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if (*it == &instance) {
            (void)m_list.erase(it);
            break;
        }
    }
    const bool held = m_flags.erase(&instance) != 0;
    // The caller gives no user id, so the multimap is searched by value. One match is enough,
    // since addInstance refuses an instance already held.
    for (auto it = m_byUser.begin(); it != m_byUser.end(); ++it) {
        if (it->second == &instance) {
            m_byUser.erase(it);
            break;
        }
    }
    (void)leaveCriticalSection();
    if (!held) return VCOM_E_MAPPER;
    (void)instance.stop();
    return VCOM_OK;
}

unsigned int VComCollection::getInstanceCountByUserId(unsigned int userId) const
{
    (void)enterCriticalSection();
    unsigned int n = (unsigned int)m_byUser.count(userId);
    (void)leaveCriticalSection();
    return n;
}

IVCom* VComCollection::getInstanceByUserId(unsigned int userId, unsigned int n) const
{
    IVCom* found = nullptr;
    (void)enterCriticalSection();
    auto range = m_byUser.equal_range(userId);
    // n counts down to the wanted entry: with two sockets for the user and n = 1, the first step
    // lowers n to 0 and the second socket is returned. An n past the last one ends the range and
    // gives null.
    for (auto it = range.first; it != range.second; ++it, --n) {
        if (n == 0) {
            found = it->second;
            break;
        }
    }
    (void)leaveCriticalSection();
    return found;
}

IVCom* VComCollection::getInstance(unsigned int i) const
{
    (void)enterCriticalSection();
    IVCom* found = i < m_list.size() ? m_list[i] : nullptr;
    (void)leaveCriticalSection();
    return found;
}

unsigned int VComCollection::size() const
{
    (void)enterCriticalSection();
    unsigned int n = m_list.size();
    (void)leaveCriticalSection();
    return n;
}

uint32 VComCollection::wakeup(unsigned short ownerTaskId, IVCom& instance)
{
    (void)enterCriticalSection();
    auto it = m_flags.find(&instance);
    uint32 result = VCOM_E_MAPPER;
    if (it != m_flags.end()) {
        // Set before the owner is told, so a pass that starts at once already finds the mark.
        it->second = true;
        if (IVComWakeupFunction* owner = m_owner.load()) (void)owner->wakeup(ownerTaskId, instance);
        result = VCOM_OK;
    }
    (void)leaveCriticalSection();
    return result;
}

uint32 VComCollection::runCallback(IVComCallback& callback)
{
    std::vector<IVCom*> pass;
    (void)enterCriticalSection();
    pass.reserve(m_flags.size());
    for (const auto& f : m_flags) pass.push_back(f.first);
    (void)leaveCriticalSection();
    // A callback may remove (and delete) any instance: each is looked up again before its turn.
    for (IVCom* s : pass) {
        (void)enterCriticalSection();
        auto it = m_flags.find(s);
        const bool marked = it != m_flags.end() && it->second;
        // Cleared before the callback runs: an event raised meanwhile sets the mark again and is
        // served by the next pass instead of being lost.
        if (marked) it->second = false;
        (void)leaveCriticalSection();
        if (marked) (void)s->runCallback(callback);
    }
    return VCOM_OK;
}

}  // namespace VCOM
