// A field's three locks over one HFastLock and a control semaphore: get shared, set and control
// exclusive and recursive for the holding task.
#ifndef DEVCTRL_PRMSEMAPHORE_H
#define DEVCTRL_PRMSEMAPHORE_H

#include "hlib_HFastLock.h"
#include "mms_IMutex.h"

#include <atomic>

namespace DeviceControl {

// Tasks are operating-system thread ids (HLIB::HFastLock::getTaskId), never the kernel layer's
// task ids. A lock operation answers the task-id query's result, or the underlying lock's
// failure when that could not be taken. The try-locks never take anything: they answer
// 0x80000000 ("not taken"), so no caller goes on believing it holds a lock.
class PrmSemaphore : public MMS::IMutex {
public:
    enum CATEGORY_OF_SemType : uint32 { SEM_TYPE_GET = 0, SEM_TYPE_SET = 1, SEM_TYPE_CTRL = 2 };

    // -2 marks a holder whose task id could not be determined.
    static constexpr uint64 kNoHolder = HLIB::HFastLock::kNoTask;
    static constexpr uint64 kUnknownHolder = ~uint64(1);

    // An id of 0 stands for no semaphore. The set lock does not wait on prmSemId; the id only
    // decides whether a misplaced set unlock reports a debug break.
    PrmSemaphore(uint16 prmSemId, uint16 ctrlSemId, HLIB::HFastLock::Callback lockCallback,
                 HLIB::HFastLock::Callback unlockCallback);

    uint32 getPrmLock() override;
    uint32 getPrmUnlock() override;
    uint32 getPrmTryLock() override;
    uint32 setPrmLock() override;
    uint32 setPrmUnlock() override;
    uint32 setPrmTryLock() override;
    uint32 ctrlLock() override;
    uint32 ctrlUnlock() override;
    uint32 ctrlTryLock() override;

    // Kinds above SEM_TYPE_CTRL: 0x80000000.
    uint32 lock(uint32 kind);
    uint32 unlock(uint32 kind);
    uint32 waiSemHelper(uint32 kind, uint64 task);
    uint32 sigSemHelper(uint32 kind, uint64 task);
    // Drops every hold of the fast lock and forgets every holder; the control semaphore stays
    // as it is.
    uint32 forceUnlok();

    [[nodiscard]] uint16 prmSemId() const { return m_semId[SEM_TYPE_SET]; }
    [[nodiscard]] uint16 ctrlSemId() const { return m_semId[SEM_TYPE_CTRL]; }

private:
    static constexpr uint32 kKinds = 3;

    uint64 holder(uint32 kind) const { return m_holder[kind].load(std::memory_order_relaxed); }
    void setHolder(uint32 kind, uint64 task, uint16 nesting);

    uint16 m_semId[kKinds];
    // Other threads read a kind's holder and nesting without a lock; only the thread that holds
    // (or has just taken) the underlying lock writes them.
    std::atomic<uint64> m_holder[kKinds];
    std::atomic<uint16> m_nesting[kKinds];
    HLIB::HFastLock m_fastLock;
};

} // namespace DeviceControl

#endif // DEVCTRL_PRMSEMAPHORE_H
