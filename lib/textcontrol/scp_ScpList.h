// A singly linked list over a fixed pool: the objects in one counted block and their link
// records in another, both on the protocol's heap; a new entry takes the lowest free slot.
#ifndef SCP_SCPLIST_H
#define SCP_SCPLIST_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "scp_ScpUtil.h"

namespace SCP {

template <typename T> class ScpList {
    struct Link {
        T* object = nullptr;  // null while the slot is free
        Link* next = nullptr;
    };

public:
    class iterator {
    public:
        iterator() : m_p(nullptr) {}
        T& operator*() const { return *m_p->object; }
        T* operator->() const { return m_p->object; }
        iterator& operator++() {
            m_p = m_p->next;
            return *this;
        }
        bool operator==(const iterator& o) const { return m_p == o.m_p; }
        bool operator!=(const iterator& o) const { return m_p != o.m_p; }

    private:
        friend class ScpList;
        explicit iterator(Link* p) : m_p(p) {}
        Link* m_p;
    };

    ScpList() : m_pObjects(nullptr), m_pListInfo(nullptr), m_head(), m_tail(), m_capacity(0) {
        m_head.next = &m_tail;
    }
    ScpList(const ScpList&) = delete;
    ScpList& operator=(const ScpList&) = delete;
    virtual ~ScpList() {
        if (m_pObjects != nullptr) (void)HLIB::HDelete(m_pObjects);
        if (m_pListInfo != nullptr) (void)HLIB::HDelete(m_pListInfo);
    }

    // 0x80000000 when storage exists, n is above 0xFFFFFF or the heap refuses; n = 0 leaves the
    // list without storage.
    HLIB_NODISCARD uint32 initialize(unsigned int n) {
        if (m_pObjects != nullptr || m_pListInfo != nullptr || n > HLIB::kHNewMaxCount) return HLIB_E_FAIL;
        if (n == 0) return HLIB_OK;
        T* objects = HLIB::HNew<T>(getScpHeapId(), "ScpList<T>::m_pObjects", n);
        if (objects == nullptr) return HLIB_E_FAIL;
        Link* links = HLIB::HNew<Link>(getScpHeapId(), "ScpList<T>::m_pListInfo", n);
        if (links == nullptr) {
            (void)HLIB::HDelete(objects);
            return HLIB_E_FAIL;
        }
        m_pObjects = objects;
        m_pListInfo = links;
        m_capacity = n;
        m_head.next = &m_tail;
        return HLIB_OK;
    }

    unsigned int capacity() const { return m_capacity; }
    iterator begin() { return iterator(m_head.next); }
    iterator end() { return iterator(&m_tail); }

    // Appends a copy in the lowest free slot; 0x80000000, nothing inserted, when none is free.
    uint32 push_back(const T& value) {
        for (unsigned int i = 0; i < m_capacity; ++i) {
            Link& link = m_pListInfo[i];
            if (link.object != nullptr) continue;
            m_pObjects[i] = value;
            link.object = &m_pObjects[i];
            Link* last = &m_head;
            while (last->next != &m_tail) last = last->next;
            link.next = &m_tail;
            last->next = &link;
            return HLIB_OK;
        }
        return HLIB_E_FAIL;
    }

    // The iterator after the erased node; end or a node not in the list comes back unchanged.
    iterator erase(iterator it) {
        if (it.m_p == &m_tail || it.m_p == nullptr) return it;
        Link* pred = &m_head;
        while (pred->next != &m_tail && pred->next != it.m_p) pred = pred->next;
        if (pred->next != it.m_p) return it;
        pred->next = it.m_p->next;
        it.m_p->object = nullptr;
        it.m_p->next = nullptr;
        return iterator(pred->next);
    }

private:
    T* m_pObjects;
    Link* m_pListInfo;
    Link m_head;
    Link m_tail;
    unsigned int m_capacity;
};

}  // namespace SCP

#endif  // SCP_SCPLIST_H
