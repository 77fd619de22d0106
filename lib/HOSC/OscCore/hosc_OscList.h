// Singly linked list of fixed capacity whose entries and links live in two pools allocated once
// on the OSC library heap.
#ifndef HOSC_OSCLIST_H
#define HOSC_OSCLIST_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "hosc_OscUtil.h"

namespace HOSC {

template <typename T> class OscList {
public:
    static constexpr uint32 kMaxCapacity = HLIB::kHNewMaxCount;

    // A link whose object is null is free.
    struct Node {
        T* object = nullptr;
        Node* next = nullptr;
    };

    OscList() : m_objects(nullptr), m_nodes(nullptr), m_capacity(0), m_count(0), m_head(nullptr), m_tail(nullptr) {}
    OscList(const OscList&) = delete;
    OscList& operator=(const OscList&) = delete;
    ~OscList() { release(); }

    // HLIB_E_FAIL for a capacity of 0 or above kMaxCapacity, a list that already has one, or no memory.
    HLIB_NODISCARD uint32 initialize(uint32 capacity) {
        if (m_capacity != 0 || capacity == 0 || capacity > kMaxCapacity) return HLIB_E_FAIL;
        const HLIB::HeapId heap = getOscHeapId();
        T* objects = HLIB::HNew<T>(heap, "OscList<T>::m_pObjects", capacity);
        Node* nodes = HLIB::HNew<Node>(heap, "OscList<T>::m_pListInfo", capacity);
        if (objects == nullptr || nodes == nullptr) {
            if (objects != nullptr) (void)HLIB::HDelete(objects);
            if (nodes != nullptr) (void)HLIB::HDelete(nodes);
            return HLIB_E_FAIL;
        }
        m_objects = objects;
        m_nodes = nodes;
        m_capacity = capacity;
        return HLIB_OK;
    }

    uint32 capacity() const { return m_capacity; }
    uint32 size() const { return m_count; }
    bool full() const { return m_count >= m_capacity; }
    Node* first() const { return m_head; }

    // Takes the first free link and appends it; null when the list is full.
    T* pushBack(const T& value) {
        if (full()) return nullptr;
        for (uint32 i = 0; i < m_capacity; ++i) {
            Node& node = m_nodes[i];
            if (node.object != nullptr) continue;
            m_objects[i] = value;
            node.object = &m_objects[i];
            node.next = nullptr;
            if (m_tail != nullptr) {
                m_tail->next = &node;
            } else {
                m_head = &node;
            }
            m_tail = &node;
            ++m_count;
            return node.object;
        }
        return nullptr;
    }

    // Unlinks and frees a link of this list; the link that followed it (null at the end).
    Node* remove(Node* node) {
        Node* prev = nullptr;
        for (Node* n = m_head; n != nullptr; prev = n, n = n->next) {
            if (n != node) continue;
            Node* following = n->next;
            if (prev != nullptr) {
                prev->next = following;
            } else {
                m_head = following;
            }
            if (m_tail == n) m_tail = prev;
            *n->object = T();
            n->object = nullptr;
            n->next = nullptr;
            --m_count;
            return following;
        }
        return nullptr;
    }

private:
    void release() {
        if (m_objects != nullptr) (void)HLIB::HDelete(m_objects);
        if (m_nodes != nullptr) (void)HLIB::HDelete(m_nodes);
        m_objects = nullptr;
        m_nodes = nullptr;
    }

    T* m_objects;
    Node* m_nodes;
    uint32 m_capacity;
    uint32 m_count;
    Node* m_head;
    Node* m_tail;
};

}  // namespace HOSC

#endif  // HOSC_OSCLIST_H
