// Filters over the first root of a field: an export blob of that root whose data bytes mark the
// instances an import may touch, set and cleared by address; and the filter that marks nothing.
#ifndef MMSF_ABSTRACTFILTER_H
#define MMSF_ABSTRACTFILTER_H

#include "hlib_defs.h"

namespace DIVOZAV {

class FieldCollection;
class MMSAddress;

// Results: 0 success, E_FAIL failure. The filter keeps the size of the root's export at the time
// of initialize; it is not re-sized when the field changes. One thread at a time.
class AbstractFilter {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;

    AbstractFilter() = default;
    // Takes the other's bytes through its filter()/filterSize()/isUsed(); when they cannot be
    // allocated the new filter is empty.
    AbstractFilter(const AbstractFilter& other);
    AbstractFilter& operator=(const AbstractFilter& other);
    virtual ~AbstractFilter();

    // Exports the collection's field fieldIndex (its first root, whole) as the filter, then marks
    // every element (allSet) or none. Fails when the filter already exists or cannot be allocated
    // (it stays empty). Does not change isUsed().
    virtual uint32 initialize(FieldCollection* collection, unsigned int fieldIndex, bool allSet);
    virtual uint32 setAll();
    virtual uint32 clearAll();
    // Marks every instance the address covers, its wildcards expanded; a depth of 0 fails.
    virtual uint32 set(const MMSAddress& address);
    // As set, clearing the marks; isUsed() is unchanged.
    virtual uint32 clear(const MMSAddress& address);
    // ORs the other's marks into this filter.
    virtual uint32 merge(const AbstractFilter& other);
    // This filter becomes a copy of the other's bytes and takes its isUsed(); a failed allocation
    // leaves no filter.
    virtual uint32 copy(const AbstractFilter& other);
    // Checks its arguments only: the filter is not changed.
    virtual uint32 import(const void* data, unsigned int size);
    [[nodiscard]] virtual const void* filter() const;
    [[nodiscard]] virtual unsigned int filterSize() const;
    virtual uint32 refresh();
    // Whether marks were set since the filter was made or last cleared whole.
    [[nodiscard]] virtual bool isUsed() const;

private:
    uint32 mark(const MMSAddress& address, bool set, unsigned int level);
    void release();

    // A heap-1 block of the parameter memory.
    void* m_filter = nullptr;
    uint32 m_filterSize = 0;
    bool m_used = false;
};

// Marks nothing and changes nothing: every operation answers 0, filter() null, filterSize() 0,
// and isUsed() stays false.
class NullFilter : public AbstractFilter {
public:
    // The one shared instance, made on first use.
    static NullFilter& getInstance();

    uint32 initialize(FieldCollection* collection, unsigned int fieldIndex, bool allSet) override;
    uint32 setAll() override;
    uint32 clearAll() override;
    uint32 set(const MMSAddress& address) override;
    uint32 clear(const MMSAddress& address) override;
    uint32 merge(const AbstractFilter& other) override;
    uint32 copy(const AbstractFilter& other) override;
    uint32 import(const void* data, unsigned int size) override;
    [[nodiscard]] const void* filter() const override;
    [[nodiscard]] unsigned int filterSize() const override;
    uint32 refresh() override;

    NullFilter(const NullFilter&) = delete;
    NullFilter& operator=(const NullFilter&) = delete;

private:
    NullFilter() = default;
};

} // namespace DIVOZAV

#endif // MMSF_ABSTRACTFILTER_H
