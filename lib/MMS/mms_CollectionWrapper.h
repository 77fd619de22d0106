// A plug-in's view of its collection: reads and writes below it without calling the plug-in again.
#ifndef MMS_COLLECTIONWRAPPER_H
#define MMS_COLLECTIONWRAPPER_H

#include "hlib_defs.h"
#include "mms_ILinkPlugin.h"

// Declared outside MMS because the type is global; inside the namespace this would name a
// different class.
class HVariantArray;

namespace MMS {

class Collection;

// Methods return MMS result codes and take addresses relative to the wrapped collection. Position
// and write settings arrive in the MMS_PLUGIN_STRUCT of each call, so the object keeps no state
// between calls.
class CollectionWrapper {
public:
    // Stores both pointers without copying what they point to, so both must outlive this object. A
    // null collection is accepted; the forwarding methods then answer MMS_E_STATE.
    CollectionWrapper(Collection* collection, char const* stringPool)
        : m_collection(collection), m_stringPool(stringPool) {}
    // Virtual so that a derived object can be deleted through this type; neither stored pointer is
    // freed.
    virtual ~CollectionWrapper() = default;
    CollectionWrapper(CollectionWrapper const&) = delete;
    CollectionWrapper& operator=(CollectionWrapper const&) = delete;

    // The struct is not const because a successful write ORs its code into plugin->result. The
    // caller must clear that field to see the outcome of one write alone.
    virtual unsigned int setPrm(HVariant const& value, unsigned int channel, unsigned int const* fastAddress,
                                unsigned int const* channels, unsigned int levels, MMS_PLUGIN_STRUCT* plugin);
    virtual unsigned int setPrmArray(HVariantArray const& values, unsigned int channel,
                                     unsigned int const* fastAddress, unsigned int const* firstChannels,
                                     unsigned int const* lastChannels, unsigned int levels, unsigned char sameValue,
                                     MMS_PLUGIN_STRUCT* plugin);
    // Leaves plugin->result alone, unlike the writes.
    virtual unsigned int getPrm(HVariant* value, unsigned int channel, unsigned int const* fastAddress,
                                unsigned int const* channels, unsigned int levels, MMS_PLUGIN_STRUCT* plugin);
    virtual unsigned int getPrmArray(HVariantArray* values, unsigned int channel, unsigned int const* fastAddress,
                                     unsigned int const* firstChannels, unsigned int const* lastChannels,
                                     unsigned int levels, MMS_PLUGIN_STRUCT* plugin);
    virtual unsigned int cnvStrToFastAddr(unsigned int* fastAddress, unsigned int* levels, unsigned int maxLevels,
                                          char const* address, unsigned int length) const;
    // With levels 0 it gives the collection's own name, and fastAddress is not used.
    virtual unsigned int cnvFastToStrAddr(char* out, unsigned int size, unsigned int const* fastAddress,
                                          unsigned int levels, MMS_PLUGIN_STRUCT const* plugin) const;
    // There is no size argument, so the buffer must fit the longest node name.
    virtual unsigned int getNodeName(char* out, unsigned int const* fastAddress, unsigned int levels,
                                     MMS_PLUGIN_STRUCT const* plugin) const;
    virtual unsigned int getNodeArraySize(unsigned int* size, unsigned int const* fastAddress, unsigned int levels,
                                          MMS_PLUGIN_STRUCT const* plugin) const;
    virtual unsigned int getPrmDef(HVariant* value, unsigned int const* fastAddress, unsigned int const* channels,
                                   unsigned int levels, MMS_PLUGIN_STRUCT const* plugin) const;
    // From here down the plug-in struct is not looked at and may be null.
    virtual unsigned int getPrmNominal(HVariant* value, unsigned int const* fastAddress, unsigned int levels,
                                       MMS_PLUGIN_STRUCT const* plugin) const;
    virtual unsigned int getPrmMin(HVariant* value, unsigned int const* fastAddress, unsigned int levels,
                                   MMS_PLUGIN_STRUCT const* plugin) const;
    virtual unsigned int getPrmMax(HVariant* value, unsigned int const* fastAddress, unsigned int levels,
                                   MMS_PLUGIN_STRUCT const* plugin) const;
    virtual unsigned int getPrmStep(HVariant* value, unsigned int const* fastAddress, unsigned int levels,
                                    MMS_PLUGIN_STRUCT const* plugin) const;
    virtual unsigned int getPrmScaling(unsigned int* value, unsigned int const* fastAddress, unsigned int levels,
                                       MMS_PLUGIN_STRUCT const* plugin) const;
    virtual unsigned int getPrmKind(unsigned int* value, unsigned int const* fastAddress, unsigned int levels,
                                    MMS_PLUGIN_STRUCT const* plugin) const;

    // May be null, as the constructor does not check it.
    [[nodiscard]] Collection* collection() const { return m_collection; }

private:
    // Not owned. Each method that forwards to it tests it for null first.
    Collection* m_collection;
    // Not owned, and not read here: it is only passed on to the default and nominal lookups.
    char const* m_stringPool;
};

} // namespace MMS

#endif // MMS_COLLECTIONWRAPPER_H
