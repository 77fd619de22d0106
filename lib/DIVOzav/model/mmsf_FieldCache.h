// A snapshot of one part of a field (a whole root, one node, or a range of instances) held as an
// export blob in memory: stored from a field (optionally as the parameters' defaults), read and
// written value by value, and recalled into a field through a filter.
#ifndef MMSF_FIELDCACHE_H
#define MMSF_FIELDCACHE_H

#include "hlib_defs.h"
#include "mmsf_MMSAddress.h"

#include <string>

class HVariant;

namespace MMS {
class IField;
}

namespace DIVOZAV {

class AbstractFilter;

// Results: 0 success, E_FAIL failure. The forms that take an address fail when its depth is 0 (a
// whole root is stored by the forms without one). Each store replaces the previous content, and a
// failed store leaves the cache empty.
//
// The cached address keeps its root pointer (see MMSAddress): the text must outlive the cache.
// The field itself is not kept. One thread at a time.
class FieldCache {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;

    FieldCache() = default;
    // Clears this cache, then copies name, address and blob; when the blob cannot be allocated the
    // copy holds none.
    FieldCache(const FieldCache& other);
    FieldCache& operator=(const FieldCache& other);
    ~FieldCache();

    // Drops the blob, the root name and the address. 0.
    uint32 uncache();

    // Takes a blob the caller already has. A null field fails (it is not used otherwise); null data
    // or a size of 0 changes nothing and answers 0.
    uint32 importData(MMS::IField* field, const char* root, const void* data, unsigned int size);
    uint32 importData(MMS::IField* field, const char* root, const MMSAddress& address, const void* data,
                      unsigned int size);

    // The whole root, every last level whole.
    uint32 storeFromField(MMS::IField* field, const char* root);
    // The node at the address, its wildcard instances included.
    uint32 storeFromField(MMS::IField* field, const char* root, const MMSAddress& address,
                          bool wholeLastLevel);
    // As storeFromField, every value replaced by its parameter's default; the field is unchanged.
    uint32 makeDefaultField(MMS::IField* field, const char* root, const MMSAddress& address,
                            bool wholeLastLevel);

    // Imports the blob into the field through the filter (none: every value). The import option
    // is 0x10 for b1, plus 0x02 unless b2, plus 0x01 for b3.
    uint32 recallToField(MMS::IField* field, const char* root, const AbstractFilter* filter,
                         unsigned char factor, bool b1, bool b2, bool b3) const;
    uint32 recallToField(MMS::IField* field, const char* root, const MMSAddress& address,
                         const AbstractFilter* filter, unsigned char factor, bool b1, bool b2, bool b3) const;

    // One value inside the blob, the address taken relative to the cached node (its levels below
    // the cached depth; the levels above are not compared). The cached node itself is no value.
    uint32 setValue(const MMSAddress& address, const HVariant& value);
    [[nodiscard]] HVariant getValue(const MMSAddress& address, unsigned int* result) const;
    // Renames a node inside the blob (string address within the blob).
    uint32 changeNodeName(const char* newName, const char* address, unsigned int length);

    [[nodiscard]] const void* exportData() const { return m_blob; }
    [[nodiscard]] unsigned int exportDataSize() const { return m_blobSize; }
    [[nodiscard]] bool isCached() const { return m_blob != nullptr && m_blobSize != 0; }

    // The root and node the blob came from.
    [[nodiscard]] const std::string& rootName() const { return m_rootName; }
    [[nodiscard]] const MMSAddress& address() const { return m_address; }

private:
    uint32 store(MMS::IField* field, const char* root, const MMSAddress* address, bool wholeLastLevel,
                 bool defaults);
    // A blob of size bytes, the old one kept when the size is the same. False when it cannot be had.
    bool reserve(uint32 size);
    void writeBlobDefaults(const MMSAddress& node);
    // address null: the whole root.
    uint32 recall(MMS::IField* field, const char* root, const MMSAddress* address, const AbstractFilter* filter,
                  unsigned char factor, bool b1, bool b2, bool b3) const;

    std::string m_rootName;
    MMSAddress m_address;
    uint8* m_blob = nullptr;
    uint32 m_blobSize = 0;
};

} // namespace DIVOZAV

#endif // MMSF_FIELDCACHE_H
