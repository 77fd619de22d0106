/*
 * Keeps one export blob together with the root name and address it was taken at. The storing
 * methods all run through store, which asks for the size, reserves the blob and exports into it;
 * defaults come either from a temporary field filled beforehand or by patching the finished blob.
 * setValue and getValue find a value by the levels below the cached address, so blob, name and
 * address have to belong together. recall picks the import call by the shape of the address it is
 * given. MMS failure codes reach the caller only as E_FAIL.
 */
#include "mmsf_FieldCache.h"

#include "hlib_HVariant.h"
#include "mms_DataAccessor.h"
#include "mms_IField.h"
#include "mms_Result.h"
#include "mmsf_AbstractFilter.h"
#include "mmsf_FieldFactory.h"

#include <cstring>
#include <new>

namespace DIVOZAV {

namespace {

constexpr uint32 kFail = FieldCache::E_FAIL;
// The level arrays have this length and are indexed up to an address's depth, so no address may be
// deeper.
constexpr uint32 kMaxDepth = MMSAddress::MAX_DEPTH;
// The root of the private copy a default store writes its defaults into.
constexpr char kTemporaryRoot[] = "Temporary";

// Codes that are not failures become 0 as well, so callers can simply compare with 0.
uint32 reduce(uint32 rc) {
    return MMS::mmsFailed(rc) ? kFail : 0;
}

// Each level's first and last channel: a wildcard spans the whole level.
struct ChannelRanges {
    // Both ends are inclusive. Example: channels 2, wildcard, 0 with getChMax(1) = 7 give from =
    // 2, 0, 0 and to = 2, 7, 0, with anyWildcard and innerWildcard true and lastWildcard false.
    uint32 from[kMaxDepth] = {};
    uint32 to[kMaxDepth] = {};
    bool anyWildcard = false;
    // A wildcard above the last level: the instances are no longer one node's data.
    bool innerWildcard = false;
    // A wildcard on the last level alone needs no array export: store asks for that level whole
    // through a flag.
    bool lastWildcard = false;

