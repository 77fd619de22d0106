// The audio connections between component ports, in the order they were made.
#ifndef KESTREL_AUDIOCONNECTIONCOLLECTION_H
#define KESTREL_AUDIOCONNECTIONCOLLECTION_H

#include "hlib_defs.h"
#include "kestrel_AudioConfig.h"

#include <vector>

namespace KESTREL {

// No lock of its own: the component collection guards it. Every operation answers 0.
class AudioConnectionCollection {
public:
    uint32 initialize() { return HLIB_OK; }
    uint32 finalize() { return clearConnections(); }
    uint32 clearConnections();

    // An equal record already there is not added again.
    uint32 addConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID, uint32 toPortNo);
    // The first equal record only; none is no error.
    uint32 removeConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID, uint32 toPortNo);
    // Every record leaving the component, then every record entering it; the rest keep their order.
    uint32 removeConnectionsRelatedTo(uint32 uniqID);

    uint32 setConnections(std::vector<AudioConnection> const& connections);
    uint32 getConnections(std::vector<AudioConnection>& connections) const;
    std::vector<AudioConnection> const& connections() const { return m_connections; }

private:
    std::vector<AudioConnection> m_connections;
};

} // namespace KESTREL

#endif // KESTREL_AUDIOCONNECTIONCOLLECTION_H
