// The parameter-processing layer a virtual unit may carry: facades below the unit offer it their
// value reads, writes, minimum and maximum requests before they use the field.
#ifndef DEVCTRL_ILINKFRAMEWORK_H
#define DEVCTRL_ILINKFRAMEWORK_H

#include "hlib_defs.h"

class HVariant;

namespace MMS {
class ISetChecker;
struct ExternalSetArg;
} // namespace MMS

namespace ParameterProc {

// Nothing in the system implements it. For the four value requests a negative result or 4 means
// "not handled": the facade then asks the field.
class ILinkFramework {
public:
    virtual ~ILinkFramework() = default;
    // Two slots the facades never call.
    virtual int reserved0() = 0;
    virtual int reserved1() = 0;

    virtual int setLinkedValue(HVariant const& value, char const* unitName, char const* descName,
                               char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                               uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                               uint32 subscriberId, MMS::ISetChecker const* checker, uint32 notifyMode,
                               MMS::ExternalSetArg const* external) = 0;
    virtual int getLinkedValue(HVariant* out, uint8* factorOut, char const* unitName, char const* descName,
                               char const* root, uint32 const* fast, uint32 const* channels, uint32 depth,
                               uint8 option, uint32 subscriberId) = 0;
    virtual int getLinkedMin(HVariant* out, char const* unitName, char const* descName, char const* root,
                             uint32 const* fast, uint32 depth) = 0;
    virtual int getLinkedMax(HVariant* out, char const* unitName, char const* descName, char const* root,
                             uint32 const* fast, uint32 depth) = 0;
    virtual int isLinkedParameter(char const* unitName, char const* descName, char const* root,
                                  uint32 const* fast, uint32 depth) = 0;
};

} // namespace ParameterProc

#endif // DEVCTRL_ILINKFRAMEWORK_H
