// Channel linking: an attached linker names further addresses that a write at one address is
// repeated on, and the values those addresses take.
#ifndef MMS_ICHANNELLINKER_H
#define MMS_ICHANNELLINKER_H

#include "hlib_defs.h"
#include "mms_CommonFunction.h"

class HVariant;

namespace MMS {

// One linked address. The vectors hold as many levels as the request that found the item.
class IChannelLinkItem {
public:
    [[nodiscard]] virtual uint32 const* getChannels() const = 0;
    [[nodiscard]] virtual uint32 const* getLastChannels() const = 0;
    [[nodiscard]] virtual bool hasValue() const = 0;
    // The value for the linked address from the value set before.
    virtual uint32 convertValue(HVariant* out, HVariant const& value) const = 0;
    [[nodiscard]] virtual uint32 const* getIndexes() const = 0;
    // The value the requested address itself takes in the first pass.
    virtual uint32 getFirstValue(HVariant* out, HVariant const& value) const = 0;

protected:
    ~IChannelLinkItem() = default;
};

// Owned by whoever attaches it; items stay valid until the next call on the linker.
class IChannelLinker {
public:
    virtual ~IChannelLinker() = default;
    // False makes a range set go element by element.
    [[nodiscard]] virtual bool isArrayLinkable(T_FAST_ADDRESS const* first, uint32 const* lastChannels) = 0;
    [[nodiscard]] virtual IChannelLinkItem const* getFirstLink(T_FAST_ADDRESS const* address,
                                                               uint32 const* lastChannels, bool* end) = 0;
    [[nodiscard]] virtual IChannelLinkItem const* getNextLink(T_FAST_ADDRESS const* address,
                                                              IChannelLinkItem const* previous) = 0;
    virtual void endLink(T_FAST_ADDRESS const* address) = 0;
};

// The caller's object that picks the factor byte of follow-up passes (plug-in runs, linked
// addresses).
class IExternalSetObject {
public:
    [[nodiscard]] virtual uint8 getFactor(uint8 factor, uint32 notifyMode) = 0;

protected:
    ~IExternalSetObject() = default;
};

struct ExternalSetArg {
    IExternalSetObject* object;
};

} // namespace MMS

#endif // MMS_ICHANNELLINKER_H
