// The communicator's side of the transfer command repository.
#ifndef TRANSFERCOMMANDS_ICOMMUNICATOR_H
#define TRANSFERCOMMANDS_ICOMMUNICATOR_H

#include "transfercommands_Types.h"

namespace TCM {

class ICommunicator {
public:
    virtual ~ICommunicator() {}

    virtual uint32 refer(T_COMMAND_INFO const** info, unsigned int index) const = 0;
    // The slot whose latest queuing is the oldest, now running; 0x80000007 when nothing is
    // queued, 0x80000005 for a notification whose slot is no longer queued (it is dropped).
    virtual uint32 next(unsigned int* index) = 0;
    // Sets the units expected, once.
    virtual uint32 start(unsigned int index, unsigned int total) = 0;
    // Adds amount to the units done; with last, a command that has reached its total completes
    // and the answer is 1. data and size are not used.
    virtual uint32 update(unsigned int index, unsigned int amount, unsigned char const* data, unsigned int size,
                          bool last) = 0;
    // Codes from 23 on are stored as 3.
    virtual uint32 fail(unsigned int index, unsigned int code) = 0;
    // Empties a running slot.
    virtual uint32 release(unsigned int index) = 0;
};

} // namespace TCM

#endif // TRANSFERCOMMANDS_ICOMMUNICATOR_H
