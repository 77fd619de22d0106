// The link-group interface of a linked field: numbered groups of parameter elements of one root
// whose members follow each other's changes, edited under one edit handle at a time, with change
// bits per link subscriber.
//
// includeSelf and subscriber name the originator of a change: the change bits are set for every
// subscriber slot but the originator's, or for all with includeSelf. Results: 0 success, a code
// with the top bit set on failure (mms_Result.h; MMS_E_NOHANDLE in mms_LinkTypes.h).
#ifndef MMS_ILINK_H
#define MMS_ILINK_H

#include "hlib_defs.h"

class HVariant;

namespace MMS {

class ILink {
public:
    virtual uint32 linkSubscribe(uint32 subscriber, uint32 reserved, bool notify) = 0;
    virtual uint32 linkUnsubscribe(uint32 subscriber) = 0;
    virtual uint32 linkHndlOpen(uint32* handle) = 0;
    virtual uint32 linkHndlClose(uint32 handle) = 0;
    virtual uint32 createLink(uint32* linkId, char const* root, uint32 handle, uint8 includeSelf,
                              uint32 subscriber) = 0;
    virtual uint32 deleteLink(char const* root, uint32 linkId, uint32 handle, uint8 includeSelf,
                              uint32 subscriber) = 0;
    virtual uint32 addLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                              uint32 const* channels, uint32 depth, uint32 handle, uint8 includeSelf,
                              uint32 subscriber) = 0;
    virtual uint32 removeLinkPrm(char const* root, uint32 linkId, uint32 const* fastAddress,
                                 uint32 const* channels, uint32 depth, uint32 handle, uint8 includeSelf,
                                 uint32 subscriber) = 0;
    virtual uint32 setLinkOnOff(char const* root, uint32 linkId, uint16 onOff, uint32 handle,
                                uint8 includeSelf, uint32 subscriber) = 0;
    virtual uint32 getLinkOnOff(uint16* onOff, char const* root, uint32 linkId) = 0;
    virtual uint32 setLinkType(char const* root, uint32 linkId, uint16 type, uint32 handle, uint8 includeSelf,
                               uint32 subscriber) = 0;
    virtual uint32 getLinkType(uint16* type, char const* root, uint32 linkId) = 0;
    virtual uint32 getNumOfLink(uint32* count, char const* root) = 0;
    virtual uint32 getNumOfLinkPrm(uint32* count, char const* root, uint32 linkId) = 0;
    // The id of the link at a position from 0.
    virtual uint32 cnvIndexToLinkID(uint32* linkId, char const* root, uint32 index) = 0;
    // The member at a position from 0: address and channels (capacity entries each), depth and
    // reference value.
    virtual uint32 getLinkItemInfo(uint32* fastAddress, uint32* channels, uint32* depth, HVariant* value,
                                   uint32 capacity, char const* root, uint32 linkId, uint32 index) = 0;
    // linkAddress: "Link", then "Create", "Mode", "Type" or "Prm", then (after "Prm") "Create";
    // indexes[0] is the link's position, indexes[1] a member's.
    virtual uint32 isLinkChanged(uint8* changed, char const* root, char const* linkAddress, uint32 length,
                                 uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) = 0;
    // The same with the names as kinds (Link 0; Create 0, Mode 1, Type 2, Prm 3; Create 0).
    virtual uint32 isLinkChangedFast(uint8* changed, char const* root, uint32 const* kinds,
                                     uint32 const* indexes, uint32 depth, uint8 clear, uint32 subscriber) = 0;

    virtual ~ILink() = default;
};

} // namespace MMS

#endif // MMS_ILINK_H
