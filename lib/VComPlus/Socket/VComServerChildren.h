// Session and child look-ups of a server that keeps a fixed array of children (TCP or serial):
// session s (1..N) is child s - 1, and a child is in use while it has a socket number.
#ifndef VCOM_SERVERCHILDREN_H
#define VCOM_SERVERCHILDREN_H

#include "VComDefs.h"
#include "VComSocketAddress.h"

namespace VCOM {

inline int sessionToChild(signed char session, uint32 count)
{
    return session >= 1 && (uint32)session <= count ? session - 1 : -1;
}

template <class Child>
unsigned int childConnections(const Child* children, uint32 count)
{
    unsigned int n = 0;
    for (uint32 i = 0; children != nullptr && i < count; ++i) n += children[i].getSocketId() >= 0;
    return n;
}

// The child of a session in use; null for session 0's caller to answer, a bad session or an idle child.
template <class Child>
Child* childInUse(Child* children, uint32 count, signed char session)
{
    int c = sessionToChild(session, count);
    if (children == nullptr || c < 0 || children[c].getSocketId() < 0) return nullptr;
    return &children[c];
}

// disconnect(session) of a server for a session other than 0.
template <class Child>
uint32 disconnectChild(Child* children, uint32 count, signed char session)
{
    if (children == nullptr) return VCOM_E_OTHER;
    Child* c = childInUse(children, count, session);
    return c == nullptr ? VCOM_E_ARG : c->disconnect();
}

template <class Child>
uint32 childDestination(Child* children, uint32 count, signed char session, VComSocketAddress& address,
                        unsigned short& port)
{
    (void)address.initialize();
    port = 0;
    if (children == nullptr) return VCOM_E_OTHER;
    Child* c = childInUse(children, count, session);
    return c == nullptr ? VCOM_E_ARG : c->getDestination(address, port);
}

}  // namespace VCOM

#endif  // VCOM_SERVERCHILDREN_H
