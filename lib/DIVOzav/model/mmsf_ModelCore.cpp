// One root of one field under a name, with inline-channel address texts and change delivery.
#include "mmsf_ModelCore.h"

#include "hlib_strntol.h"
#include "mms_IField.h"
#include "mms_Result.h"
#include "mmsf_FieldCollection.h"

#include <string>
#include <utility>
#include <vector>

namespace DIVOZAV {

namespace {

// Digits beyond this many make the number saturate to the wildcard.
constexpr uint32 kMaxDigits = 12;

uint32 channelOf(const std::string& digits) {
    uint32 value = 0;
    // Overflow stores 0xFFFFFFFF, which then reads as the wildcard; no digits give 0.
    (void)hlib_strntoul(&value, digits.c_str(), nullptr, 10, kMaxDigits);
    return value;
}

// One search position of the change walk.
struct ChangeRecord {
    // Only the first depth entries of both arrays count. A zeroed record, with depth 0, is the
    // position from which the walk begins.
    uint32 fast[MMSAddress::MAX_DEPTH];
    uint32 channels[MMSAddress::MAX_DEPTH];
    uint32 depth;
};

} // namespace

ModelCore::~ModelCore() {
    (void)m_tree.clear();
}

// The old tree goes first, so when the collection yields no field the core is left without nodes
// or observers of the earlier one.
uint32 ModelCore::initialize(const char* name, FieldCollection& collection, unsigned int fieldIndex,
                             const char* root, bool clear) {
    (void)m_tree.clear();
    m_name = name != nullptr ? name : "";
    m_field = collection.field(fieldIndex);
    m_root = root;
    m_clear = clear;
    if (m_field == nullptr) {
        return E_FAIL;
    }
    return m_tree.initialize(m_field, m_root);
}

// Name, field and root stay set: addresses can still be made, and notify still walks the field's
// changes but finds no item to deliver them to.
uint32 ModelCore::finalize() {
    return m_tree.clear();
}

uint32 ModelCore::getModelAddress(MMSAddress& address, const char* modelAddress) {
    (void)address.clear();
    if (modelAddress == nullptr) {
        return E_FAIL;
    }
    std::string path;
    path.reserve(64);
    std::string digits;
    digits.reserve(kMaxDigits);
    std::vector<unsigned int> channels;
    channels.reserve(MMSAddress::MAX_DEPTH);

    // Splits the text into a plain path and one channel for each segment. "Input:3/Gain" gives the
    // path "Input/Gain" and the channels 3 and CH_ANY: the "/" closes the segment with channel 3,
    // and the end of the text closes "Gain", which has none.
    enum { BEFORE_NAME, IN_NAME, IN_CHANNEL } state = BEFORE_NAME;
    for (const char* p = modelAddress; *p != '\0'; ++p) {
        const char c = *p;
        switch (state) {
        case BEFORE_NAME:
            if (c != '/') {
                path += c;
                state = IN_NAME;
            }
            break;
        case IN_NAME:
            if (c == ':') {
                state = IN_CHANNEL;
            } else {
                path += c;
                if (c == '/') {
                    channels.push_back(MMSAddress::CH_ANY);
                }
            }
            break;
        case IN_CHANNEL:
            // Characters other than digits and "/" are passed over here, so "1a2" reads as channel
            // 12.
            if (c >= '0' && c <= '9') {
                digits += c;
            } else if (c == '/') {
                channels.push_back(channelOf(digits));
                digits.clear();
                path += '/';
                state = IN_NAME;
            }
            break;
        }
    }
    // The last segment has no "/" after it, so its channel is added here. A text that is empty or
    // holds only slashes adds none.
    if (state == IN_NAME) {
        channels.push_back(MMSAddress::CH_ANY);
    } else if (state == IN_CHANNEL) {
        channels.push_back(channelOf(digits));
    }

    const uint32 bound = address.setAddress(m_field, m_root, path.c_str());
    const uint32 placed = address.setChVector(channels.data(), static_cast<unsigned int>(channels.size()));
    return (bound != 0 || placed != 0) ? E_FAIL : 0;
}

uint32 ModelCore::registerObserver(IModelObserver* observer, const MMSAddress& address) {
    // Roots are compared as pointers, so an equal text stored elsewhere is refused. Without this
    // check, an address of another field could land on an unrelated node, as the tree looks only
    // at indices.
    if (address.field() != m_field || address.root() != m_root) {
        return E_FAIL;
    }
    return m_tree.registerObserver(observer, address);
}

uint32 ModelCore::unregisterObserver(IModelObserver* observer, const MMSAddress& address) {
    if (address.field() != m_field || address.root() != m_root) {
        return E_FAIL;
    }
    return m_tree.unregisterObserver(observer, address);
}

uint32 ModelCore::notify(unsigned int subscriber) {
    if (m_field == nullptr) {
        return E_FAIL;
    }
    uint8 changed = 0;
    // One query for the whole root spares the walk when nothing changed. A failed query is treated
    // like no change and also returns 0.
    if (MMS::mmsFailed(m_field->isChangedFast(&changed, m_root, nullptr, nullptr, 0, 0, subscriber)) ||
        changed == 0) {
        return 0;
    }
    // The two records take turns: the change just found becomes the start of the next search, and
    // the old start is zeroed to receive the next result. The walk goes on even when the tree has
    // no item for a change.
    ChangeRecord records[2] = {};
    ChangeRecord* start = &records[0];
    ChangeRecord* found = &records[1];
    // Ends only when the field reports no further change after the start record.
    while (!MMS::mmsFailed(m_field->getChangedPrmAddrFast(
        found->fast, found->channels, &found->depth, MMSAddress::MAX_DEPTH, m_root, start->fast,
        start->channels, start->depth, m_clear ? 1 : 0, subscriber))) {
        (void)m_tree.notify(found->fast, found->channels, found->depth);
        *start = ChangeRecord{};
        std::swap(start, found);
    }
    return 0;
}

} // namespace DIVOZAV
