// The merge of stored link data into a root's links after a whole-root import: both sequences are
// sorted (links by id, members by address), so they are walked together once.
#include "hlib_HVariant.h"
#include "mms_Function.h"
#include "mms_LinkBase.h"
#include "mms_LinkHeaderInfo.h"
#include "mms_Result.h"

#include <cstring>

namespace MMS {

// Replaces the links of one root with those stored for it in the blob. A null or empty buffer, or
// a root without a link list, is refused before anything changes. The header step then locates the
// payload, and only a payload with content reaches the merge.
uint32 LinkBase::_importLinkData(void const* buffer, uint32 length, char const* root, uint8 includeSelf,
                                 uint32 subscriber, uint8 blobOrder) {
    if (buffer == nullptr || length == 0) {
        return MMS_E_BADARG;
    }
    if (linkListOf(root) == nullptr) {
        return MMS_E_BADARG;
    }
    StoredLinks stored{static_cast<uint8 const*>(buffer), length, nullptr, 0, 0, 0, 0};
    uint32 const rc = importLinkHeaderCheck(&stored, root, blobOrder);
    if (mmsFailed(rc)) {
        return rc;
    }
    // A blob that holds no link data for this root is a valid result: the header check succeeds
    // and leaves payload null. It means the root had no links when it was stored, so the existing
    // ones are cleared.
    if (stored.payload == nullptr || stored.payloadLength == 0) {
        return clearRootLink(root);
    }
    return importLinkData(stored, root, includeSelf, subscriber);
}

// Fills the fields of stored that the merge depends on: sameStructure, swap, addressSlots and the
// payload range. The root's uuid selects its section of the blob, so a root without a uuid cannot
// be imported and yields MMS_E_MISSING.
uint32 LinkBase::importLinkHeaderCheck(StoredLinks* stored, char const* root, uint8 blobOrder) {
    char uuid[sizeof(T_EXPORT_TAG::uuid)] = {};
    if (mmsFailed(getUuid(uuid, root))) {
        return MMS_E_MISSING;
    }
    uint8 const* data = nullptr;
    uint32 length = 0;
    uint8 swapNow = 0;
    if (mmsFailed(LinkHeaderInfo::getLinkData(&data, &length, &stored->sameStructure, &swapNow, stored->blob,
                                              stored->blobLength, uuid))) {
        return MMS_E_MISSING;
    }
    // Must be set before linkHeaderCheck, which takes it as input; the record readers use the same
    // flag later. Any order other than the host's gives 1.
    stored->swap = blobOrder != MMS_ORDER_HOST ? 1 : 0;
    if (data == nullptr) {
        return MMS_OK;
    }
    return LinkHeaderInfo::linkHeaderCheck(&stored->payload, &stored->payloadLength, &stored->addressSlots,
                                           data, length, stored->swap);
}

// Picks the next merge step from the two current heads, where null means that side is exhausted. A
// stored id of 0 matches no existing link: while nodes remain they are all removed first, and only
// then is the record created.
LinkBase::Process LinkBase::getProcessStatus(T_LINK_COLLECTION const* stored, T_LINK_LIST const* node) {
    if (stored == nullptr) {
        return node == nullptr ? Process::Done : Process::DeleteRoot;
    }
    if (stored->linkId == 0 && node != nullptr) {
        return Process::DeleteRoot;
    }
    if (node != nullptr && node->link->linkId == stored->linkId) {
        return Process::Compare;
    }
    if (node == nullptr || stored->linkId < node->link->linkId) {
        return Process::CreateStored;
    }
    return Process::DeleteRoot;
}

// Merges by reading one stored record ahead. A record stays pending across removals and is
// consumed only by CreateStored or Compare, while node advances only on DeleteRoot or Compare. An
// unreadable record header ends the import at once, leaving the changes made so far in place.
uint32 LinkBase::importLinkData(StoredLinks const& stored, char const* root, uint8 includeSelf,
                                uint32 subscriber) {
    T_LINK_LIST* list = linkListOf(root);
    if (list == nullptr) {
        return MMS_E_BADARG;
    }
    T_LINK_LIST* node = list->next;
    uint64 at = 0;
    bool pending = false;
    T_LINK_COLLECTION record{};
    uint8 const* body = nullptr;
    uint32 bodyLength = 0;
    uint32 last = MMS_OK;
    for (;;) {
        if (!pending && at < stored.payloadLength) {
            uint32 head = 0;
            record = T_LINK_COLLECTION{};
            uint32 const rc =
                LinkHeaderInfo::readLinkCollectionData(&record, &head, &bodyLength, stored.payload + at,
                                                       uint32(stored.payloadLength - at), stored.swap);
            if (mmsFailed(rc)) {
                return rc;
            }
            body = stored.payload + at + head;
            // Summed in 64 bits, so adding the two 32-bit lengths cannot wrap.
            at += uint64(head) + bodyLength;
            pending = true;
        }
        // getProcessStatus reads node->link->linkId, so an entry without a link has to be caught
        // here.
        if (node != nullptr && node->link == nullptr) {
            return MMS_E_MISSING;
        }
        // With root ids 1, 3, 5 and stored ids 3, 4: 1 is removed, 3 is compared, 4 is created
        // because it is below 5, then the payload is used up, 5 is removed and the loop ends.
        switch (getProcessStatus(pending ? &record : nullptr, node)) {
        case Process::Done:
            return last;
        case Process::DeleteRoot: {
            // Fetched before the removal, because node must not be read afterwards.
            T_LINK_LIST* next = node->next;
            last = removeLinkCollection(root, node);
            node = next;
            break;
        }
        case Process::CreateStored:
            (void)importCollectionData(stored, root, &record, body, bodyLength, includeSelf, subscriber);
            last = MMS_OK;
            pending = false;
            break;
        case Process::Compare: {
            bool same = true;
            // Only the first stored member is checked against the existing link. If either side
            // has no members there is nothing to contradict, so the link counts as the same and
            // sameCollectionData adds or removes members as needed.
            if (bodyLength > 0 && node->link->first != nullptr) {
                T_LINK_ITEM first{};
                uint32 recordLength = 0;
                bool read = false;
                uint32 rc =
                    importLinkItemRebuildAddr(&first, &recordLength, &read, stored, root, body, bodyLength);
                if (!read) {
                    return MMS_E_MISSING;
                }
                if (mmsFailed(rc) || mmsFailed(rc = isSameParamterInfo(&same, node->link, root, &first))) {
                    return rc;
                }
            }
            // A link with the same id but different parameters is rebuilt rather than merged. The
            // old one has to go first, since the new one is created under the same fixed id.
            if (!same) {
                T_LINK_LIST* next = node->next;
                uint32 const rc = removeLinkCollection(root, node);
                if (mmsFailed(rc)) {
                    return rc;
                }
                node = next;
                (void)importCollectionData(stored, root, &record, body, bodyLength, includeSelf, subscriber);
            } else {
                // The existing link object is kept; its members are merged, then it takes over the
                // stored on/off state and type.
                T_LINK_COLLECTION* link = node->link;
                (void)sameCollectionData(stored, root, link, body, bodyLength, includeSelf, subscriber);
                (void)_setLinkOnOff(root, link->linkId, record.onOff, includeSelf, subscriber);
                (void)_setLinkType(root, link->linkId, record.type, includeSelf, subscriber);
                node = node->next;
            }
            last = MMS_OK;
            pending = false;
            break;
        }
        }
    }
}

// Creates a link under its stored id and fills it from body. Failing to create the link is
// reported, but a member that cannot be restored does not stop the others, nor the on/off state
// and type that follow.
uint32 LinkBase::importCollectionData(StoredLinks const& stored, char const* root,
                                      T_LINK_COLLECTION const* link, uint8 const* body, uint32 bodyLength,
                                      uint8 includeSelf, uint32 subscriber) {
    uint32 const rc = _createLinkFixedLinkID(root, link->linkId, includeSelf, subscriber);
    if (mmsFailed(rc)) {
        return rc;
    }
    T_LINK_COLLECTION* created = srchLinkCollection(root, link->linkId);
    uint32 at = 0;
    while (created != nullptr && at < bodyLength) {
        T_LINK_ITEM member{};
        uint32 recordLength = 0;
        bool read = false;
        uint32 const rebuilt = importLinkItemRebuildAddr(&member, &recordLength, &read, stored, root,
                                                         body + at, bodyLength - at);
        // Without a readable record there is no length to step by, so the rest of the body is
        // given up.
        if (!read) {
            break;
        }
        // Advanced before the rebuild result is looked at, so a dropped member is skipped instead
        // of being read again.
        at += recordLength;
        if (!mmsFailed(rebuilt)) {
            (void)importLinkItem(root, created, &member, includeSelf, subscriber);
        }
    }
    (void)_setLinkOnOff(root, link->linkId, link->onOff, includeSelf, subscriber);
    (void)_setLinkType(root, link->linkId, link->type, includeSelf, subscriber);
    return MMS_OK;
}

// The member-level counterpart of getProcessStatus, ordered by fast address, channel and depth.
// With existing members A, C and stored B, C: A is removed, B is imported, C is kept.
LinkBase::ItemProcess LinkBase::getItemStatus(T_LINK_ITEM const* member, T_LINK_ITEM const* stored) {
    if (member == nullptr) {
        return stored == nullptr ? ItemProcess::Done : ItemProcess::ImportStored;
    }
    if (stored == nullptr) {
        return ItemProcess::RemoveMember;
    }
    int const order = addressCompare(member->fastAddress, member->channel, member->depth, stored->fastAddress,
                                     stored->channel, stored->depth);
    return order == 0 ? ItemProcess::Keep
                      : (order < 0 ? ItemProcess::RemoveMember : ItemProcess::ImportStored);
}

// Brings the members of an existing link in line with the stored body, touching only the
// differences. Matching members stay as they are. An unreadable record returns early, leaving the
// members not yet reached unchanged.
uint32 LinkBase::sameCollectionData(StoredLinks const& stored, char const* root, T_LINK_COLLECTION* link,
                                    uint8 const* body, uint32 bodyLength, uint8 includeSelf,
                                    uint32 subscriber) {
    T_LINK_ITEM* member = link->first;
    T_LINK_ITEM record{};
    bool pending = false;
    uint32 at = 0;
    for (;;) {
        if (!pending && at < bodyLength) {
            uint32 recordLength = 0;
            bool read = false;
            uint32 const rc = importLinkItemRebuildAddr(&record, &recordLength, &read, stored, root,
                                                        body + at, bodyLength - at);
            if (!read) {
                return rc;
            }
            at += recordLength;
            if (mmsFailed(rc)) {
                // Dropped; one existing member is stepped over and kept with it.
                if (member != nullptr) {
                    member = member->next;
                }
                continue;
            }
            pending = true;
        }
        switch (getItemStatus(member, pending ? &record : nullptr)) {
        case ItemProcess::Done:
            return MMS_OK;
        case ItemProcess::Keep:
            member = member->next;
            pending = false;
            break;
        case ItemProcess::RemoveMember: {
            T_LINK_ITEM* next = member->next;
            (void)_removeLinkPrm(root, member->fastAddress, member->channel, member->depth, includeSelf,
                                 subscriber);
            member = next;
            break;
        }
        // member does not advance here: it sorts after the imported record and is compared with
        // the next one.
        case ItemProcess::ImportStored:
            (void)importLinkItem(root, link, &record, includeSelf, subscriber);
            pending = false;
            break;
        }
    }
}

// Decodes one member and translates its address for this root. The two failures differ: read at
// false means the record could not be decoded and recordLength must not be used, while read at
// true with a failed result means only the address could not be rebuilt, so callers can still step
// past the record.
uint32 LinkBase::importLinkItemRebuildAddr(T_LINK_ITEM* member, uint32* recordLength, bool* read,
                                           StoredLinks const& links, char const* root, uint8 const* record,
                                           uint32 length) {
    *read = false;
    uint32 const rc = LinkHeaderInfo::readLinkItemData(member, recordLength, record, length,
                                                       links.addressSlots, links.swap);
    if (mmsFailed(rc)) {
        return rc;
    }
    *read = true;
    // With an unchanged structure the stored fast address is still valid and needs no translation.
    return links.sameStructure != 0 ? MMS_OK : rebuildNewAddress(member, links, root);
}

// Translates a stored fast address through text: the blob turns it into an address string, and the
// current root resolves that string to new indices. The member is written only at the end, so a
// failure leaves its stored address intact.
uint32 LinkBase::rebuildNewAddress(T_LINK_ITEM* stored, StoredLinks const& links, char const* root) {
    char address[kLinkAddressSize] = {};
    uint8 named = 0;
    uint32 rc = LinkHeaderInfo::cnvLinkPrmAddrRoot(address, sizeof address, &named, stored->fastAddress,
                                                   stored->depth, links.blob, links.blobLength);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint32 fast[kMaxAddressLevels] = {};
    uint32 depth = 0;
    rc =
        cnvStrToFastAddr(fast, &depth, kMaxAddressLevels, root, address, mmsStrnlen(address, sizeof address));
    if (mmsFailed(rc)) {
        return rc;
    }
    if (named == 0) {
        // A parameter without a name keeps its stored index below the rebuilt collections.
        if (depth >= kMaxAddressLevels) {
            return MMS_E_NOTFOUND;
        }
        // For a stored depth of 3 the text covers the upper levels and resolves to depth 2; the
        // stored index at position 2 is then appended, giving depth 3 again.
        fast[depth++] = stored->fastAddress[stored->depth - 1];
    }
    // The rebuilt address must lie at the stored level; resolving to depth 2 for a stored depth of
    // 3 is a miss. This is also why depth needs no update below.
    if (depth != stored->depth) {
        return MMS_E_NOTFOUND;
    }
    std::memcpy(stored->fastAddress, fast, sizeof fast);
    return MMS_OK;
}

} // namespace MMS
