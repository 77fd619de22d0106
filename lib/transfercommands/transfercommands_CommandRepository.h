// The meeting point of file-transfer clients and their communicator: a fixed number of command
// slots, handed to the communicator in the order of their latest queuing.
#ifndef TRANSFERCOMMANDS_COMMANDREPOSITORY_H
#define TRANSFERCOMMANDS_COMMANDREPOSITORY_H

#include "mms_SetOrderNotifyWrapper.h"
#include "notifyqueue_OrderedNotifyCore.h"
#include "transfercommands_ICommunicator.h"
#include "transfercommands_IMutex.h"
#include "transfercommands_IRepository.h"
#include "transfercommands_ITrigger.h"
#include "transfercommands_SearchCondition.h"

namespace TCM {

// Every public operation of an initialised repository runs under the creator's mutex, and the
// trigger is called with it held. Before initialize succeeds every operation answers
// 0x80000004 (a placement without path 0x80000002).
class CommandRepository : public IRepository, public ICommunicator {
public:
    CommandRepository();
    ~CommandRepository() override;
    CommandRepository(CommandRepository const&) = delete;
    CommandRepository& operator=(CommandRepository const&) = delete;

    // count zeroed slots and a queue with one entry per slot; trigger and mutex may be null and
    // are not owned. 0x80000003 for count 0 or no memory, 0x80000004 the second time.
    [[nodiscard]] uint32 initialize(unsigned int count, ITrigger* trigger, IMutex* mutex);

    uint32 refer(T_COMMAND_INFO const** info, unsigned int index) const override;
    uint32 takeContents(unsigned int* index, T_COMMAND_CONTENTS** contents, unsigned int owner) override;
    uint32 drive(CATEGORY_TCM_ACTION action, unsigned int index, unsigned int owner, bool flag) override;
    uint32 abort(unsigned int index, unsigned int owner) override;
    uint32 sendFile(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                    unsigned int* index) override;
    uint32 sendHash(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                    unsigned int* index) override;
    uint32 receiveFile(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                       unsigned int* index) override;
    uint32 receiveHash(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                       unsigned int* index) override;
    uint32 sendFile(unsigned int value, char const* path, unsigned int owner, netc_addr const& address,
                    unsigned int* index) override;
    uint32 sendHash(unsigned int value, char const* path, unsigned int owner, netc_addr const& address,
                    unsigned int* index) override;
    uint32 receiveFile(unsigned int value, char const* path, unsigned int owner, netc_addr const& address,
                       unsigned int* index) override;
    uint32 receiveHash(unsigned int value, char const* path, unsigned int owner, netc_addr const& address,
                       unsigned int* index) override;
    uint32 sendEvent(unsigned int value, char const* name, char const* path, unsigned int owner,
                     unsigned short port) override;
    uint32 sendEvent(unsigned int value, char const* name, char const* path, unsigned int owner,
                     netc_addr const& address) override;
    uint32 cancel(unsigned int index, unsigned int owner) override;
    uint32 search(unsigned int* index, unsigned int owner) const override;
    uint32 watch(T_COMMAND_PROGRESS const** progress, unsigned int index) const override;
    uint32 release(unsigned int index, unsigned int owner) override;

    uint32 next(unsigned int* index) override;
    uint32 start(unsigned int index, unsigned int total) override;
    uint32 update(unsigned int index, unsigned int amount, unsigned char const* data, unsigned int size,
                  bool last) override;
    uint32 fail(unsigned int index, unsigned int code) override;
    uint32 release(unsigned int index) override;

protected:
    // The operations without the mutex, for a caller that holds it.
    uint32 _refer(T_COMMAND_INFO const** info, unsigned int index) const;
    uint32 _takeContents(unsigned int* index, T_COMMAND_CONTENTS** contents, unsigned int owner);
    uint32 _drive(CATEGORY_TCM_ACTION action, unsigned int index, unsigned int owner, bool flag);
    uint32 _abort(unsigned int index, unsigned int owner);
    // Every placement: send, receive and event operations.
    uint32 _add(CATEGORY_TCM_ACTION action, unsigned int value, char const* name, char const* path,
                unsigned int owner, unsigned short port, netc_addr const& address, unsigned int* index, bool flag);
    uint32 _cancel(unsigned int index, unsigned int owner);
    uint32 _search(unsigned int* index, unsigned int owner) const;
    uint32 _watch(T_COMMAND_PROGRESS const** progress, unsigned int index) const;
    uint32 _release(unsigned int index, unsigned int owner);
    uint32 _next(unsigned int* index);
    uint32 _start(unsigned int index, unsigned int total);
    uint32 _update(unsigned int index, unsigned int amount, bool last);
    uint32 _fail(unsigned int index, unsigned int code);
    uint32 _release(unsigned int index);

private:
    template <class Op> uint32 locked(Op op) const;
    uint32 add(CATEGORY_TCM_ACTION action, unsigned int value, char const* name, char const* path,
               unsigned int owner, unsigned short port, netc_addr const& address, unsigned int* index, bool flag);
    [[nodiscard]] bool find(ISearchCondition const& condition, unsigned int* index) const;
    uint32 write(unsigned int index, CATEGORY_TCM_ACTION action, unsigned int value, char const* name,
                 char const* path, unsigned int owner, unsigned short port, netc_addr const& address, bool flag);
    void clear(unsigned int index);
    uint32 complete(unsigned int index);
    void queue(unsigned int index);
    uint32 triggerCommunication(unsigned int owner);
    uint32 triggerTask(unsigned int owner);

    bool m_initialized;
    ITrigger* m_trigger;
    IMutex* m_mutex;
    uint32 m_count;
    T_REPOSITORY_ITEM* m_slots;
    OrderedNotify::OrderedNotifyCore* m_core;
    OrderedNotify::ISetOrderedNotify* m_notifier;
};

} // namespace TCM

#endif // TRANSFERCOMMANDS_COMMANDREPOSITORY_H