    explicit ChannelRanges(const MMSAddress& address) {
        const uint32 depth = address.depth();
        for (uint32 level = 0; level < depth; ++level) {
            if (address.isAnyCh(level)) {
                from[level] = 0;
                to[level] = address.getChMax(level);
                anyWildcard = true;
                (level + 1 < depth ? innerWildcard : lastWildcard) = true;
            } else {
                from[level] = to[level] = address.getCh(level);
            }
        }
    }
};

// The target's levels below the cached depth; empty (0) when the target is not below it.
uint32 relativeAddress(const MMSAddress& cached, const MMSAddress& target, uint32* fast, uint32* channels) {
    // Example: cached depth 2 and target depth 4 move levels 2 and 3 to index 0 and 1 and answer
    // 2; a target of depth 2 answers 0 and leaves the arrays alone.
    const uint32 base = cached.depth();
    const uint32 depth = target.depth();
    if (depth <= base) {
        return 0;
    }
    for (uint32 level = base; level < depth; ++level) {
        fast[level - base] = target.fastAddress()[level];
        channels[level - base] = target.channels()[level];
    }
    return depth - base;
}

// Calls write(parameter) for every parameter instance at or below the node; the answers are ORed.
template <class Write>
uint32 forEachParameter(const MMSAddress& node, Write& write) {
    // A node without children counts as a parameter itself. Otherwise the walk goes through each
    // child and each of its channels: two parameter children with 1 and 3 channels give 4 calls of
    // write.
    const uint32 children = node.getChildNodeNum();
    if (children == 0) {
        return write(node);
    }
    uint32 rc = 0;
    for (uint32 index = 0; index < children; ++index) {
        MMSAddress child = node.getChildAddress(index);
        const uint32 level = child.depth() - 1;
        const uint32 count = child.getChNum(level);
        for (uint32 ch = 0; ch < count; ++ch) {
            rc |= child.setCh(level, ch);
            rc |= forEachParameter(child, write);
        }
    }
    return rc;
}

// forEachParameter over every instance in the ranges, from the given level down.
template <class Write>
uint32 forEachInRanges(const MMSAddress& address, const ChannelRanges& ranges, uint32 level, Write& write) {
    if (level >= address.depth()) {
        return forEachParameter(address, write);
    }
    uint32 rc = 0;
    // The counter is 64 bits wide because the upper end is inclusive: with 0xFFFFFFFF there, a
    // 32-bit counter would wrap to 0 and never finish. A concrete level has equal ends and runs
    // once.
    for (uint64 ch = ranges.from[level]; ch <= ranges.to[level]; ++ch) {
        MMSAddress instance(address);
        const uint32 set = instance.setCh(level, static_cast<uint32>(ch));
        // An instance whose channel cannot be set is not written; its code still goes into the
        // result.
        rc |= set == 0 ? forEachInRanges(instance, ranges, level + 1, write) : set;
    }
    return rc;
}

// The source's defaults over the ranges, written into the same instances of the private copy.
uint32 writeFieldDefaults(const MMSAddress& address, const ChannelRanges& ranges, MMS::IField* copy) {
    auto write = [copy](const MMSAddress& parameter) -> uint32 {
        HVariant value;
        if (parameter.getDefault(value) != 0) {
            return 0; // a parameter without a default keeps its value
        }
        // Same path as the source parameter, but bound to the copy and its own root name. The
        // constructor takes no channels, so setChVector has to add them before the value is set.
        MMSAddress target(copy, kTemporaryRoot, parameter.fastAddress(), parameter.depth());
        uint32 rc = target.setChVector(parameter.channels(), parameter.depth());
        rc |= target.setValue(value, 0, 1, 0, 0, 0);
        return rc;
    };
    return forEachInRanges(address, ranges, 0, write);
}

} // namespace

FieldCache::FieldCache(const FieldCache& other) {
    *this = other;
}

FieldCache& FieldCache::operator=(const FieldCache& other) {
    // Without this test uncache would delete the blob that is about to be copied.
    if (&other == this) {
        return *this;
    }
    (void)uncache();
    if (other.isCached() && reserve(other.m_blobSize)) {
        std::memcpy(m_blob, other.m_blob, m_blobSize);
    }
    m_rootName = other.m_rootName;
    m_address = other.m_address;
    return *this;
}

FieldCache::~FieldCache() {
    (void)uncache();
}

uint32 FieldCache::uncache() {
    // The cache owns the blob. The pointer is nulled so that a repeated call, or the destructor
    // after it, deletes nothing.
    delete[] m_blob;
    m_blob = nullptr;
    m_blobSize = 0;
    m_rootName.clear();
    (void)m_address.clear();
    return 0;
}

bool FieldCache::reserve(uint32 size) {
    // With an equal size the block, name and address all stay. With another size uncache drops all
    // three before allocating, so callers must set name and address after this call, not before.
    if (m_blob != nullptr && size == m_blobSize) {
        return true;
    }
    (void)uncache();
    // The nothrow form turns a lack of memory into false instead of an exception; the cache is
    // then empty.
    m_blob = new (std::nothrow) uint8[size];
    if (m_blob == nullptr) {
        return false;
    }
    m_blobSize = size;
    return true;
}

uint32 FieldCache::importData(MMS::IField* field, const char* root, const void* data, unsigned int size) {
    // The empty address has depth 0, so setValue and getValue later take every level of their
    // address as lying inside the blob.
    return importData(field, root, MMSAddress(), data, size);
}

uint32 FieldCache::importData(MMS::IField* field, const char* root, const MMSAddress& address,
                              const void* data, unsigned int size) {
    if (field == nullptr) {
        return kFail;
    }
    if (data == nullptr || size == 0) {
        return 0;
    }
    // Copied before the cache may be cleared: the caller may pass the cached address itself.
    const MMSAddress node(address);
    if (!reserve(size)) {
        return kFail;
    }
    std::memcpy(m_blob, data, size);
    // A std::string cannot be assigned from a null pointer, so a null root is kept as an empty
    // name.
    m_rootName = root != nullptr ? root : "";
    m_address = node;
    return 0;
}

uint32 FieldCache::storeFromField(MMS::IField* field, const char* root) {
    return store(field, root, nullptr, true, false);
}

uint32 FieldCache::storeFromField(MMS::IField* field, const char* root, const MMSAddress& address,
                                  bool wholeLastLevel) {
    return store(field, root, &address, wholeLastLevel, false);
}

uint32 FieldCache::makeDefaultField(MMS::IField* field, const char* root, const MMSAddress& address,
                                    bool wholeLastLevel) {
    return store(field, root, &address, wholeLastLevel, true);
}

uint32 FieldCache::store(MMS::IField* field, const char* root, const MMSAddress* address, bool wholeLastLevel,
                         bool defaults) {
    // Copied first: the caller may pass the cached address, which a failure clears.
    const MMSAddress node = address != nullptr ? *address : MMSAddress();
    // No address means the whole root, while an address of depth 0 is an error. Past this test a
    // depth of 0 can therefore only mean the whole root.
    if (field == nullptr || (address != nullptr && node.depth() == 0)) {
        (void)uncache();
        return kFail;
    }
    const ChannelRanges ranges(node);
    const uint32 depth = node.depth();
    // A wildcard on the last level asks for that level whole even when wholeLastLevel is false.
    const uint8 lastLevel = ranges.lastWildcard ? 1 : (wholeLastLevel ? 1 : 0);

    uint32 size = 0;
    uint32 rc = 0;
    // These branches must match the export branches below, because the size found here becomes the
    // capacity there. For a depth of 2, a wildcard at level 0 takes the array form, while one at
    // level 1 alone takes the single-node form with lastLevel 1. The size is asked of the field
    // itself, so a private copy must not export more than that.
    if (depth == 0) {
        rc = field->getExportDataSize(&size, root, nullptr, 0, wholeLastLevel ? 1 : 0);
    } else if (ranges.innerWildcard) {
        rc = field->getExportArraySizeFast(&size, root, node.fastAddress(), ranges.from, ranges.to, depth, 1);
    } else {
        rc = field->getExportDataSizeFast(&size, root, node.fastAddress(), depth, lastLevel);
    }
    // The old content is still there when the size query fails, so it is dropped here to keep the
    // rule that a failed store leaves nothing.
    if (MMS::mmsFailed(rc) || size == 0 || !reserve(size)) {
        (void)uncache();
        return kFail;
    }

    // Defaults over several instances are exported from a private copy that holds them.
    MMS::IField* source = field;
    const char* sourceRoot = root;
    FieldFactory factory(field);
    MMS::IField* copy = nullptr;
    if (defaults && ranges.anyWildcard) {
        copy = factory.createInstance(kTemporaryRoot, nullptr, false);
        if (copy != nullptr && writeFieldDefaults(node, ranges, copy) == 0) {
            source = copy;
            sourceRoot = kTemporaryRoot;
        }
    }

    uint32 written = 0;
    if (depth == 0) {
        rc = source->exportData(m_blob, &written, size, sourceRoot, nullptr, 0, nullptr, 0,
                                wholeLastLevel ? 1 : 0, 1, 0, 0, 1, nullptr);
    } else if (ranges.innerWildcard) {
        rc = source->exportArrayFast(m_blob, &written, size, sourceRoot, node.fastAddress(), ranges.from,
                                     ranges.to, depth, 1, 1, 0, 0, 1, nullptr, 0);
    } else {
        rc = source->exportDataFast(m_blob, &written, size, sourceRoot, node.fastAddress(), ranges.from, depth,
                                    lastLevel, 1, 0, 0, 1, nullptr);
    }
    // This may be less than was reserved; value access and recall then see only the written bytes.
    // A later reserve compares with this smaller size, which the block still holds.
    m_blobSize = written;
    // The copy has to live until the export has read it, and it goes before the failure test so
    // that both ways out give it back to its factory.
    if (copy != nullptr) {
        (void)factory.destroyInstance(copy);
    }

    // A failed export leaves nothing worth keeping, defaults or not.
    if (MMS::mmsFailed(rc) || written == 0) {
        (void)uncache();
        return kFail;
    }
    // Name and address are set before writeBlobDefaults runs, since it uses both to find values in
    // the blob.
    m_rootName = root != nullptr ? root : "";
    m_address = node;
    // Patching suits a single instance only: relativeAddress drops the cached levels, so channels
    // 0 and 1 of a wildcard level there would lead to the same value in the blob.
    if (defaults && !ranges.anyWildcard) {
        writeBlobDefaults(node);
    }
    return 0;
}

void FieldCache::writeBlobDefaults(const MMSAddress& node) {
    auto write = [this](const MMSAddress& parameter) -> uint32 {
        HVariant value;
        uint32 fast[kMaxDepth] = {};
        uint32 channels[kMaxDepth] = {};
        const uint32 levels = relativeAddress(m_address, parameter, fast, channels);
        // A parameter without a default keeps the value just exported from the field. The lambda
        // answers 0 in each case, so one parameter has no effect on the others.
        if (levels == 0 || parameter.getDefault(value) != 0) {
            return 0;
        }
        (void)MMS::DataAccessor::setPrmFast(value, m_blob, m_blobSize, m_rootName.c_str(), fast, channels,
                                            levels, MMS::CATEGORY_SETTYPE_VALUE);
        return 0;
    };
    (void)forEachInRanges(node, ChannelRanges(node), 0, write);
}

uint32 FieldCache::recallToField(MMS::IField* field, const char* root, const AbstractFilter* filter,
                                 unsigned char factor, bool b1, bool b2, bool b3) const {
    return recall(field, root, nullptr, filter, factor, b1, b2, b3);
}

uint32 FieldCache::recallToField(MMS::IField* field, const char* root, const MMSAddress& address,
                                 const AbstractFilter* filter, unsigned char factor, bool b1, bool b2,
                                 bool b3) const {
    if (address.depth() == 0) {
        return kFail;
    }
    return recall(field, root, &address, filter, factor, b1, b2, b3);
}

uint32 FieldCache::recall(MMS::IField* field, const char* root, const MMSAddress* address,
                          const AbstractFilter* filter, unsigned char factor, bool b1, bool b2, bool b3) const {
    if (field == nullptr || !isCached()) {
        return kFail;
    }
    // No filter and a filter whose filter() is null come out the same here: a null blob of size 0.
    const void* filterBlob = filter != nullptr ? filter->filter() : nullptr;
    const uint32 filterSize = filter != nullptr ? filter->filterSize() : 0;
    // b2 works the other way round from b1 and b3. Example: b1 true, b2 false, b3 true gives 0x10
    // + 0x02 + 0x01 = 0x13, while b2 alone gives 0.
    const uint8 option = static_cast<uint8>((b1 ? 0x10 : 0) | (b2 ? 0 : 0x02) | (b3 ? 0x01 : 0));
    if (address == nullptr) {
        return reduce(field->importData(m_blob, m_blobSize, filterBlob, filterSize, root, nullptr, 0, nullptr, 0,
                                        factor, 1, option, 0, nullptr, 0, nullptr));
    }
    // The import form follows the address passed in; m_address is not consulted, so the caller has
    // to pass one that fits the stored blob.
    const ChannelRanges ranges(*address);
    if (ranges.innerWildcard) {
        // The blob of several instances names each one itself.
        return reduce(field->importDataFast(m_blob, m_blobSize, filterBlob, filterSize, root, nullptr, nullptr,
                                            0, factor, 1, option, 0, nullptr, 0, nullptr));
    }
    // ranges.from serves as the channel list: concrete channels stand as they are, and a wildcard
    // on the last level becomes channel 0.
    return reduce(field->importDataFast(m_blob, m_blobSize, filterBlob, filterSize, root,
                                        address->fastAddress(), ranges.from, address->depth(), factor, 1,
                                        option, 0, nullptr, 0, nullptr));
}

uint32 FieldCache::setValue(const MMSAddress& address, const HVariant& value) {
    uint32 fast[kMaxDepth] = {};
    uint32 channels[kMaxDepth] = {};
    const uint32 levels = relativeAddress(m_address, address, fast, channels);
    // The level count alone is not enough: in a cache that was never filled the cached depth is 0,
    // and a target of any greater depth would count as below it.
    if (!isCached() || levels == 0) {
        return kFail;
    }
    return reduce(MMS::DataAccessor::setPrmFast(value, m_blob, m_blobSize, m_rootName.c_str(), fast, channels,
                                                levels, MMS::CATEGORY_SETTYPE_VALUE));
}

HVariant FieldCache::getValue(const MMSAddress& address, unsigned int* result) const {
    HVariant value;
    uint32 fast[kMaxDepth] = {};
    uint32 channels[kMaxDepth] = {};
    const uint32 levels = relativeAddress(m_address, address, fast, channels);
    // Starts as a failure, so without a blob, or with an address not below the cached depth, the
    // caller gets E_FAIL and a default-made value. The result pointer is the only way to tell that
    // from a real value.
    uint32 rc = kFail;
    if (isCached() && levels != 0) {
        rc = reduce(MMS::DataAccessor::getPrmFast(&value, m_blob, m_blobSize, m_rootName.c_str(), fast,
                                                  channels, levels));
    }
    if (result != nullptr) {
        *result = rc;
    }
    return value;
}

uint32 FieldCache::changeNodeName(const char* newName, const char* address, unsigned int length) {
    if (!isCached()) {
        return kFail;
    }
    // Pointer and size go in by value, so the renaming happens within the existing block and its
    // recorded size stays. m_rootName and m_address are not changed, and setValue and getValue go
    // on using that name.
    return reduce(MMS::DataAccessor::changeNodeName(newName, m_blob, m_blobSize, nullptr, address, length));
}

} // namespace DIVOZAV
