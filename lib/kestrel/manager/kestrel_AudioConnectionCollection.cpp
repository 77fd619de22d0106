/*
 * Keeps a list of port connections in insertion order, where two records are equal when all four
 * of their numbers match. Adding and removing search the list from the front, so their cost grows
 * with its length. setConnections replaces the list as given, without the duplicate test of
 * addConnection.
 */
#include "kestrel_AudioConnectionCollection.h"

#include <algorithm>

namespace KESTREL {

namespace {

bool same(AudioConnection const& c, uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID, uint32 toPortNo) {
    return c.fromUniqID == fromUniqID && c.fromPortNo == fromPortNo && c.toUniqID == toUniqID &&
           c.toPortNo == toPortNo;
}

} // namespace

uint32 AudioConnectionCollection::clearConnections() {
    m_connections.clear();
    return HLIB_OK;
}

uint32 AudioConnectionCollection::addConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID,
                                                uint32 toPortNo) {
    for (AudioConnection const& c : m_connections) {
        if (same(c, fromUniqID, fromPortNo, toUniqID, toPortNo)) {
            return HLIB_OK;
        }
    }
    AudioConnection c;
    c.fromUniqID = fromUniqID;
    c.fromPortNo = fromPortNo;
    c.toUniqID = toUniqID;
    c.toPortNo = toPortNo;
    m_connections.push_back(c);
    return HLIB_OK;
}

uint32 AudioConnectionCollection::removeConnection(uint32 fromUniqID, uint32 fromPortNo, uint32 toUniqID,
                                                   uint32 toPortNo) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (same(*it, fromUniqID, fromPortNo, toUniqID, toPortNo)) {
            m_connections.erase(it);
            // erase invalidates the iterator, so the loop has to end here.
            break;
        }
    }
    return HLIB_OK;
}

uint32 AudioConnectionCollection::removeConnectionsRelatedTo(uint32 uniqID) {
    // With 1->2, 2->3 and 1->3 stored, removing component 2 leaves 1->3; a connection from a
    // component to itself already goes in this first pass.
    std::erase_if(m_connections, [uniqID](AudioConnection const& c) { return c.fromUniqID == uniqID; });
    std::erase_if(m_connections, [uniqID](AudioConnection const& c) { return c.toUniqID == uniqID; });
    return HLIB_OK;
}

uint32 AudioConnectionCollection::setConnections(std::vector<AudioConnection> const& connections) {
    // Equal records in the input stay, and removeConnection then takes out one of them per call.
    m_connections = connections;
    return HLIB_OK;
}

uint32 AudioConnectionCollection::getConnections(std::vector<AudioConnection>& connections) const {
    connections = m_connections;
    return HLIB_OK;
}

} // namespace KESTREL
