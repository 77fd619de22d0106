/*
 * Runs a plug-in's reads, writes and lookups on its own collection, with addresses that start just
 * below that collection. Value calls first ask getOffsetPlugin for the data pointer and node
 * position that go with the plug-in struct and channel, then start the collection's own set or get
 * at level 0 of the caller's address. Address, name, size and attribute queries skip that step and
 * pass no data pointer. Successful writes also gather their result bits in the plug-in struct.
 */
#include "mms_CollectionWrapper.h"

#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_Collection.h"
#include "mms_HVariantWrapper.h"
#include "mms_Result.h"
#include "mms_StringConverter.h"

#include <cstring>

namespace MMS {

namespace {

// Wraps the caller's arrays without copying them, so the address is good only as long as they are.
// The casts are needed because T_FAST_ADDRESS holds non-const pointers; queries that take no
// channels pass null for them.
T_FAST_ADDRESS relative(unsigned int const* fastAddress, unsigned int const* channels, unsigned int levels) {
    return {const_cast<uint32*>(fastAddress), const_cast<uint32*>(channels), levels};
}

} // namespace

// A null plugin gives MMS_E_BADARG, a missing collection MMS_E_STATE, and a failed position lookup
// its own code. Each of these returns before the write, with plugin->result untouched here.
unsigned int CollectionWrapper::setPrm(HVariant const& value, unsigned int channel, unsigned int const* fastAddress,
                                       unsigned int const* channels, unsigned int levels, MMS_PLUGIN_STRUCT* plugin) {
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    uint8* data = nullptr;
    T_NODE_POSITION pos{};
    // Must come first: the data pointer, dirty index and node index it fills in are inputs of the
    // write below.
    uint32 rc = m_collection->getOffsetPlugin(&data, &pos.dirty, &pos.index, channel, plugin);
    if (mmsFailed(rc)) {
        return rc;
    }
    T_FAST_ADDRESS const address = relative(fastAddress, channels, levels);
    // Only data comes from the lookup; force, checker, dirty holder, factors, option and notify
    // are passed on from the plug-in struct, so the caller controls the write through that struct.
    Collection::SetContext const set{plugin->force,       0,       plugin->checker, data, plugin->dirtyHolder,
                                     plugin->factors,     plugin->processOption,    plugin->notify};
    rc = m_collection->setPrmLocal(nullptr, nullptr, value, &address, 0, set, pos);
    // OR keeps the bits of earlier writes made with the same struct: a write that returns 0x100
    // followed by one that returns 0 leaves 0x100 set. Error codes stay out, since their bits
    // would mix with the success flags.
    if (!mmsFailed(rc)) {
        plugin->result |= rc;
    }
    return rc;
}

// Works like setPrm, but over a span of channels: firstChannels travels inside the address, while
// lastChannels is a separate argument.
unsigned int CollectionWrapper::setPrmArray(HVariantArray const& values, unsigned int channel,
                                            unsigned int const* fastAddress, unsigned int const* firstChannels,
                                            unsigned int const* lastChannels, unsigned int levels,
                                            unsigned char sameValue, MMS_PLUGIN_STRUCT* plugin) {
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    uint8* data = nullptr;
    T_NODE_POSITION pos{};
    uint32 rc = m_collection->getOffsetPlugin(&data, &pos.dirty, &pos.index, channel, plugin);
    if (mmsFailed(rc)) {
        return rc;
    }
    T_FAST_ADDRESS const address = relative(fastAddress, firstChannels, levels);
    // Differs from setPrm in one place: null stands where processOption is passed there, so the
    // plug-in's option has no effect on array writes.
    Collection::SetContext const set{plugin->force,   0,       plugin->checker, data, plugin->dirtyHolder,
                                     plugin->factors, nullptr, plugin->notify};
    // Starts at the first element and is passed by address, so the whole array write can share one
    // counter. Its final value is not reported to the caller.
    uint32 index = 0;
    Collection::ArrayContext const array{&index, nullptr, &values, nullptr, sameValue, 1};
    rc = m_collection->setPrmArray(nullptr, array, &address, lastChannels, 0, set, pos);
    if (!mmsFailed(rc)) {
        plugin->result |= rc;
    }
    return rc;
}

// Takes the same path as setPrm up to the position lookup. From the struct itself the read is
// given only the factors, and its return code is not added to plugin->result.
unsigned int CollectionWrapper::getPrm(HVariant* value, unsigned int channel, unsigned int const* fastAddress,
                                       unsigned int const* channels, unsigned int levels, MMS_PLUGIN_STRUCT* plugin) {
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    uint8* data = nullptr;
    T_NODE_POSITION pos{};
    uint32 const rc = m_collection->getOffsetPlugin(&data, &pos.dirty, &pos.index, channel, plugin);
    if (mmsFailed(rc)) {
        return rc;
    }
    T_FAST_ADDRESS const address = relative(fastAddress, channels, levels);
    // Collection::getPrm takes its output as a wrapper. Nothing is copied back after the call, so
    // the result has to reach the caller through this wrapper.
    HVariantWrapper out(value, nullptr, 0);
    return m_collection->getPrm(&out, nullptr, &address, 0, 0, data, nullptr, plugin->factors, pos);
}

// The reading counterpart of setPrmArray, with the same split of the channel span between address
// and lastChannels and the same kind of shared counter starting at 0.
unsigned int CollectionWrapper::getPrmArray(HVariantArray* values, unsigned int channel,
                                            unsigned int const* fastAddress, unsigned int const* firstChannels,
                                            unsigned int const* lastChannels, unsigned int levels,
                                            MMS_PLUGIN_STRUCT* plugin) {
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    uint8* data = nullptr;
    T_NODE_POSITION pos{};
    uint32 const rc = m_collection->getOffsetPlugin(&data, &pos.dirty, &pos.index, channel, plugin);
    if (mmsFailed(rc)) {
        return rc;
    }
    T_FAST_ADDRESS const address = relative(fastAddress, firstChannels, levels);
    uint32 index = 0;
    return m_collection->getPrmArray(&index, values, nullptr, nullptr, &address, lastChannels, 0, 0, data, nullptr,
                                     plugin->factors, pos);
}

// The one call without a plug-in struct: the text is resolved by the collection alone, and only a
// missing collection is caught here.
unsigned int CollectionWrapper::cnvStrToFastAddr(unsigned int* fastAddress, unsigned int* levels,
                                                 unsigned int maxLevels, char const* address,
                                                 unsigned int length) const {
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    return m_collection->cnvStrToFastAddr(fastAddress, levels, maxLevels, address, length);
}

// The plug-in struct is checked for null but not read; the text depends on the collection and the
// address alone.
unsigned int CollectionWrapper::cnvFastToStrAddr(char* out, unsigned int size, unsigned int const* fastAddress,
                                                 unsigned int levels, MMS_PLUGIN_STRUCT const* plugin) const {
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    // No levels means the collection itself, which has no path below it, so its own name is the
    // answer.
    if (levels == 0) {
        // Checked in this branch because it writes to out itself; the terminator below needs at
        // least one byte.
        if (out == nullptr || size == 0) {
            return MMS_E_BADARG;
        }
        // The name is appended to what the buffer holds, so it must be an empty string first;
        // otherwise the name would land behind leftover text.
        out[0] = '\0';
        return StringConverter::appendStringAddress(out, size, m_collection->name(), false);
    }
    T_FAST_ADDRESS const address = relative(fastAddress, nullptr, levels);
    return m_collection->cnvFastToStrAddr(out, size, &address, 0, false);
}

// No buffer size is passed on, so the caller must supply room for the longest name the collection
// can write.
unsigned int CollectionWrapper::getNodeName(char* out, unsigned int const* fastAddress, unsigned int levels,
                                            MMS_PLUGIN_STRUCT const* plugin) const {
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    T_FAST_ADDRESS const address = relative(fastAddress, nullptr, levels);
    return m_collection->getNodeNameFast(out, &address, 0);
}

unsigned int CollectionWrapper::getNodeArraySize(unsigned int* size, unsigned int const* fastAddress,
                                                 unsigned int levels, MMS_PLUGIN_STRUCT const* plugin) const {
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    T_FAST_ADDRESS const address = relative(fastAddress, nullptr, levels);
    return m_collection->getNodeArraySize(size, &address, 0);
}

// A null plugin gives MMS_E_STATE here, not MMS_E_BADARG as in the calls above, so the code alone
// does not tell it from a missing collection.
unsigned int CollectionWrapper::getPrmDef(HVariant* value, unsigned int const* fastAddress,
                                          unsigned int const* channels, unsigned int levels,
                                          MMS_PLUGIN_STRUCT const* plugin) const {
    if (plugin == nullptr || m_collection == nullptr) {
        return MMS_E_STATE;
    }
    T_FAST_ADDRESS const address = relative(fastAddress, channels, levels);
    return m_collection->getPrmDefLocal(value, &address, 0, m_stringPool);
}

// Ignores the plug-in struct, so null is accepted for it. Like getPrmDef, it hands on the string
// pool.
unsigned int CollectionWrapper::getPrmNominal(HVariant* value, unsigned int const* fastAddress, unsigned int levels,
                                              MMS_PLUGIN_STRUCT const*) const {
    if (m_collection == nullptr) {
        return MMS_E_STATE;
    }
    T_FAST_ADDRESS const address = relative(fastAddress, nullptr, levels);
    return m_collection->getPrmNominal(value, &address, 0, m_stringPool);
}

// The method name is also the name of the Collection method called, so both must match; type is
// the output type. The plug-in argument is unnamed and unused, so null is accepted.
#define MMS_WRAPPER_QUERY(fn, type)                                                                         \
    unsigned int CollectionWrapper::fn(type* value, unsigned int const* fastAddress, unsigned int levels,   \
                                       MMS_PLUGIN_STRUCT const*) const {                                   \
        if (m_collection == nullptr) {                                                                      \
            return MMS_E_STATE;                                                                             \
        }                                                                                                   \
        T_FAST_ADDRESS const address = relative(fastAddress, nullptr, levels);                              \
        return m_collection->fn(value, &address, 0);                                                        \
    }
// The first line becomes a getPrmMin that returns m_collection->getPrmMin(value, &address, 0).
// Another query of this shape needs a line here, a declaration in the class and a Collection
// method of the same name.
MMS_WRAPPER_QUERY(getPrmMin, HVariant)
MMS_WRAPPER_QUERY(getPrmMax, HVariant)
MMS_WRAPPER_QUERY(getPrmStep, HVariant)
MMS_WRAPPER_QUERY(getPrmScaling, unsigned int)
MMS_WRAPPER_QUERY(getPrmKind, unsigned int)
#undef MMS_WRAPPER_QUERY

} // namespace MMS
