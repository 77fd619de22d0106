// Graph routines over flat lists of components and directed connections: the components no
// connection feeds, a topological order, and a loop test.
//
// A component record has `id` and a 64-bit work `mark`; a connection record has `sourceId`,
// `sourcePort`, `targetId`, `targetPort` and a `mark`. The routines work on copies and leave the
// caller's lists alone. A connection naming a component that is not in the list is reported
// through the debug-break hook and handled as each routine says.
#ifndef CNCGRAPH_ALGORHYTHM_H
#define CNCGRAPH_ALGORHYTHM_H

#include "hlib_defs.h"

#include <cstddef>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ComponentAndConnectionGraph {

// Reports an inconsistency of the lists under this library's source name.
void reportInconsistency(unsigned line);

namespace detail {

template <class Component>
std::unordered_map<uint32, size_t> indexById(const std::vector<Component>& components) {
    std::unordered_map<uint32, size_t> index;
    for (size_t i = 0; i < components.size(); ++i) index.emplace(components[i].id, i);
    return index;
}

}  // namespace detail

// The components that no connection feeds, in list order, marks 0. A connection whose target is
// not in the list is reported and skipped.
template <class Component, class Connection>
std::vector<Component> collectBeginComponents(const std::vector<Component>& components,
                                              const std::vector<Connection>& connections) {
    std::vector<Component> marked = components;
    for (Component& c : marked) c.mark = 0;
    const auto index = detail::indexById(marked);
    for (const Connection& e : connections) {
        auto it = index.find(e.targetId);
        if (it == index.end()) {
            reportInconsistency(__LINE__);
            continue;
        }
        marked[it->second].mark = 2;
    }
    std::vector<Component> begin;
    for (const Component& c : marked)
        if (c.mark == 0) begin.push_back(c);
    return begin;
}

// A topological order: starting components in list order, then each component once its last
// incoming connection is taken, connections of one component in list order. A connection whose
// target is not in the list is reported and the whole result is empty. Components on a loop, and
// those only a loop reaches, are left out.
template <class Component, class Connection>
std::vector<Component> topologicalSortComponents(const std::vector<Component>& components,
                                                 const std::vector<Connection>& connections) {
    std::deque<Component> queue;
    for (const Component& c : collectBeginComponents(components, connections)) queue.push_back(c);
    std::vector<Component> order;
    std::vector<Connection> edges = connections;
    for (Connection& e : edges) e.mark = 0;
    const auto index = detail::indexById(components);
    // Unremoved incoming connections per target id.
    std::unordered_map<uint32, size_t> incoming;
    for (const Connection& e : edges) ++incoming[e.targetId];
    while (!queue.empty()) {
        Component n = queue.front();
        queue.pop_front();
        order.push_back(n);
        for (Connection& e : edges) {
            if (e.sourceId != n.id || e.mark != 0) continue;
            auto it = index.find(e.targetId);
            if (it == index.end()) {
                reportInconsistency(__LINE__);
                return {};
            }
            e.mark = 1;
            if (--incoming[e.targetId] == 0) {
                Component m = components[it->second];
                m.mark = 0;
                queue.push_back(m);
            }
        }
    }
    return order;
}

// True when the connections hold a loop; index is then the position of a connection on it (the
// one that closes the loop in a depth-first search from the starting components, then from the
// others in list order). index is 0 when there is none.
template <class Component, class Connection>
bool existLoopedConnection(const std::vector<Component>& components, const std::vector<Connection>& connections,
                           size_t& index) {
    index = 0;
    if (connections.empty() || components.empty()) return false;
    std::vector<Component> work = collectBeginComponents(components, connections);
    {
        auto seen = detail::indexById(work);
        for (const Component& c : components)
            if (seen.emplace(c.id, work.size()).second) work.push_back(c);
    }
    for (Component& w : work) w.mark = 0;
    const auto byId = detail::indexById(work);
    std::vector<std::pair<size_t, size_t>> stack;  // (node, next connection to look at)
    for (size_t start = 0; start < work.size(); ++start) {
        if (work[start].mark != 0) continue;
        work[start].mark = 1;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            const auto [node, from] = stack.back();
            stack.pop_back();
            size_t k = from;
            bool descended = false;
            for (; k < connections.size(); ++k) {
                const Connection& c = connections[k];
                if (c.sourceId != work[node].id) continue;
                auto it = byId.find(c.targetId);
                if (it == byId.end()) {
                    reportInconsistency(__LINE__);
                    continue;
                }
                Component& t = work[it->second];
                if (t.mark == 1) {
                    index = k;
                    return true;
                }
                if (t.mark == 0) {
                    stack.emplace_back(node, k + 1);
                    t.mark = 1;
                    stack.emplace_back(it->second, 0);
                    descended = true;
                    break;
                }
            }
            if (!descended) work[node].mark = 2;
        }
    }
    return false;
}

}  // namespace ComponentAndConnectionGraph

#endif  // CNCGRAPH_ALGORHYTHM_H
