// The clients' side of the transfer command repository.
#ifndef TRANSFERCOMMANDS_IREPOSITORY_H
#define TRANSFERCOMMANDS_IREPOSITORY_H

#include "transfercommands_Types.h"

namespace TCM {

// Owners are the clients' task ids and never 0. The pointers that refer, watch and takeContents
// hand out point into the slot and stay valid until the slot is released; their holder reads
// or fills them outside the repository's mutex.
class IRepository {
public:
    virtual ~IRepository() {}

    virtual uint32 refer(T_COMMAND_INFO const** info, unsigned int index) const = 0;
    // Takes the first empty slot for owner to fill before drive.
    virtual uint32 takeContents(unsigned int* index, T_COMMAND_CONTENTS** contents, unsigned int owner) = 0;
    // Queues a slot that owner took.
    virtual uint32 drive(CATEGORY_TCM_ACTION action, unsigned int index, unsigned int owner, bool flag) = 0;
    // Empties a slot that owner took and has not driven.
    virtual uint32 abort(unsigned int index, unsigned int owner) = 0;

    // Place a command with no name; the slot index goes to index when it is given. 0, or 5 when
    // the path was cut to 255 characters.
    virtual uint32 sendFile(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                            unsigned int* index) = 0;
    virtual uint32 sendHash(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                            unsigned int* index) = 0;
    virtual uint32 receiveFile(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                               unsigned int* index) = 0;
    virtual uint32 receiveHash(unsigned int value, char const* path, unsigned int owner, unsigned short port,
                               unsigned int* index) = 0;
    virtual uint32 sendFile(unsigned int value, char const* path, unsigned int owner, netc_addr const& address,
                            unsigned int* index) = 0;
    virtual uint32 sendHash(unsigned int value, char const* path, unsigned int owner, netc_addr const& address,
                            unsigned int* index) = 0;
    virtual uint32 receiveFile(unsigned int value, char const* path, unsigned int owner, netc_addr const& address,
                               unsigned int* index) = 0;
    virtual uint32 receiveHash(unsigned int value, char const* path, unsigned int owner, netc_addr const& address,
                               unsigned int* index) = 0;
    // A send-file command with a name of at most 23 characters; no index is handed back.
    virtual uint32 sendEvent(unsigned int value, char const* name, char const* path, unsigned int owner,
                             unsigned short port) = 0;
    virtual uint32 sendEvent(unsigned int value, char const* name, char const* path, unsigned int owner,
                             netc_addr const& address) = 0;

    // Turns owner's queued or running command into a cancel and queues it again.
    virtual uint32 cancel(unsigned int index, unsigned int owner) = 0;
    // The lowest slot of owner that completed or failed.
    virtual uint32 search(unsigned int* index, unsigned int owner) const = 0;
    virtual uint32 watch(T_COMMAND_PROGRESS const** progress, unsigned int index) const = 0;
    // Empties owner's completed or failed slot; any other slot is left as it is, also with 0.
    virtual uint32 release(unsigned int index, unsigned int owner) = 0;
};

} // namespace TCM

#endif // TRANSFERCOMMANDS_IREPOSITORY_H
