// The plug-in interface of a collection: a plug-in sees every value set below its collection first
// and may supply defaults. The plug-in object belongs to whoever appended it.
#ifndef MMS_ILINKPLUGIN_H
#define MMS_ILINKPLUGIN_H

#include "hlib_defs.h"

class HVariant;

namespace MMS {

class CollectionWrapper;
class IDirtyFlagHolder;
class ILinkPlugin;
class ISetChecker;
class SetOrderNotifyWrapper;

// The reason handed to a plug-in with a set; carries no operations of its own.
class ILinkReason {
public:
    virtual ~ILinkReason() = default;
};

// One slot of a root's plug-in table: one per collection, in pre-order.
struct ProcessOption {
    ILinkPlugin* plugin;
};

// One entry of a plug-in's address table, owned by the plug-in.
struct PLUGIN_ADDR_INFO {
    char const* address;      // relative to the plug-in's collection
    unsigned int fastAddress[5];
    unsigned int levels;
    unsigned char converted;  // 1 when the address was converted at attach
};

// The context of one set or default query at the plug-in's collection: where its channel 0 lies in
// the root's memories.
struct MMS_PLUGIN_STRUCT {
    unsigned int result;       // the non-negative results of the wrapper's writes, ORed
    unsigned int level;        // level of the collection on the address (0: the top collection)
    unsigned char force;       // the factor byte of the set
    ISetChecker const* checker;
    unsigned char* dataMemory;
    IDirtyFlagHolder* dirtyHolder;
    unsigned int dirtyOffset;
    unsigned char* factors;
    ProcessOption* processOption;
    SetOrderNotifyWrapper* notify;
    unsigned int elementOffset;
};

class ILinkPlugin {
public:
    // > 0: the plug-in took the value; 0: store it as usual; < 0: refuse the set.
    virtual int execute(HVariant const& value, HVariant const* old, unsigned int channel,
                        unsigned int const* fastAddress, unsigned int const* channels, unsigned int levels,
                        ILinkReason& reason, MMS_PLUGIN_STRUCT* plugin) = 0;
    // > 0 when the plug-in wrote the default into value.
    virtual int getDefault(HVariant* value, unsigned int channel, unsigned int const* fastAddress,
                           unsigned int const* channels, unsigned int levels, MMS_PLUGIN_STRUCT* plugin) const = 0;
    // A failure makes the append fail.
    virtual unsigned int attached(CollectionWrapper* wrapper) = 0;
    virtual unsigned int detached() = 0;
    virtual CollectionWrapper* getCollWrapper() = 0;
    virtual ~ILinkPlugin() = default;
    virtual unsigned int getAddrTable(PLUGIN_ADDR_INFO** table, unsigned int* count) = 0;
};

} // namespace MMS

#endif // MMS_ILINKPLUGIN_H
