// The base of concrete plug-ins: keeps the wrapper and converts the plug-in's address table.
#ifndef MMS_BASEDPLUGIN_H
#define MMS_BASEDPLUGIN_H

#include "mms_ILinkPlugin.h"

namespace MMS {

class BasedPlugin : public ILinkPlugin {
public:
    BasedPlugin() = default;
    BasedPlugin(BasedPlugin const&) = delete;
    BasedPlugin& operator=(BasedPlugin const&) = delete;

    // Meant to be overridden: MMS_E_MISSING here.
    int execute(HVariant const& value, HVariant const* old, unsigned int channel, unsigned int const* fastAddress,
                unsigned int const* channels, unsigned int levels, ILinkReason& reason,
                MMS_PLUGIN_STRUCT* plugin) override;
    int getDefault(HVariant* value, unsigned int channel, unsigned int const* fastAddress,
                   unsigned int const* channels, unsigned int levels, MMS_PLUGIN_STRUCT* plugin) const override;
    unsigned int getAddrTable(PLUGIN_ADDR_INFO** table, unsigned int* count) override;

    // MMS_E_BADARG for a null wrapper, MMS_E_STATE when attached already; a table that does not
    // convert detaches again and answers the conversion's failure.
    unsigned int attached(CollectionWrapper* wrapper) override;
    unsigned int detached() override;
    CollectionWrapper* getCollWrapper() override { return m_wrapper; }

    // Converts every entry of the address table through the wrapper; entries that fail keep
    // converted 0. MMS_E_NOMEM without a table or when no entry converts.
    [[nodiscard]] unsigned int cnvStringToFastAddr();

private:
    CollectionWrapper* m_wrapper = nullptr;
};

} // namespace MMS

#endif // MMS_BASEDPLUGIN_H
