// A vector on a named heap whose storage for a maximum element count is reserved at construction.
#ifndef HLIB_HVECTOR_H
#define HLIB_HVECTOR_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"

#include <iterator>
#include <vector>

// push_back at the maximum count; clear when the storage could not be reserved again.
#define HLIB_E_VECTOR_FULL ((uint32)0x80000001u)

namespace HLIB {

template <typename T> class HVector {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef std::reverse_iterator<iterator> reverse_iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

    // The maximum count becomes the reserved capacity (0 when the reservation fails).
    HVector(HeapId id, const char* tag, uint32 maxCount) : m_items(HAllocator<T>(id, tag)), m_maxCount(0) {
        m_maxCount = reserveUpTo(maxCount);
    }
    HVector(const HVector& other) : m_items(other.m_items.get_allocator()), m_maxCount(0) {
        m_maxCount = reserveUpTo(static_cast<uint32>(other.m_items.capacity()));
        if (m_maxCount >= other.m_items.size()) {
            m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        }
    }
    // Copies the elements that fit within this vector's maximum; never reallocates.
    HVector& operator=(const HVector& other) {
        if (this != &other) {
            m_items.clear();
            for (const T& x : other.m_items) {
                if (push_back(x) != HLIB_OK) {
                    break;
                }
            }
        }
        return *this;
    }
    virtual ~HVector() {}

    virtual iterator begin() { return m_items.data(); }
    virtual const_iterator begin() const { return m_items.data(); }
    virtual iterator end() { return m_items.data() + m_items.size(); }
    virtual const_iterator end() const { return m_items.data() + m_items.size(); }
    virtual reverse_iterator rbegin() { return reverse_iterator(end()); }
    virtual const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    virtual reverse_iterator rend() { return reverse_iterator(begin()); }
    virtual const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // Destroys the elements from the last to the first and restores the reserved capacity;
    // when that fails the maximum count becomes 0 and the result is HLIB_E_VECTOR_FULL.
    virtual uint32 clear() {
        while (!m_items.empty()) {
            m_items.pop_back();
        }
        if (m_items.capacity() < m_maxCount) {
            const uint32 got = reserveUpTo(m_maxCount);
            if (got < m_maxCount) {
                m_maxCount = 0;
                return HLIB_E_VECTOR_FULL;
            }
        }
        return HLIB_OK;
    }

    // HLIB_E_VECTOR_FULL (nothing appended) at the maximum count.
    uint32 push_back(const T& x) {
        if (m_items.size() >= m_maxCount) {
            return HLIB_E_VECTOR_FULL;
        }
        if (m_items.size() == m_items.capacity() && reserveUpTo(m_maxCount) <= m_items.size()) {
            return HLIB_E_VECTOR_FULL;
        }
        m_items.push_back(x);
        return HLIB_OK;
    }
    void pop_back() {
        if (!m_items.empty()) {
            m_items.pop_back();
        }
    }
    // Removes the element at pos (no reallocation); returns the position after it.
    iterator erase(iterator pos) {
        const std::size_t i = static_cast<std::size_t>(pos - m_items.data());
        if (i >= m_items.size()) {
            return end();
        }
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
        return m_items.data() + i;
    }

    uint32 size() const { return static_cast<uint32>(m_items.size()); }
    bool empty() const { return m_items.empty(); }
    uint32 capacity() const { return static_cast<uint32>(m_items.capacity()); }
    uint32 getMaxCount() const { return m_maxCount; }
    T& operator[](uint32 i) { return m_items[i]; }
    const T& operator[](uint32 i) const { return m_items[i]; }
    T* data() { return m_items.data(); }
    const T* data() const { return m_items.data(); }
    HeapId getHeapId() const { return m_items.get_allocator().heapId(); }
    const char* getTag() const { return m_items.get_allocator().tag(); }

protected:
    // Reserves room for n elements; returns the capacity reached. An allocation failure or a count
    // beyond the heap's largest block stays inside the library.
    uint32 reserveUpTo(uint32 n) {
        try {
            m_items.reserve(n);
        } catch (...) {
        }
        return static_cast<uint32>(m_items.capacity());
    }

    std::vector<T, HAllocator<T>> m_items;
    uint32 m_maxCount;
};

} // namespace HLIB

#endif // HLIB_HVECTOR_H
