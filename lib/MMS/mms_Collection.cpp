/*
 * Implements a tree node that holds parameters and child collections, and uses the tree to lay
 * out, address, read, write and search memory kept outside it. Nodes are added first, then
 * setMemAddrInfo fixes the offsets and getCollNodeNum the plug-in slots; work on values depends on
 * both. It follows an address level by level, an index choosing the child and a channel its block,
 * while channelPosition moves data, dirty, import and element positions along together. On the way
 * back up, changes mark a collection's own bit, and clearing removes it once nothing below is
 * marked.
 */
#include "mms_Collection.h"

#include "hlib_HVariantArray.h"
#include "mms_CollectionTagInfo.h"
#include "mms_CollectionWrapper.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_ExportFormat.h"
#include "mms_Function.h"
#include "mms_HVariantWrapper.h"
#include "mms_Parameter.h"
#include "mms_Result.h"
#include "mms_StringConverter.h"
#include "mms_Utility.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace MMS {

namespace {

// A null address counts as zero levels and so stands for the collection the call is made on.
uint32 levelsOf(T_FAST_ADDRESS const* address) {
    return address == nullptr ? 0 : address->levels;
}

// Channels of a range of a node with count channels; 0xFFFFFFFF runs through the last one.
uint64_t rangeSize(uint32 from, uint32 end, uint32 count) {
    // An open range counts the channels that exist: with 4 channels, 1 gives 3, while 4 or more
    // gives 0.
    if (end == 0xFFFFFFFFu) {
        return from < count ? uint64_t(count) - from : 0;
    }
    // A closed range isn't cut to count: 2 to 9 is 8 even with 4 channels, so a value index can
    // step over the values meant for missing channels. An end below from means the single channel
    // from.
    return end < from ? 1 : uint64_t(end) - from + 1;
}

uint64_t saturatingMul(uint64_t a, uint64_t b) {
    // Testing a first keeps the division defined. A product past 64 bits stops at the largest
    // value instead of wrapping to a small count.
    if (a != 0 && b > ~uint64_t(0) / a) {
        return ~uint64_t(0);
    }
    return a * b;
}

void advance(uint32* index, uint64_t n) {
    uint64_t const next = uint64_t(*index) + n;
    *index = next > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(next);
}

bool anyBit(uint8 const* bitmap, uint32 start, uint32 count) {
    if (bitmap == nullptr) {
        return false;
    }
    // Clearing a mark asks this of every collection above it, over its whole subtree: whole bytes
    // are tested a word at a time.
    uint64 at = start;
    // Formed in 64 bits so that start plus count can't wrap. With start 5 and count 20, bits 5 to
    // 7 are tested singly, bytes 1 and 2 together, and bit 24 singly.
    uint64 const end = uint64(start) + count;
    for (; at < end && (at & 7u) != 0; ++at) {
        if (CommonFunction::isDirty(bitmap, uint32(at))) {
            return true;
        }
    }
    uint64 const bytes = (end - at) / 8;
    if (CommonFunction::anyByteSet(bitmap + (at >> 3), bytes)) {
        return true;
    }
    at += bytes * 8;
    for (; at < end; ++at) {
        if (CommonFunction::isDirty(bitmap, uint32(at))) {
            return true;
        }
    }
    return false;
}

// The set's reason as a plug-in sees it.
class SetReason final : public ILinkReason {};

// Walks to the addressed node and hands it to f as a Collection or a Parameter.
template <class F>
uint32 visitNode(Collection const* node, T_FAST_ADDRESS const* address, uint32 level, F&& f) {
    // level may equal levels, in which case f gets node itself. The depth limit is tested here
    // once for the queries built on this walk.
    uint32 const levels = levelsOf(address);
    if (level > levels || levels > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    for (; level < levels; ++level) {
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        if (address->indexes == nullptr || mmsFailed(node->child(address->indexes[level], &prm, &coll))) {
            return MMS_E_NOTFOUND;
        }
        if (prm != nullptr) {
            if (level + 1 != levels) {
                return MMS_E_NOTFOUND;
            }
            return f(*static_cast<Parameter const*>(prm));
        }
        node = coll;
    }
    return f(*node);
}

// The same for operations that only a parameter answers.
template <class F>
uint32 visitPrm(Collection const* node, T_FAST_ADDRESS const* address, uint32 level, F&& f) {
    // Gives f an overload for each node kind: a parameter reaches f, while a collection at the end
    // of the address answers MMS_E_NOTFOUND without calling it.
    struct Only {
        F& f;
        uint32 operator()(Parameter const& p) { return f(p); }
        uint32 operator()(Collection const&) { return MMS_E_NOTFOUND; }
    } only{f};
    return visitNode(node, address, level, only);
}

} // namespace

// Reports through result, since a constructor has no return value; the code stays a failure until
// the name has been copied and the channel count accepted. After a failure m_channels is still 0.
Collection::Collection(uint32* result, char const* name, uint32 channels) {
    // Clears the whole object after the members' own constructors have run. The class must not
    // gain a virtual function or a member whose initial state isn't all zero bits, because this
    // would wipe it.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    uint32 ignored = 0;
    uint32* rc = result != nullptr ? result : &ignored;
    *rc = MMS_E_MISSING;
    if (name == nullptr || mmsFailed(StringConverter::nodeNameCopy(m_name, name))) {
        return;
    }
    if (channels < 1 || channels > 0xFFFFu) {
        return;
    }
    m_channels = channels;
    *rc = MMS_OK;
}

// Child indexes count the parameters first and the collections after them. With 3 parameters and 2
// collections, index 4 is the second collection and 5 is not found. The subtraction can't wrap, as
// i is at least p in that branch.
uint32 Collection::child(uint32 i, Parameter** prm, Collection** coll) const {
    *prm = nullptr;
    *coll = nullptr;
    uint32 const p = m_prms.getNum();
    if (i < p) {
        *prm = m_prms.at<Parameter>(i);
    } else if (i - p < m_colls.getNum()) {
        *coll = m_colls.at<Collection>(i - p);
    }
    return (*prm == nullptr && *coll == nullptr) ? MMS_E_NOTFOUND : MMS_OK;
}

// The offsets belong to the direct parent's layout, so parent must be the position of that
// parent's block, not of a higher ancestor. With data offset 20 and size 40, channel 2 below a
// parent at 100 starts at 200.
T_NODE_POSITION Collection::channelPosition(T_NODE_POSITION const& parent, uint32 channel) const {
    return {parent.data + CommonFunction::offsetCalculation(m_data, channel),
            parent.dirty + CommonFunction::offsetCalculation(m_dirty, channel),
            parent.import + CommonFunction::offsetCalculation(m_import, channel),
            parent.index + CommonFunction::offsetCalculation(m_index, channel)};
}

T_NODE_POSITION Collection::ownParent(T_NODE_POSITION const& block) const {
    // Unsigned wrap-around: adding the offsets back gives block exactly.
    return {block.data - m_data.offset, block.dirty - m_dirty.offset, block.import - m_import.offset,
            block.index - m_index.offset};
}

// Describes the addressed collection by its sizes for one channel and its position. pos must be
// this collection's own block, since the walk adds the children's offsets to it. out is written at
// the end, so a failure leaves it as it was.
uint32 Collection::shareRoot(T_SHARED_COLLECTION* out, T_FAST_ADDRESS const* address, uint32 level,
                             T_NODE_POSITION const& pos) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 const levels = levelsOf(address);
    if (levels > kMaxAddressLevels || level > levels) {
        return MMS_E_NOTFOUND;
    }
    Collection const* node = this;
    T_NODE_POSITION at = pos;
    uint32 tagOffset = 0;
    for (uint32 l = level; l < levels; ++l) {
        if (address->indexes == nullptr || address->channels == nullptr) {
            return MMS_E_BADARG;
        }
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        if (mmsFailed(node->child(address->indexes[l], &prm, &coll)) || coll == nullptr) {
            return MMS_E_NOTFOUND;
        }
        uint32 const channel = address->channels[l];
        if (channel >= coll->m_channels) {
            return MMS_E_BADARG;
        }
        // Tags exist once per node, so their offsets add up without the channel, unlike the
        // positions in at. Tag offsets of 64 and 32 on two levels give 96, whichever channels are
        // addressed.
        tagOffset += coll->m_tag.offset;
        at = coll->channelPosition(at, channel);
        node = coll;
    }
    out->node = node;
    out->tagOffset = tagOffset;
    out->tagSize = node->m_tag.size;
    out->pluginOffset = node->m_plugin.offset;
    out->blockSize = node->m_data.size;
    out->dirtyBits = node->m_dirty.size;
    out->dirtyBytes = mmsLinkDirtyMemorySize(node->m_dirty.size);
    out->importBits = node->m_import.size;
    out->dataOffset = at.data;
    out->dirtyOffset = at.dirty;
    return MMS_OK;
}

// ---- building ---------------------------------------------------------------------------------

uint32 Collection::findCollection(Collection const** out, T_FAST_ADDRESS const* address, uint32 level) const {
    // Follows the indexes and ignores channels, because one node serves all channels of a
    // collection. An address with no level left gives this collection, and *out stays untouched on
    // failure.
    uint32 const levels = levelsOf(address);
    if (level > levels) {
        return MMS_E_NOTFOUND;
    }
    Collection const* node = this;
    for (; level < levels; ++level) {
        // Too deep has its own code, which the plug-in methods turn into MMS_E_NOTFOUND for their
        // callers.
        if (level >= kMaxAddressLevels) {
            return MMS_E_REFUSED;
        }
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        if (address->indexes == nullptr || mmsFailed(node->child(address->indexes[level], &prm, &coll)) ||
            coll == nullptr) {
            return MMS_E_NOTFOUND;
        }
        node = coll;
    }
    *out = node;
    return MMS_OK;
}

uint32 Collection::addCollection(uint32* outIndex, SharedMemWrapper* memory, Collection* node,
                                 T_FAST_ADDRESS const* address, uint32 level) {
    if (node == nullptr) {
        return MMS_E_MISSING;
    }
    // The parent's address must leave one level free, because the new child is addressed one level
    // deeper.
    if (levelsOf(address) >= kMaxAddressLevels) {
        return MMS_E_REFUSED;
    }
    Collection const* found = nullptr;
    uint32 rc = findCollection(&found, address, level);
    if (mmsFailed(rc)) {
        return rc;
    }
    auto* target = const_cast<Collection*>(found);
    // Checked before the append, so a refused name leaves the child array unchanged.
    rc = target->duplicateNodeNameCheck(node->m_name);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = target->m_colls.append(memory, node);
    if (mmsFailed(rc)) {
        return rc;
    }
    // The index counts parameters first, so a parameter added to the same parent later moves it:
    // with 2 parameters the first collection is 2, after a third one it is 3. Indexes of
    // collections hold once the parameters are complete.
    if (outIndex != nullptr) {
        *outIndex = target->m_prms.getNum() + target->m_colls.getNum() - 1;
    }
    return MMS_OK;
}

// Finds the parent by its address as addCollection does. A layout computed earlier doesn't cover
// the new node, so setMemAddrInfo has to run after the last addition.
uint32 Collection::addPrm(uint32* outIndex, SharedMemWrapper* memory, Parameter* parameter,
                          T_FAST_ADDRESS const* address, uint32 level) {
    if (parameter == nullptr) {
        return MMS_E_MISSING;
    }
    if (levelsOf(address) >= kMaxAddressLevels) {
        return MMS_E_REFUSED;
    }
    Collection const* found = nullptr;
    uint32 rc = findCollection(&found, address, level);
    if (mmsFailed(rc)) {
        return rc;
    }
    auto* target = const_cast<Collection*>(found);
    char name[kNodeNameSize];
    (void)parameter->getNodeName(name);
    // Compares with children of both kinds, because a text address looks a name up among
    // parameters and collections alike.
    rc = target->duplicateNodeNameCheck(name);
    if (mmsFailed(rc)) {
        return rc;
    }
    rc = target->m_prms.append(memory, parameter);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (outIndex != nullptr) {
        *outIndex = target->m_prms.getNum() - 1;
    }
    return MMS_OK;
}

// Neither this method nor delPrm takes out a single node; children leave the tree through
// releaseItems and release, which work on whole subtrees.
uint32 Collection::delCollection(T_FAST_ADDRESS const*, uint32) {
    return MMS_E_UNSUPPORTED;
}

uint32 Collection::delPrm(T_FAST_ADDRESS const*, uint32) {
    return MMS_E_UNSUPPORTED;
}

uint32 Collection::duplicateNodeNameCheck(char const* name) const {
    if (name == nullptr) {
        return MMS_E_BADARG;
    }
    bool isCollection = false;
    uint32 index = 0;
    return searchedChildNode(&isCollection, &index, name, mmsStrnlen(name, kNodeNameSize)) == MMS_OK
               ? MMS_E_EXISTS
               : MMS_OK;
}

// Takes the name with its length, so a segment inside a longer address can be looked up in place.
// For a collection *outIndex counts on after the parameters, as child() expects: with 3 parameters
// the second collection gives 4.
uint32 Collection::searchedChildNode(bool* outIsCollection, uint32* outIndex, char const* name,
                                     uint32 length) const {
    if (outIsCollection == nullptr || outIndex == nullptr || name == nullptr) {
        return MMS_E_BADARG;
    }
    auto matches = [&](char const* own) {
        // The lengths must agree first, which rejects a mere prefix and keeps the memcmp within
        // both strings.
        return mmsStrnlen(own, kNodeNameSize) == length && std::memcmp(own, name, length) == 0;
    };
    char buffer[kNodeNameSize];
    for (uint32 i = 0; i < m_prms.getNum(); ++i) {
        (void)m_prms.at<Parameter>(i)->getNodeName(buffer);
        if (matches(buffer)) {
            *outIsCollection = false;
            *outIndex = i;
            return MMS_OK;
        }
    }
    for (uint32 k = 0; k < m_colls.getNum(); ++k) {
        if (matches(m_colls.at<Collection>(k)->m_name)) {
            *outIsCollection = true;
            *outIndex = m_prms.getNum() + k;
            return MMS_OK;
        }
    }
    return MMS_E_NOMORE;
}

// Here *outIndex is the position within the child's own array, unlike the lookup by name. With 3
// parameters, childIndex 4 gives 1 where the name lookup would give 4.
uint32 Collection::searchedChildNode(bool* outIsCollection, uint32* outIndex, uint32 childIndex) const {
    if (outIsCollection == nullptr || outIndex == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 const p = m_prms.getNum();
    if (childIndex < p) {
        *outIsCollection = false;
        *outIndex = childIndex;
        return MMS_OK;
    }
    if (childIndex - p < m_colls.getNum()) {
        *outIsCollection = true;
        *outIndex = childIndex - p;
        return MMS_OK;
    }
    return MMS_E_NOTFOUND;
}

// ---- layout -----------------------------------------------------------------------------------

uint32 Collection::setAddrInfo(T_ADDR_INFO& pair, uint32* outTotal, uint32 offset, uint32 perChannel,
                               uint32 channels) {
    // The product is formed in 64 bits, so an overflow is seen before pair is written. pair.size
    // keeps the size of one channel; the size over the channels goes out through outTotal.
    uint64_t const total = uint64_t(perChannel) * channels;
    if (total > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    pair.offset = offset;
    pair.size = perChannel;
    if (outTotal != nullptr) {
        *outTotal = uint32(total);
    }
    return MMS_OK;
}

uint32 Collection::addChildMem(uint32* inOut, uint64_t n) {
    uint64_t const sum = uint64_t(*inOut) + n;
    if (sum > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    *inOut = uint32(sum);
    return MMS_OK;
}

// Works bottom-up: children are laid out against fresh counters that start at this block, then the
// finished block is placed at the caller's counters. Offsets are therefore relative to the direct
// parent, and sizes cover one channel. The counters come in as the next free place and leave
// pointing behind the last channel.
uint32 Collection::setMemAddrInfo(uint32* dataCounter, uint32* dirtyCounter, uint32* importCounter,
                                  uint32* indexCounter, uint32* tagCounter, uint32* scalarCounter) {
    if (dataCounter == nullptr || dirtyCounter == nullptr || importCounter == nullptr || indexCounter == nullptr ||
        tagCounter == nullptr || scalarCounter == nullptr) {
        return MMS_E_BADARG;
    }
    // The first dirty and import bit of a block belong to the collection itself, and scalar 0
    // stands for it, so the children start at 1. Its own tag likewise comes before theirs.
    uint32 data = 0, bit = 0, dirty = 1, import = 1, index = 0, tag = kCollectionTagSize, scalar = 1;
    for (uint32 i = 0; i < m_prms.getNum(); ++i) {
        if (mmsFailed(m_prms.at<Parameter>(i)->setMemAddrInfo(&data, &dirty, &index, &tag, &scalar, &bit))) {
            return MMS_E_BADARG;
        }
    }
    // A bit count left over from the parameters takes one more data byte, before child collections
    // are placed behind it.
    if (bit != 0 && mmsFailed(addChildMem(&data, 1))) {
        return MMS_E_BADARG;
    }
    // Placing the collections after the parameters gives them the higher scalar numbers, an order
    // cnvScalarToFastAddr depends on.
    for (uint32 k = 0; k < m_colls.getNum(); ++k) {
        uint32 const rc = m_colls.at<Collection>(k)->setMemAddrInfo(&data, &dirty, &import, &index, &tag, &scalar);
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    // Tags and scalar numbers belong to the node and not to its channels, so they are counted
    // once; the other four repeat per channel.
    struct Pair {
        T_ADDR_INFO& pair;
        uint32* counter;
        uint32 perChannel;
        uint32 channels;
    } const pairs[] = {{m_data, dataCounter, data, m_channels},       {m_dirty, dirtyCounter, dirty, m_channels},
                       {m_import, importCounter, import, m_channels}, {m_index, indexCounter, index, m_channels},
                       {m_tag, tagCounter, tag, 1},                   {m_scalar, scalarCounter, scalar, 1}};
    for (Pair const& p : pairs) {
        // With 3 dirty bits per channel, 4 channels and a counter at 1, the pair becomes offset 1
        // and size 3, the total is 12 and the counter moves on to 13. Channel 2 then starts at bit
        // 7.
        uint32 total = 0;
        if (mmsFailed(setAddrInfo(p.pair, &total, *p.counter, p.perChannel, p.channels)) ||
            mmsFailed(addChildMem(p.counter, total))) {
            return MMS_E_BADARG;
        }
    }
    return MMS_OK;
}

uint32 Collection::setCollectionTagInfo(uint8* tag) const {
    // The tag area holds the collection's own tag, its parameters' tags and then the nested
    // collections, as setMemAddrInfo lays them out. Taking the first two from m_tag.size leaves
    // the size of the nested part.
    uint32 const prmTags = kParameterTagSize * m_prms.getNum();
    return CollectionTagInfo::appendCollectionTag(tag, m_name, prmTags, m_tag.size - prmTags - kCollectionTagSize,
                                                  m_data.offset, m_data.size, m_channels);
}

uint32 Collection::setImportTags(uint8* parentTag, uint32 size) const {
    if (parentTag == nullptr) {
        return MMS_E_MISSING;
    }
    // Also refuses a collection without a layout, whose zeroed m_tag is smaller than one
    // collection tag. The sum is formed in 64 bits so that it can't wrap past the check.
    if (uint64_t(m_tag.offset) + m_tag.size > size || m_tag.size < kCollectionTagSize) {
        return MMS_E_BADARG;
    }
    uint8* const own = parentTag + m_tag.offset;
    uint32 rc = setCollectionTagInfo(own);
    // Children get own as their parent's tag, since their offsets count from there. Both loops end
    // at the first failure, with the tags before it already written.
    for (uint32 i = 0; i < m_prms.getNum() && !mmsFailed(rc); ++i) {
        rc = m_prms.at<Parameter>(i)->setImportTags(own, m_tag.size);
    }
    for (uint32 k = 0; k < m_colls.getNum() && !mmsFailed(rc); ++k) {
        rc = m_colls.at<Collection>(k)->setImportTags(own, m_tag.size);
    }
    return rc;
}

// Counts in pre-order and, with setSlots, numbers the plug-in slots in that order. Starting at 0,
// the root gets 0, its first child 1, a collection below that child 2, and the root's second child
// 3. A plug-in table needs an entry for the highest number given.
uint32 Collection::getCollNodeNum(uint32* outCollections, uint32* outParameters, uint32* number, bool setSlots) {
    if (outCollections == nullptr || outParameters == nullptr || number == nullptr) {
        return MMS_E_BADARG;
    }
    if (setSlots) {
        m_plugin = {*number, 1};
    }
    ++*number;
    ++*outCollections;
    *outParameters += m_prms.getNum();
    for (uint32 k = 0; k < m_colls.getNum(); ++k) {
        uint32 const rc = m_colls.at<Collection>(k)->getCollNodeNum(outCollections, outParameters, number, setSlots);
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    return MMS_OK;
}

// The number of levels an address needs to reach the deepest node: 0 for an empty collection, 1
// with parameters alone, and one more for each nesting.
uint32 Collection::getDepth() const {
    uint32 depth = m_prms.getNum() != 0 ? 1 : 0;
    for (uint32 k = 0; k < m_colls.getNum(); ++k) {
        depth = std::max(depth, 1 + m_colls.at<Collection>(k)->getDepth());
    }
    return depth;
}

uint32 Collection::isChannelSize(uint32 channel, bool multi) const {
    return channel < (multi ? m_channels : 1u) ? MMS_OK : MMS_E_NOTFOUND;
}

uint64_t Collection::getChannelSize(uint32 start, uint32 end) const {
    return rangeSize(start, end, m_channels);
}

// ---- addresses --------------------------------------------------------------------------------

uint32 Collection::stringAddressReader(uint32* outIndex, bool* outIsCollection, uint32* outRestOffset,
                                       char const* address, uint32 length) const {
    // Cuts the first name off the address and looks it up among the children; outRestOffset tells
    // where the text goes on. A failure to split the address keeps its code, while a failed lookup
    // becomes MMS_E_NOTFOUND.
    uint32 nameLength = 0;
    uint32 rc = StringConverter::getAddressFirstNameSize(&nameLength, outRestOffset, address, length);
    if (mmsFailed(rc)) {
        return rc;
    }
    if (nameLength == 0) {
        return MMS_E_NOTFOUND;
    }
    rc = searchedChildNode(outIsCollection, outIndex, address, nameLength);
    return mmsFailed(rc) ? MMS_E_NOTFOUND : MMS_OK;
}

// Appends one index per name at *inOutLevel, so the caller sets the level to begin with. Names are
// sought below this collection; its own name isn't part of the text. An empty text succeeds
// without adding a level, and after a failure the levels found so far remain written.
uint32 Collection::cnvStrToFastAddr(uint32* outIndexes, uint32* inOutLevel, uint32 maxLevel, char const* address,
                                    uint32 length) const {
    if (outIndexes == nullptr || inOutLevel == nullptr || address == nullptr) {
        return MMS_E_BADARG;
    }
    maxLevel = std::min(maxLevel, kMaxAddressLevels);
    Collection const* node = this;
    while (length > 0 && address[0] != '\0') {
        uint32 index = 0;
        uint32 rest = 0;
        bool isCollection = false;
        uint32 const rc = node->stringAddressReader(&index, &isCollection, &rest, address, length);
        if (mmsFailed(rc)) {
            return rc;
        }
        if (*inOutLevel + 1 > maxLevel) {
            return MMS_E_BADARG;
        }
        outIndexes[(*inOutLevel)++] = index;
        // A parameter ends the walk, since nothing can lie below it; a collection ends it when the
        // text is used up.
        if (!isCollection || rest >= length) {
            return MMS_OK;
        }
        // The name lookup counts collections after the parameters, so that number has to come off
        // again to index m_colls.
        node = node->m_colls.at<Collection>(index - node->m_prms.getNum());
        address += rest;
        length -= rest;
    }
    return MMS_OK;
}

// With leadingSlash the text begins with this collection's own name; without it the path begins at
// the first child, where cnvStrToFastAddr starts too. A failure further down can leave a partial
// path in out.
uint32 Collection::cnvFastToStrAddr(char* out, uint32 size, T_FAST_ADDRESS const* address, uint32 level,
                                    bool leadingSlash) const {
    if (out == nullptr || size == 0) {
        return MMS_E_BADARG;
    }
    out[0] = '\0';
    if (leadingSlash) {
        uint32 const rc = StringConverter::appendStringAddress(out, size, m_name, true);
        if (mmsFailed(rc)) {
            out[0] = '\0';
            return rc;
        }
    }
    uint32 const levels = levelsOf(address);
    if (level > levels || levels > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    Collection const* node = this;
    for (; level < levels; ++level) {
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        // A parameter is accepted at the last level alone. This also keeps node from being used as
        // null: coll is null for a parameter, and the loop ends right after it.
        if (address->indexes == nullptr || mmsFailed(node->child(address->indexes[level], &prm, &coll)) ||
            (prm != nullptr && level + 1 != levels)) {
            return MMS_E_NOTFOUND;
        }
        uint32 const rc = prm != nullptr ? prm->cnvFastToStrAddr(out, size, leadingSlash)
                                         : StringConverter::appendStringAddress(out, size, coll->m_name, leadingSlash);
        if (mmsFailed(rc)) {
            return rc;
        }
        node = coll;
    }
    return MMS_OK;
}

// Takes the same path and makes the same choices as cnvFastToStrAddr, adding up sizes instead of
// text, so a change to one has to be made in the other. *out is written on success alone.
uint32 Collection::getStrAddrSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level,
                                  bool leadingSlash) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 size = 0;
    if (leadingSlash) {
        (void)StringConverter::getAddressSize(&size, m_name, true);
    }
    uint32 const levels = levelsOf(address);
    if (level > levels || levels > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    Collection const* node = this;
    for (; level < levels; ++level) {
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        if (address->indexes == nullptr || mmsFailed(node->child(address->indexes[level], &prm, &coll)) ||
            (prm != nullptr && level + 1 != levels)) {
            return MMS_E_NOTFOUND;
        }
        uint32 const rc = prm != nullptr ? prm->getStrAddrSize(&size, leadingSlash)
                                         : StringConverter::getAddressSize(&size, coll->m_name, leadingSlash);
        if (mmsFailed(rc)) {
            return rc;
        }
        node = coll;
    }
    *out = size;
    return MMS_OK;
}

// Adds the scalar offsets of the collections on the path to base. Channels play no part, so
// addresses that differ in channels alone share one number. Offsets of 5 and then 3 with base 0
// lead to 8.
uint32 Collection::cnvFastToScalarAddr(uint32* out, uint32 base, T_FAST_ADDRESS const* address,
                                       uint32 level) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 scalar = base;
    struct Sum {
        uint32* out;
        uint32* scalar;
        uint32 operator()(Parameter const& p) { return p.cnvFastToScalarAddr(out, *scalar); }
        uint32 operator()(Collection const&) {
            *out = *scalar;
            return MMS_OK;
        }
    };
    // The walk itself adds the offsets of the collections on the path.
    uint32 const levels = levelsOf(address);
    if (level > levels || levels > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    Collection const* node = this;
    for (; level < levels; ++level) {
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        if (address->indexes == nullptr || mmsFailed(node->child(address->indexes[level], &prm, &coll)) ||
            (prm != nullptr && level + 1 != levels)) {
            return MMS_E_NOTFOUND;
        }
        if (prm != nullptr) {
            return Sum{out, &scalar}(*prm);
        }
        scalar += coll->m_scalar.offset;
        node = coll;
    }
    return Sum{out, &scalar}(*node);
}

// Places a number from the parent's numbering against this subtree: 0 inside, 1 below it, 2 above
// it. With offset 5 and size 3, 4 gives 1, 7 gives 0 and 8 gives 2. The binary search in
// cnvScalarToFastAddr steers by these answers.
uint32 Collection::isScalarRange(uint32 scalar) const {
    if (scalar < m_scalar.offset) {
        return 1;
    }
    return uint64_t(scalar) < uint64_t(m_scalar.offset) + m_scalar.size ? 0 : 2;
}

// The reverse of cnvFastToScalarAddr for a number that counts from this collection. Each descent
// takes the child's offset off, so rest stays relative to node, and at 0 node itself is the
// target. *outLevel is written on success alone.
uint32 Collection::cnvScalarToFastAddr(uint32* outIndexes, uint32* outLevel, uint32 maxLevel, uint32 scalar,
                                       uint32 level) const {
    if (outIndexes == nullptr || outLevel == nullptr) {
        return MMS_E_BADARG;
    }
    maxLevel = std::min(maxLevel, kMaxAddressLevels);
    Collection const* node = this;
    uint32 rest = scalar;
    for (;;) {
        if (rest == 0) {
            *outLevel = level;
            return MMS_OK;
        }
        uint32 const p = node->m_prms.getNum();
        uint32 const c = node->m_colls.getNum();
        // Child collections take ascending scalar ranges.
        uint32 lo = 0, hi = c;
        while (lo < hi) {
            uint32 const mid = lo + (hi - lo) / 2;
            uint32 const where = node->m_colls.at<Collection>(mid)->isScalarRange(rest);
            if (where == 0) {
                lo = mid;
                hi = mid;
                break;
            }
            if (where == 1) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        // The range is asked again because the loop can also end without a match, with lo possibly
        // behind the last collection.
        if (lo < c && node->m_colls.at<Collection>(lo)->isScalarRange(rest) == 0) {
            if (level + 1 > maxLevel) {
                return MMS_E_BADARG;
            }
            Collection const* next = node->m_colls.at<Collection>(lo);
            outIndexes[level++] = p + lo;
            rest -= next->m_scalar.offset;
            node = next;
            continue;
        }
        // Numbers below the first collection belong to the parameters, because setMemAddrInfo
        // numbers those first. Behind it a search among them could find nothing.
        if (c == 0 || rest < node->m_colls.at<Collection>(0)->m_scalar.offset) {
            for (uint32 i = 0; i < p; ++i) {
                if (node->m_prms.at<Parameter>(i)->cnvScalarToFastAddr(rest) == MMS_OK) {
                    if (level + 1 > maxLevel) {
                        return MMS_E_BADARG;
                    }
                    outIndexes[level] = i;
                    *outLevel = level + 1;
                    return MMS_OK;
                }
            }
        }
        return MMS_E_NOMORE;
    }
}

// Gives the same three answers as isScalarRange, but the range takes in the channels, since
// element indexes repeat per channel.
uint32 Collection::isPrmIndexRange(uint32 index) const {
    if (index < m_index.offset) {
        return 1;
    }
    return uint64_t(index) < uint64_t(m_index.offset) + uint64_t(m_index.size) * m_channels ? 0 : 2;
}

// Resolves a running element index by division at each level. The index counts across the channels
// of this collection; its own channel is dropped by the remainder and not written, since it
// belongs to the level above.
uint32 Collection::cnvPrmIndexToFastAddr(uint32* outIndexes, uint32* outChannels, uint32* outLevel,
                                         uint32 maxLevel, uint32 index, uint32 level) const {
    if (outIndexes == nullptr || outChannels == nullptr || outLevel == nullptr) {
        return MMS_E_BADARG;
    }
    maxLevel = std::min(maxLevel, kMaxAddressLevels);
    if (m_index.size == 0 || uint64_t(index) >= uint64_t(m_index.size) * m_channels) {
        return MMS_E_NOMORE;
    }
    Collection const* node = this;
    uint32 rest = index % m_index.size;
    for (;;) {
        uint32 const p = node->m_prms.getNum();
        uint32 const c = node->m_colls.getNum();
        uint32 k = 0;
        while (k < c && node->m_colls.at<Collection>(k)->isPrmIndexRange(rest) != 0) {
            ++k;
        }
        if (k < c) {
            Collection const* next = node->m_colls.at<Collection>(k);
            if (next->m_index.size == 0) {
                return MMS_E_NOMORE;
            }
            if (level + 1 > maxLevel) {
                return MMS_E_BADARG;
            }
            // For a child with offset 4, size 3 and 2 channels, a rest of 8 gives local 4 and so
            // channel 1, and the search goes on inside that channel with rest 1.
            uint32 const local = rest - next->m_index.offset;
            uint32 const channel = local / next->m_index.size;
            if (channel >= next->m_channels) {
                return MMS_E_NOMORE;
            }
            outIndexes[level] = p + k;
            outChannels[level] = channel;
            ++level;
            rest = local % next->m_index.size;
            node = next;
            continue;
        }
        for (uint32 i = 0; i < p; ++i) {
            Parameter const* prm = node->m_prms.at<Parameter>(i);
            if (prm->isPrmIndexRange(rest) == 0) {
                if (level + 1 > maxLevel) {
                    return MMS_E_BADARG;
                }
                outIndexes[level] = i;
                // The parameter resolves its own channel from rest and, as in the other calls into
                // Parameter, gets the level behind its index. *outLevel is set once that has
                // succeeded.
                uint32 const rc = prm->cnvPrmIndexToFastAddr(outChannels, maxLevel, rest, level + 1);
                if (mmsFailed(rc)) {
                    return rc;
                }
                *outLevel = level + 1;
                return MMS_OK;
            }
        }
        return MMS_E_NOMORE;
    }
}

// ---- values -----------------------------------------------------------------------------------

void Collection::markOwn(IDirtyFlagHolder* holder, uint8* factors, uint8 factor, uint32 bit) const {
    // Factors are stored one byte per dirty bit, so bit addresses both stores. Either of them may
    // be absent.
    if (holder != nullptr) {
        (void)holder->set(bit);
    }
    if (factors != nullptr) {
        factors[bit] = factor;
    }
}

bool Collection::isChildDirty(uint8 const* dirtyMemory, uint32 dirtyBit) const {
    // The first bit of the block is the collection's own mark and is left out; a size of 1 means
    // nothing lies below. With dirtyBit 7 and size 3, bits 8 and 9 are tested.
    return m_dirty.size > 1 && anyBit(dirtyMemory, dirtyBit + 1, m_dirty.size - 1);
}

bool Collection::getChildImportFlag(uint8 const* searcherFlags, uint8 const* importFlags, uint32 importBit) const {
    // Searcher and import flags share their bit positions, so the same range is tested in both
    // bitmaps, without this collection's own bit.
    return m_import.size > 1 && (anyBit(searcherFlags, importBit + 1, m_import.size - 1) ||
                                 anyBit(importFlags, importBit + 1, m_import.size - 1));
}

// Keeps the own mark while something below is still marked, as a search would otherwise skip that
// subtree. Callers therefore clear the child first and call this on the way back up.
// MMS_S_DIRTY_BELOW is no failure and is merged into their result.
uint32 Collection::clearOwn(uint8* dirtyMemory, uint32 bit) const {
    if (isChildDirty(dirtyMemory, bit)) {
        return MMS_S_DIRTY_BELOW;
    }
    (void)CommonFunction::dirtyFlagController(dirtyMemory, bit, false);
    return MMS_OK;
}

uint32 Collection::setPrm(uint8* outPluginPresent, HVariant* old, HVariant const& value,
                          T_FAST_ADDRESS const* address, uint32 level, SetContext const& set,
                          T_NODE_POSITION const& pos) const {
    return setWalk(outPluginPresent, old, value, address, level, set, pos, true);
}

// Leaves out the plug-in of this collection alone; those of deeper collections are still asked,
// because setWalk passes true further down. A plug-in that stores a value this way from its
// execute isn't called again for its own level.
uint32 Collection::setPrmLocal(uint8* outPluginPresent, HVariant* old, HVariant const& value,
                               T_FAST_ADDRESS const* address, uint32 level, SetContext const& set,
                               T_NODE_POSITION const& pos) const {
    return setWalk(outPluginPresent, old, value, address, level, set, pos, false);
}

// One step of a set: ask this collection's plug-in, go to the addressed child, then mark this
// collection if something changed. pos is the block of the addressed channel of this collection.
// level selects the child, so this collection's own channel is found at level - 1.
uint32 Collection::setWalk(uint8* outPluginPresent, HVariant* old, HVariant const& value,
                           T_FAST_ADDRESS const* address, uint32 level, SetContext const& set,
                           T_NODE_POSITION const& pos, bool askPlugin) const {
    uint32 const levels = levelsOf(address);
    if (level >= levels || levels > kMaxAddressLevels || address->indexes == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (address->channels == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 pluginResult = MMS_OK;
    ILinkPlugin* const plugin =
        askPlugin && set.pluginTable != nullptr ? set.pluginTable[m_plugin.offset].plugin : nullptr;
    if (plugin != nullptr) {
        // With outPluginPresent given, execute isn't called: the plug-in is reported, and the
        // value goes on to the child.
        if (outPluginPresent != nullptr) {
            *outPluginPresent = 1;
        } else {
            // The top level has no entry for itself in the address and counts as channel 0.
            uint32 const own = level == 0 ? 0 : address->channels[level - 1];
            // The context holds the position of this collection's channel 0, from which
            // getOffsetPlugin finds a channel again. With a block size of 40, own channel 2 and
            // pos.data 100, it starts at 20. Dirty and element offsets are moved back in the same
            // way.
            MMS_PLUGIN_STRUCT context{0,
                                      level,
                                      set.factor,
                                      set.checker,
                                      set.dataMemory == nullptr ? nullptr
                                                                : set.dataMemory + (pos.data - m_data.size * own),
                                      set.dirtyHolder,
                                      pos.dirty - m_dirty.size * own,
                                      set.factors,
                                      set.pluginTable,
                                      set.orderNotify,
                                      pos.index - m_index.size * own};
            SetReason reason;
            // Both address pointers are moved by level, so the plug-in's entry 0 is the child of
            // its own collection and the level count is what remains.
            int const answer = plugin->execute(value, old, own, address->indexes + level, address->channels + level,
                                               levels - level, reason, &context);
            // The sign decides. Negative refuses the set before this walk stores anything,
            // positive means the plug-in has dealt with the value and the walk ends, and 0 lets
            // the value go on to the child. For 0, context.result is merged into the code returned
            // at the end.
            if (answer < 0) {
                return MMS_E_MISSING;
            }
            if (answer > 0) {
                return MMS_S_PLUGIN_TOOK | context.result;
            }
            pluginResult = context.result;
        }
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return MMS_E_NOTFOUND;
    }
    uint32 rc = MMS_OK;
    if (prm != nullptr) {
        if (level + 1 != levels) {
            return MMS_E_NOTFOUND;
        }
        // Tested this late, so plug-ins on the path are asked even without data memory.
        if (set.dataMemory == nullptr) {
            return MMS_E_MISSING;
        }
        rc = prm->setPrm(old, value, address, level + 1, set.factor, set.checkMode, set.checker,
                         set.dataMemory + pos.data, set.dirtyHolder, pos.dirty, set.factors, set.orderNotify,
                         pos.index);
    } else {
        uint32 const channel = address->channels[level];
        if (channel >= coll->m_channels) {
            return MMS_E_BADARG;
        }
        rc = coll->setWalk(outPluginPresent, old, value, address, level + 1, set, coll->channelPosition(pos, channel),
                           true);
    }
    if (mmsFailed(rc)) {
        return rc;
    }
    // Marks this level on the way back, so a changed element comes with marks on the collections
    // above it. The change searches rely on that when they pass over channels whose bit is clear.
    if ((rc & MMS_S_CHANGED) != 0) {
        markOwn(set.dirtyHolder, set.factors, set.factor, pos.dirty);
    }
    return rc | pluginResult;
}

// Counts the array values that one channel of this collection stands for, as the product of the
// ranges below. A collection range of 0 to 1 over a parameter range of 0 to 3 gives 8. Callers
// must have checked address and both channel arrays, as nothing is tested here.
uint64_t Collection::innerRange(T_FAST_ADDRESS const* address, uint32 const* endChannels, uint32 level) const {
    if (level >= address->levels) {
        return 1;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return 1;
    }
    uint32 count = 0;
    if (prm != nullptr) {
        (void)prm->getNodeArraySize(&count);
        return rangeSize(address->channels[level], endChannels[level], count);
    }
    return saturatingMul(rangeSize(address->channels[level], endChannels[level], coll->m_channels),
                         coll->innerRange(address, endChannels, level + 1));
}

// Writes a range of channels on each level from one flat array, the last level running fastest.
// The recursion shares *values.valueIndex, so a step has to leave it behind its own share of the
// values whether or not the elements exist.
uint32 Collection::setPrmArray(uint8* outPluginPresent, ArrayContext const& values, T_FAST_ADDRESS const* address,
                               uint32 const* endChannels, uint32 level, SetContext const& set,
                               T_NODE_POSITION const& pos) const {
    uint32 const levels = levelsOf(address);
    if (level >= levels || levels > kMaxAddressLevels || address->indexes == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (address->channels == nullptr || endChannels == nullptr || values.valueIndex == nullptr ||
        values.values == nullptr) {
        return MMS_E_BADARG;
    }
    // A collection's plug-in is reported here, but its execute isn't called.
    if (set.pluginTable != nullptr && set.pluginTable[m_plugin.offset].plugin != nullptr &&
        outPluginPresent != nullptr) {
        *outPluginPresent = 1;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return MMS_E_NOTFOUND;
    }
    uint32 const from = address->channels[level];
    uint32 const end = endChannels[level];
    uint32 rc = MMS_OK;
    if (prm != nullptr) {
        if (level + 1 != levels) {
            return MMS_E_NOTFOUND;
        }
        if (set.dataMemory == nullptr) {
            return MMS_E_MISSING;
        }
        // Kept so that the index can be set back and moved by the requested range; its position
        // afterwards doesn't depend on how far the parameter itself advanced it.
        uint32 const start = *values.valueIndex;
        uint32 count = 0;
        (void)prm->getNodeArraySize(&count);
        rc = prm->setPrmArray(values.valueIndex, values.old, *values.values, address, endChannels, level + 1,
                              values.newFactors, values.sameValue, values.sameFactor, set.checkMode, set.checker,
                              set.dataMemory + pos.data, set.dirtyHolder, pos.dirty, set.factors, set.orderNotify,
                              pos.index);
        if (mmsFailed(rc)) {
            return rc;
        }
        *values.valueIndex = start;
        advance(values.valueIndex, rangeSize(from, end, count));
    } else {
        // total counts the requested channels, visited the ones that exist. With 4 channels and a
        // range of 2 to 9, total is 8, channels 2 and 3 are visited, and the index then skips 6
        // times inner values.
        uint64_t const total = rangeSize(from, end, coll->m_channels);
        uint64_t const inner = coll->innerRange(address, endChannels, level + 1);
        // Only existing channels are visited: an end of 0xFFFFFFFF costs nothing beyond the count.
        uint64_t const last = end < from ? from : std::min<uint64_t>(end, uint64_t(coll->m_channels) - 1);
        uint64_t visited = 0;
        for (uint64_t ch = from; ch <= last && ch < coll->m_channels; ++ch, ++visited) {
            uint32 const r = coll->setPrmArray(outPluginPresent, values, address, endChannels, level + 1, set,
                                               coll->channelPosition(pos, uint32(ch)));
            if (mmsFailed(r)) {
                return r;
            }
            rc |= r;
        }
        advance(values.valueIndex, saturatingMul(total - visited, inner));
    }
    if ((rc & MMS_S_CHANGED) != 0) {
        markOwn(set.dirtyHolder, set.factors, set.factor, pos.dirty);
    }
    return rc;
}

// Reads one element without asking a plug-in and, with clearDirty, takes back marks along the
// path. A collection's own mark is handled after its child, so it can fall in the same call that
// clears the last one below it.
uint32 Collection::getPrm(HVariantWrapper* value, uint8* outFactor, T_FAST_ADDRESS const* address, uint32 level,
                          uint8 clearDirty, uint8 const* dataMemory, uint8* dirtyMemory, uint8 const* factors,
                          T_NODE_POSITION const& pos) const {
    uint32 const levels = levelsOf(address);
    if (level >= levels || levels > kMaxAddressLevels || address->indexes == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (address->channels == nullptr) {
        return MMS_E_BADARG;
    }
    if (dataMemory == nullptr) {
        return MMS_E_MISSING;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return MMS_E_NOTFOUND;
    }
    uint32 rc = MMS_OK;
    if (prm != nullptr) {
        if (level + 1 != levels) {
            return MMS_E_NOTFOUND;
        }
        // Data is passed as a moved pointer, while the dirty position stays a bit number beside
        // the unmoved bitmap, because a block's bits need not begin at a byte boundary.
        rc = prm->getPrm(value, outFactor, address, level + 1, clearDirty, dataMemory + pos.data, dirtyMemory,
                         pos.dirty, factors);
    } else {
        uint32 const channel = address->channels[level];
        if (channel >= coll->m_channels) {
            return MMS_E_BADARG;
        }
        rc = coll->getPrm(value, outFactor, address, level + 1, clearDirty, dataMemory, dirtyMemory, factors,
                          coll->channelPosition(pos, channel));
    }
    if (mmsFailed(rc)) {
        return rc;
    }
    if (clearDirty != 0) {
        rc |= clearOwn(dirtyMemory, pos.dirty);
    }
    return rc;
}

// The reading counterpart of setPrmArray, with the same rules for ranges and valueIndex. A range
// of 1 to 5 on 3 channels visits 1 and 2 and then passes over 3 times inner positions.
uint32 Collection::getPrmArray(uint32* valueIndex, HVariantArray* values, uint8* outFactors,
                               uint8* dirtyCopyOut, T_FAST_ADDRESS const* address, uint32 const* endChannels, uint32 level,
                               uint8 clearDirty, uint8 const* dataMemory, uint8* dirtyMemory, uint8 const* factors,
                               T_NODE_POSITION const& pos) const {
    uint32 const levels = levelsOf(address);
    if (level >= levels || levels > kMaxAddressLevels || address->indexes == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (address->channels == nullptr || endChannels == nullptr || valueIndex == nullptr || values == nullptr) {
        return MMS_E_BADARG;
    }
    if (dataMemory == nullptr) {
        return MMS_E_MISSING;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return MMS_E_NOTFOUND;
    }
    uint32 const from = address->channels[level];
    uint32 const end = endChannels[level];
    uint32 rc = MMS_OK;
    if (prm != nullptr) {
        if (level + 1 != levels) {
            return MMS_E_NOTFOUND;
        }
        uint32 const start = *valueIndex;
        uint32 count = 0;
        (void)prm->getNodeArraySize(&count);
        rc = prm->getPrmArray(valueIndex, values, outFactors, dirtyCopyOut, address, endChannels, level + 1,
                              clearDirty, dataMemory + pos.data, dirtyMemory, pos.dirty, factors);
        if (mmsFailed(rc)) {
            return rc;
        }
        *valueIndex = start;
        advance(valueIndex, rangeSize(from, end, count));
    } else {
        uint64_t const total = rangeSize(from, end, coll->m_channels);
        uint64_t const inner = coll->innerRange(address, endChannels, level + 1);
        uint64_t const last = end < from ? from : std::min<uint64_t>(end, uint64_t(coll->m_channels) - 1);
        uint64_t visited = 0;
        for (uint64_t ch = from; ch <= last && ch < coll->m_channels; ++ch, ++visited) {
            uint32 const r = coll->getPrmArray(valueIndex, values, outFactors, dirtyCopyOut, address, endChannels,
                                               level + 1, clearDirty, dataMemory, dirtyMemory, factors,
                                               coll->channelPosition(pos, uint32(ch)));
            if (mmsFailed(r)) {
                return r;
            }
            rc |= r;
        }
        advance(valueIndex, saturatingMul(total - visited, inner));
    }
    // A read reports no change, so this bit is taken out of the merged codes.
    rc &= ~MMS_S_CHANGED;
    if (clearDirty != 0) {
        rc |= clearOwn(dirtyMemory, pos.dirty);
    }
    return rc;
}

// Sets one element or, when the address ends at a collection, the subtree of that channel to
// defaults. tags follows the walk: its base has to belong to the collection the call is made on,
// just as pos does.
uint32 Collection::resetPrm(T_FAST_ADDRESS const* address, uint32 level, bool all, uint8* dataMemory,
                            char const* strings, uint8 factor, IDirtyFlagHolder* holder, uint8* factors,
                            T_NODE_POSITION const& pos, TagView const& tags) const {
    uint32 const levels = levelsOf(address);
    if (level > levels || levels > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    if (dataMemory == nullptr) {
        return MMS_E_MISSING;
    }
    // An address that ends here means the whole collection, which is reset with all alone;
    // otherwise it is refused before anything is written.
    if (level == levels) {
        return all ? setDefaultPrms(dataMemory, strings, factor, holder, factors, pos, tags) : MMS_E_UNSUPPORTED;
    }
    if (address->indexes == nullptr || address->channels == nullptr) {
        return MMS_E_BADARG;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return MMS_E_NOTFOUND;
    }
    uint32 const channel = address->channels[level];
    uint32 rc = MMS_OK;
    if (prm != nullptr) {
        if (level + 1 != levels) {
            return MMS_E_NOTFOUND;
        }
        if (mmsFailed(prm->isChannelSize(channel))) {
            return MMS_E_BADARG;
        }
        HVariant def;
        rc = prm->getPrmDef(&def, strings);
        if (mmsFailed(rc)) {
            return rc;
        }
        rc = prm->setPrmValue(dataMemory + pos.data, def, channel);
        if (mmsFailed(rc)) {
            return rc;
        }
        // setPrmValue gets no holder, so the element's bit is marked here: the parameter's dirty
        // offset for the channel, counted from this block's first bit. The collection's own bit
        // follows at the end.
        if ((rc & MMS_S_CHANGED) != 0) {
            markOwn(holder, factors, factor, pos.dirty + CommonFunction::offsetCalculation(prm->dirtyInfo(), channel));
        }
    } else {
        if (channel >= coll->m_channels) {
            return MMS_E_BADARG;
        }
        TagView const below{tags.area, tags.size, tags.base + coll->m_tag.offset};
        rc = coll->resetPrm(address, level + 1, all, dataMemory, strings, factor, holder, factors,
                            coll->channelPosition(pos, channel), below);
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    if ((rc & MMS_S_CHANGED) != 0) {
        markOwn(holder, factors, factor, pos.dirty);
    }
    return rc;
}

// The change comes back in a flag beside the code, because defaultsWalk can answer MMS_E_NODEFAULT
// after values have been written, and that code replaces the merged ones.
uint32 Collection::setDefaultPrms(uint8* dataMemory, char const* strings, uint8 factor, IDirtyFlagHolder* holder,
                                  uint8* factors, T_NODE_POSITION const& pos, TagView const& tags) const {
    bool changed = false;
    uint32 const rc = defaultsWalk(dataMemory, strings, factor, holder, factors, pos, tags, &changed);
    return (!mmsFailed(rc) && changed) ? (rc | MMS_S_CHANGED) : rc;
}

uint32 Collection::defaultsWalk(uint8* dataMemory, char const* strings, uint8 factor, IDirtyFlagHolder* holder,
                                uint8* factors, T_NODE_POSITION const& pos, TagView const& tags,
                                bool* changed) const {
    if (dataMemory == nullptr) {
        return MMS_E_MISSING;
    }
    uint32 rc = MMS_OK;
    bool missingDefault = false;
    bool below = false;
    // A parameter without a default doesn't stop the walk: it is noted, the rest still gets its
    // defaults, and MMS_E_NODEFAULT is returned at the end. Other failures end the walk at once.
    auto take = [&](uint32 r) {
        if (r == MMS_E_NODEFAULT) {
            missingDefault = true;
            return MMS_OK;
        }
        if (mmsFailed(r)) {
            return r;
        }
        below = below || (r & MMS_S_CHANGED) != 0;
        rc |= r;
        return MMS_OK;
    };
    for (uint32 i = 0; i < m_prms.getNum(); ++i) {
        uint32 const r = take(m_prms.at<Parameter>(i)->setDefaultPrms(dataMemory + pos.data, strings, factor, holder,
                                                                       pos.dirty, factors));
        if (mmsFailed(r)) {
            return r;
        }
    }
    for (uint32 k = 0; k < m_colls.getNum(); ++k) {
        Collection const* coll = m_colls.at<Collection>(k);
        TagView const childTags{tags.area, tags.size, tags.base + coll->m_tag.offset};
        // Marking needs the tags to compare element by element; without them every channel is
        // written on its own.
        bool const copy = holder == nullptr || (tags.area != nullptr && tags.size != 0);
        // The channels share one layout and one set of defaults, so walking channel 0 is enough
        // when the others can be copied from it. With 8 channels, one is walked and 7 are copied.
        uint32 const written = copy ? 1 : coll->m_channels;
        for (uint32 ch = 0; ch < written; ++ch) {
            bool childChanged = false;
            uint32 const r = take(coll->defaultsWalk(dataMemory, strings, factor, holder, factors,
                                                     coll->channelPosition(pos, ch), childTags, &childChanged));
            if (mmsFailed(r)) {
                return r;
            }
            // take() sees no change bit when the child answered MMS_E_NODEFAULT, so this flag is
            // needed to mark the level above.
            below = below || childChanged;
        }
        if (!copy || coll->m_channels < 2) {
            continue;
        }
        uint8 const* const first = dataMemory + coll->channelPosition(pos, 0).data;
        uint32 const block = coll->m_data.size;
        if (holder == nullptr) {
            // Without a holder there is nothing to mark, and the bytes are copied straight over.
            // block covers one channel with its nested collections.
            for (uint32 ch = 1; ch < coll->m_channels; ++ch) {
                std::memcpy(dataMemory + coll->channelPosition(pos, ch).data, first, block);
            }
            continue;
        }
        // The further channels come to channel 0's contents as an import of it would bring them.
        ImportContext const in{factor,  nullptr, dataMemory, nullptr,   FILTER_STRUCTURE_LOCAL,
                               nullptr, holder,  factors,    tags.area, tags.size};
        for (uint32 ch = 1; ch < coll->m_channels; ++ch) {
            uint32 const r = take(coll->importCollectionData(first, block, block, ch, 1, in, pos, childTags.base));
            if (mmsFailed(r)) {
                return r;
            }
        }
    }
    if (holder != nullptr && below) {
        markOwn(holder, factors, factor, pos.dirty);
    }
    *changed = below;
    // A missing default outranks the merged success codes; *changed still tells the caller whether
    // something was written.
    return missingDefault ? MMS_E_NODEFAULT : rc;
}

uint32 Collection::checkPrm(HVariant* value, T_FAST_ADDRESS const* address, uint32 level, uint16 checkMode) const {
    // A parameter is reached through at least one level, so address can't be null inside the
    // lambda.
    return visitPrm(this, address, level,
                    [&](Parameter const& p) { return p.checkPrm(value, address, address->levels, checkMode); });
}

// ---- change and import queries ----------------------------------------------------------------

uint32 Collection::isChanged(uint8* outChanged, T_FAST_ADDRESS const* address, uint32 level, uint8 clear,
                             uint8* dirtyMemory, T_NODE_POSITION const& pos) const {
    // level may equal levels; the question is then about this collection's own block. Otherwise
    // the child answers, and this level just looks after its own mark.
    uint32 const levels = levelsOf(address);
    if (level > levels || levels > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    if (outChanged == nullptr) {
        return MMS_E_BADARG;
    }
    if (level == levels) {
        *outChanged = CommonFunction::isDirty(dirtyMemory, pos.dirty) ? 1 : 0;
        // Clears the bits of the whole channel block, not the tested one alone. Marks left below a
        // clear collection bit would be hidden from the change search.
        if (clear != 0) {
            (void)CommonFunction::dirtyFlagRengeController(dirtyMemory, pos.dirty, m_dirty.size, false);
        }
        return MMS_OK;
    }
    if (address->indexes == nullptr || address->channels == nullptr) {
        return MMS_E_BADARG;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return MMS_E_NOTFOUND;
    }
    uint32 rc = MMS_OK;
    if (prm != nullptr) {
        if (level + 1 != levels) {
            return MMS_E_NOTFOUND;
        }
        rc = prm->isChanged(outChanged, address, level + 1, clear, dirtyMemory, pos.dirty);
    } else {
        uint32 const channel = address->channels[level];
        if (channel >= coll->m_channels) {
            return MMS_E_BADARG;
        }
        rc = coll->isChanged(outChanged, address, level + 1, clear, dirtyMemory, coll->channelPosition(pos, channel));
    }
    if (!mmsFailed(rc) && clear != 0) {
        rc |= clearOwn(dirtyMemory, pos.dirty);
    }
    return rc;
}

// Works like isChanged, but on import flags, which belong to collections: an address that ends at
// a parameter is not found.
uint32 Collection::isImported(uint8* outImported, T_FAST_ADDRESS const* address, uint32 level, uint8 clear,
                              uint8* searcherFlags, uint8* importFlags, T_NODE_POSITION const& pos) const {
    uint32 const levels = levelsOf(address);
    if (level > levels || levels > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    if (outImported == nullptr) {
        return MMS_E_BADARG;
    }
    if (level == levels) {
        *outImported = CommonFunction::isDirty(importFlags, pos.import) ? 1 : 0;
        // Clears this one flag; import flags of collections further down stay set and have to be
        // fetched on their own.
        if (clear != 0) {
            (void)CommonFunction::dirtyFlagController(importFlags, pos.import, false);
        }
        return MMS_OK;
    }
    if (address->indexes == nullptr || address->channels == nullptr) {
        return MMS_E_BADARG;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll)) || coll == nullptr) {
        return MMS_E_NOTFOUND;
    }
    uint32 const channel = address->channels[level];
    if (channel >= coll->m_channels) {
        return MMS_E_BADARG;
    }
    uint32 rc = coll->isImported(outImported, address, level + 1, clear, searcherFlags, importFlags,
                                 coll->channelPosition(pos, channel));
    // The searcher flag falls on the way back, once neither bitmap has a flag set below this
    // collection.
    if (!mmsFailed(rc) && clear != 0 && !getChildImportFlag(searcherFlags, importFlags, pos.import)) {
        (void)CommonFunction::dirtyFlagController(searcherFlags, pos.import, false);
    }
    return rc;
}

// Tests the collection's own bit for the channels from from up to, but not including, to. base is
// the first dirty bit of the parent's block. A change further down counts through the mark it left
// on this bit.
uint32 Collection::getChangedPrm(uint8 const* dirtyMemory, uint32 base, uint32 from, uint32 to) const {
    to = std::min(to, m_channels);
    for (uint32 ch = from; ch < to; ++ch) {
        if (CommonFunction::isDirty(dirtyMemory, base + CommonFunction::offsetCalculation(m_dirty, ch))) {
            return 1;
        }
    }
    return 0;
}

// Searches depth-first for a marked parameter element, by child index and then by channel. start
// is an address to continue from and is followed level by level. The path is filled in on the way
// back, so the output arrays are complete when the result has MMS_S_FOUND.
uint32 Collection::getChangedPrmAddr(HVariant* value, uint8* outFactor, uint32* outIndexes, uint32* outChannels,
                                     uint32* outLevel, uint32 maxLevel, T_FAST_ADDRESS const* start, uint32 level,
                                     uint8 clear, uint8 const* dataMemory, uint8* dirtyMemory, uint8 const* factors,
                                     T_NODE_POSITION const& pos) const {
    if (outIndexes == nullptr || outChannels == nullptr) {
        return MMS_E_BADARG;
    }
    maxLevel = std::min(maxLevel, kMaxAddressLevels);
    // The start's path is followed while it lasts; below it everything is searched from the first.
    bool const onPath = start != nullptr && start->indexes != nullptr && start->channels != nullptr &&
                        level < start->levels;
    uint32 const firstChild = onPath ? start->indexes[level] : 0;
    uint32 const p = m_prms.getNum();
    uint32 const total = p + m_colls.getNum();
    for (uint32 i = firstChild; i < total; ++i) {
        bool const startHere = onPath && i == firstChild;
        if (level + 1 > maxLevel) {
            return MMS_E_BADARG;
        }
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        (void)child(i, &prm, &coll);
        uint32 rc = MMS_OK;
        if (prm != nullptr) {
            // The start is passed on when it ends at this very parameter; otherwise the parameter
            // is searched from its beginning.
            bool const fromStart = startHere && start->levels == level + 1;
            uint32 depth = 0;
            rc = prm->getChangedPrmAddr(value, outFactor, &depth, outChannels, maxLevel, fromStart ? start : nullptr,
                                        level + 1, clear, dataMemory == nullptr ? nullptr : dataMemory + pos.data,
                                        dirtyMemory, pos.dirty, factors);
            if (!mmsFailed(rc) && (rc & MMS_S_FOUND) != 0) {
                // The parameter is the last level of the address, so its length is set here; the
                // collections above add just their own index and channel.
                outIndexes[level] = i;
                if (outLevel != nullptr) {
                    *outLevel = level + 1;
                }
            }
        } else {
            uint32 const firstChannel = startHere ? start->channels[level] : 0;
            for (uint32 ch = firstChannel; ch < coll->m_channels && (rc & MMS_S_FOUND) == 0; ++ch) {
                T_NODE_POSITION const inner = coll->channelPosition(pos, ch);
                // One bit decides about a whole channel, which works because setting an element
                // also marks the collections above it.
                if (!CommonFunction::isDirty(dirtyMemory, inner.dirty)) {
                    continue;
                }
                // A start that ends at this channel isn't followed further, and the children of
                // the channel are searched from the first.
                bool const deeper = startHere && ch == firstChannel && start->levels > level + 1;
                rc = coll->getChangedPrmAddr(value, outFactor, outIndexes, outChannels, outLevel, maxLevel,
                                             deeper ? start : nullptr, level + 1, clear, dataMemory, dirtyMemory,
                                             factors, inner);
                if (mmsFailed(rc)) {
                    return rc;
                }
                if ((rc & MMS_S_FOUND) != 0) {
                    outIndexes[level] = i;
                    outChannels[level] = ch;
                }
            }
        }
        if (mmsFailed(rc)) {
            return rc;
        }
        if ((rc & MMS_S_FOUND) != 0) {
            // Runs at each level of the unwinding, so a branch that has lost its last mark is
            // skipped by the next search.
            if (clear != 0) {
                rc |= clearOwn(dirtyMemory, pos.dirty);
            }
            return rc;
        }
    }
    return MMS_OK;
}

// Looks for a marked channel of the addressed node alone and doesn't move on to its neighbours.
// The levels above the last one use their channels as given; at the last level the channel says
// where to continue, and 0xFFFFFFFF there stands for the beginning.
uint32 Collection::getChangedPrmCh(HVariant* value, uint8* outFactor, uint32* outChannel,
                                   T_FAST_ADDRESS const* address, uint32 level, uint8 clear, uint8 const* dataMemory,
                                   uint8* dirtyMemory, uint8 const* factors, T_NODE_POSITION const& pos) const {
    uint32 const levels = levelsOf(address);
    if (level >= levels || levels > kMaxAddressLevels || address->indexes == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (address->channels == nullptr || outChannel == nullptr) {
        return MMS_E_BADARG;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return MMS_E_NOTFOUND;
    }
    uint32 const channel = address->channels[level];
    uint32 rc = MMS_OK;
    if (prm != nullptr) {
        if (level + 1 != levels) {
            return MMS_E_NOTFOUND;
        }
        // The parameter's channel is read at index level, so the array has room for a whole
        // address although one entry is used.
        uint32 found[kMaxAddressLevels] = {};
        uint32 depth = 0;
        rc = prm->getChangedPrmAddr(value, outFactor, &depth, found, kMaxAddressLevels,
                                    channel == 0xFFFFFFFFu ? nullptr : address, level + 1, clear,
                                    dataMemory == nullptr ? nullptr : dataMemory + pos.data, dirtyMemory, pos.dirty,
                                    factors);
        if (rc == MMS_S_FOUND) {
            *outChannel = found[level];
        }
    } else if (level + 1 == levels) {
        // The search begins behind the given channel, computed in 64 bits: 2 goes on with 3, while
        // 0xFFFFFFFF becomes 0x100000000 and is turned into 0.
        for (uint64_t ch = uint64_t(channel) + 1 == 0x100000000u ? 0 : uint64_t(channel) + 1; ch < coll->m_channels;
             ++ch) {
            T_NODE_POSITION const at = coll->channelPosition(pos, uint32(ch));
            if (CommonFunction::isDirty(dirtyMemory, at.dirty)) {
                *outChannel = uint32(ch);
                // The hit stands for the whole channel, so the marks nested in it are cleared
                // along with its own.
                if (clear != 0) {
                    (void)CommonFunction::dirtyFlagRengeController(dirtyMemory, at.dirty, coll->m_dirty.size, false);
                }
                rc = MMS_S_FOUND;
                break;
            }
        }
    } else {
        if (channel >= coll->m_channels) {
            return MMS_E_BADARG;
        }
        rc = coll->getChangedPrmCh(value, outFactor, outChannel, address, level + 1, clear, dataMemory, dirtyMemory,
                                   factors, coll->channelPosition(pos, channel));
    }
    if (!mmsFailed(rc) && (rc & MMS_S_FOUND) != 0 && clear != 0) {
        rc |= clearOwn(dirtyMemory, pos.dirty);
    }
    return rc;
}

// Finds the next collection channel with an import flag, a collection before those below it.
// Parameters are passed over, but the indexes in the result still count them, hence the p added to
// k.
uint32 Collection::getImportedCollectionAddr(uint32* outIndexes, uint32* outChannels, uint32* outLevel,
                                             uint32 maxLevel, T_FAST_ADDRESS const* start, uint32 level, uint8 clear,
                                             uint8* importFlags, uint8* searcherFlags,
                                             T_NODE_POSITION const& pos) const {
    if (outIndexes == nullptr || outChannels == nullptr || outLevel == nullptr) {
        return MMS_E_BADARG;
    }
    maxLevel = std::min(maxLevel, kMaxAddressLevels);
    uint32 const p = m_prms.getNum();
    bool const onPath = start != nullptr && start->indexes != nullptr && start->channels != nullptr &&
                        level < start->levels && start->indexes[level] >= p;
    uint32 const firstChild = onPath ? start->indexes[level] - p : 0;
    for (uint32 k = firstChild; k < m_colls.getNum(); ++k) {
        Collection const* coll = m_colls.at<Collection>(k);
        bool const startHere = onPath && k == firstChild;
        uint32 const firstChannel = startHere ? start->channels[level] : 0;
        for (uint32 ch = firstChannel; ch < coll->m_channels; ++ch) {
            T_NODE_POSITION const at = coll->channelPosition(pos, ch);
            // The start itself is left out of the results, as are the collections on the path to
            // it; what lies below them is still searched.
            bool const isStart = startHere && ch == firstChannel && start->levels == level + 1;
            bool const deeper = startHere && ch == firstChannel && start->levels > level + 1;
            if (!isStart && !deeper && CommonFunction::isDirty(importFlags, at.import)) {
                if (level + 1 > maxLevel) {
                    return MMS_E_BADARG;
                }
                outIndexes[level] = p + k;
                outChannels[level] = ch;
                *outLevel = level + 1;
                if (clear != 0) {
                    (void)CommonFunction::dirtyFlagController(importFlags, at.import, false);
                }
                return MMS_S_FOUND;
            }
            // Below a channel only where a searcher or import flag says something waits.
            if (!deeper && !CommonFunction::isDirty(searcherFlags, at.import) &&
                !coll->getChildImportFlag(searcherFlags, importFlags, at.import)) {
                continue;
            }
            // A hit below would need one more entry than this level uses, hence the stricter
            // comparison than for a hit at this level.
            if (level + 1 >= maxLevel) {
                return MMS_E_BADARG;
            }
            uint32 const rc = coll->getImportedCollectionAddr(outIndexes, outChannels, outLevel, maxLevel,
                                                              deeper ? start : nullptr, level + 1, clear, importFlags,
                                                              searcherFlags, at);
            if (mmsFailed(rc)) {
                return rc;
            }
            if ((rc & MMS_S_FOUND) != 0) {
                outIndexes[level] = p + k;
                outChannels[level] = ch;
                // The searcher flag on the way to the hit falls together with the last flag below
                // it. This collection's own import flag isn't touched.
                if (clear != 0 && !coll->getChildImportFlag(searcherFlags, importFlags, at.import)) {
                    (void)CommonFunction::dirtyFlagController(searcherFlags, at.import, false);
                }
                return rc;
            }
        }
    }
    return MMS_OK;
}

// ---- node queries -----------------------------------------------------------------------------

uint32 Collection::getNodeName(char* out) const {
    // Copies the whole fixed-size field, so out needs room for sizeof m_name bytes whatever the
    // length of the name.
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    std::memcpy(out, m_name, sizeof m_name);
    return MMS_OK;
}

uint32 Collection::getNumOfChildNodes(uint32* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = m_prms.getNum() + m_colls.getNum();
    return MMS_OK;
}

uint32 Collection::getChildNodeName(char* out, uint32 childIndex) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(childIndex, &prm, &coll))) {
        return MMS_E_NOTFOUND;
    }
    return prm != nullptr ? prm->getNodeName(out) : coll->getNodeName(out);
}

uint32 Collection::getNodeCategory(uint32* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = 0;
    return MMS_OK;
}

// Counts the elements in one channel, with nested collections multiplied by their channels, as
// setMemAddrInfo summed them. It is 0 before the layout has run.
uint32 Collection::getNodePrmNum(uint32* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = m_index.size;
    return MMS_OK;
}

// Covers one channel and includes the bit of the collection itself, so a collection without
// children has 1 after the layout.
uint32 Collection::getNodeDirtyBitNum(uint32* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    *out = m_dirty.size;
    return MMS_OK;
}

// The generic lambda is compiled for both node kinds, so Parameter and Collection must offer the
// same call. The other queries written this way depend on that too.
uint32 Collection::getNodeNameFast(char* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitNode(this, address, level, [&](auto const& node) { return node.getNodeName(out); });
}

uint32 Collection::getChildNodeName(char* out, T_FAST_ADDRESS const* address, uint32 level,
                                    uint32 childIndex) const {
    return visitNode(this, address, level, [&](auto const& node) { return node.getChildNodeName(out, childIndex); });
}

uint32 Collection::getNumOfChildNodes(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitNode(this, address, level, [&](auto const& node) { return node.getNumOfChildNodes(out); });
}

uint32 Collection::getNodeArraySize(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    // Two overloads, because the kinds answer differently: the array size of a collection is its
    // channel count.
    struct Size {
        uint32* out;
        uint32 operator()(Parameter const& p) { return p.getNodeArraySize(out); }
        uint32 operator()(Collection const& c) {
            if (out == nullptr) {
                return MMS_E_BADARG;
            }
            *out = c.channels();
            return MMS_OK;
        }
    };
    return visitNode(this, address, level, Size{out});
}

uint32 Collection::getNodeCategory(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitNode(this, address, level, [&](auto const& node) { return node.getNodeCategory(out); });
}

uint32 Collection::getNodePrmNum(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitNode(this, address, level, [&](auto const& node) { return node.getNodePrmNum(out); });
}

uint32 Collection::getNodeDirtyBitNum(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitNode(this, address, level, [&](auto const& node) { return node.getNodeDirtyBitNum(out); });
}

uint32 Collection::getNodeDataSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    // For a collection this is the block of one channel, nested collections included, and not the
    // size over its channels.
    struct Size {
        uint32* out;
        uint32 operator()(Parameter const& p) { return p.getNodeDataSize(out); }
        uint32 operator()(Collection const& c) {
            if (out == nullptr) {
                return MMS_E_BADARG;
            }
            *out = c.dataInfo().size;
            return MMS_OK;
        }
    };
    return visitNode(this, address, level, Size{out});
}

// An address that ends at a collection gives MMS_E_NOTFOUND, here and in the other queries that go
// through visitPrm.
uint32 Collection::getPrmType(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmType(out); });
}

uint32 Collection::getPrmMin(HVariant* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmMin(out); });
}

uint32 Collection::getPrmMax(HVariant* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmMax(out); });
}

uint32 Collection::getPrmDefLocal(HVariant* out, T_FAST_ADDRESS const* address, uint32 level,
                                  char const* strings) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmDef(out, strings); });
}

// Asks the plug-ins from this collection down the path; the first positive answer ends the search
// with out as that plug-in left it. A negative answer is passed over, while setWalk takes one as a
// refusal. Without a positive answer the parameter's own default is used.
uint32 Collection::getPrmDef(uint8* outPluginPresent, HVariant* out, T_FAST_ADDRESS const* address, uint32 level,
                             char const* strings, ProcessOption* pluginTable) const {
    if (pluginTable != nullptr) {
        uint32 const levels = levelsOf(address);
        Collection const* node = this;
        // The loop includes the last level, so a collection at the end of the address has its
        // plug-in asked too. A parameter makes node null and ends the loop.
        for (uint32 l = level; node != nullptr && l <= levels && l < kMaxAddressLevels; ++l) {
            ILinkPlugin* plugin = pluginTable[node->m_plugin.offset].plugin;
            if (plugin != nullptr) {
                if (outPluginPresent != nullptr) {
                    *outPluginPresent = 1;
                } else {
                    uint32 const own = (l == 0 || address->channels == nullptr) ? 0 : address->channels[l - 1];
                    // Apart from the level and the table the context stays zero, so a plug-in
                    // asked for a default gets no data memory and no dirty holder.
                    MMS_PLUGIN_STRUCT context{};
                    context.level = l;
                    context.processOption = pluginTable;
                    // At the last level no index or channel remains, so null is passed instead of
                    // a pointer behind the arrays.
                    if (plugin->getDefault(out, own, l < levels ? address->indexes + l : nullptr,
                                           l < levels && address->channels != nullptr ? address->channels + l
                                                                                      : nullptr,
                                           levels - l, &context) > 0) {
                        return MMS_OK;
                    }
                }
            }
            if (l == levels) {
                break;
            }
            Parameter* prm = nullptr;
            Collection* coll = nullptr;
            if (address->indexes == nullptr || mmsFailed(node->child(address->indexes[l], &prm, &coll))) {
                return MMS_E_NOTFOUND;
            }
            node = coll;
        }
    }
    return getPrmDefLocal(out, address, level, strings);
}

uint32 Collection::getPrmStep(HVariant* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmStep(out); });
}

uint32 Collection::getPrmNominal(HVariant* out, T_FAST_ADDRESS const* address, uint32 level,
                                 char const* strings) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmNominal(out, strings); });
}

uint32 Collection::getPrmUnitSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmUnitSize(out); });
}

uint32 Collection::getPrmUnit(char* out, T_FAST_ADDRESS const* address, uint32 level, char const* strings) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmUnit(out, strings); });
}

uint32 Collection::getPrmScaling(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmScaling(out); });
}

uint32 Collection::getPrmKind(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmKind(out); });
}

uint32 Collection::getPrmNameFormatSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmNameFormatSize(out); });
}

uint32 Collection::getPrmNameFormat(char* out, T_FAST_ADDRESS const* address, uint32 level,
                                    char const* strings) const {
    return visitPrm(this, address, level, [&](Parameter const& p) { return p.getPrmNameFormat(out, strings); });
}

uint32 Collection::getPrmAttrib(T_PRM_ATTRIB* out, T_FAST_ADDRESS const* address, uint32 level,
                                char const* strings) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    // The codes of the single queries are dropped, so one that fails doesn't fail the call. The
    // structure is cleared first, which gives a field that isn't written a defined value.
    return visitPrm(this, address, level, [&](Parameter const& p) {
        *out = T_PRM_ATTRIB{};
        (void)p.getPrmType(&out->type);
        (void)p.getPrmMin(&out->min);
        (void)p.getPrmMax(&out->max);
        (void)p.getPrmDef(&out->def, strings);
        (void)p.getPrmStep(&out->step);
        (void)p.getPrmNominal(&out->nominal, strings);
        (void)p.getPrmScaling(&out->scaling);
        (void)p.getPrmKind(&out->kind);
        // For strings, min and step are emptied again, and the unit and name format aren't
        // fetched.
        if (out->type == MMS_TYPE_STRING) {
            (void)out->min.clear();
            (void)out->step.clear();
            return MMS_OK;
        }
        (void)p.getPrmUnitSize(&out->unitSize);
        // The text is fetched for sizes 1 to 3; with another size, unit stays cleared while
        // unitSize keeps the reported number. The name format below follows the same rule.
        if (out->unitSize >= 1 && out->unitSize <= 3) {
            (void)p.getPrmUnit(out->unit, strings);
        }
        (void)p.getPrmNameFormatSize(&out->nameFormatSize);
        if (out->nameFormatSize >= 1 && out->nameFormatSize <= 3) {
            (void)p.getPrmNameFormat(out->nameFormat, strings);
        }
        return MMS_OK;
    });
}

// ---- plug-ins ---------------------------------------------------------------------------------

uint32 Collection::appendPlugin(ILinkPlugin* plugin, char const* strings, ProcessOption* pluginTable) {
    // Needs the slot numbers from getCollNodeNum with setSlots. Until then m_plugin.offset is 0
    // throughout the tree, and the collections would share one slot.
    if (pluginTable == nullptr) {
        return MMS_E_MISSING;
    }
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    ProcessOption& slot = pluginTable[m_plugin.offset];
    if (slot.plugin != nullptr) {
        return MMS_E_EXISTS;
    }
    void* block = mmsMalloc(sizeof(CollectionWrapper));
    if (block == nullptr) {
        return MMS_E_NOMEM;
    }
    // The wrapper is built in a block from mmsMalloc, so it needs an explicit destructor call and
    // mmsFree: here when attaching fails, otherwise in removePlugin.
    auto* wrapper = new (block) CollectionWrapper(this, strings);
    uint32 const rc = plugin->attached(wrapper);
    if (mmsFailed(rc)) {
        wrapper->~CollectionWrapper();
        (void)mmsFree(block);
        return (rc & 0x7FFFFFFFu) == 4 ? MMS_E_BADARG : MMS_E_EXISTS;
    }
    // Entered after attached() has succeeded, so a plug-in that refused doesn't get into the
    // table.
    slot.plugin = plugin;
    return MMS_OK;
}

uint32 Collection::removePlugin(ProcessOption* pluginTable) {
    if (pluginTable == nullptr) {
        return MMS_E_MISSING;
    }
    ProcessOption& slot = pluginTable[m_plugin.offset];
    if (slot.plugin == nullptr) {
        return MMS_OK;
    }
    // Fetched before detached(), because BasedPlugin drops its pointer there and the block could
    // then no longer be freed. The wrapper is already gone when detached() runs, so an override
    // must not use it.
    CollectionWrapper* wrapper = slot.plugin->getCollWrapper();
    if (wrapper != nullptr) {
        wrapper->~CollectionWrapper();
        (void)mmsFree(wrapper);
    }
    uint32 const rc = slot.plugin->detached();
    // The slot is emptied whatever detached() answered; its code still goes to the caller.
    slot.plugin = nullptr;
    return rc;
}

uint32 Collection::appendPlugin(ILinkPlugin* plugin, T_FAST_ADDRESS const* address, uint32 level,
                                char const* strings, ProcessOption* pluginTable) {
    Collection const* target = nullptr;
    uint32 const rc = findCollection(&target, address, level);
    if (mmsFailed(rc)) {
        // Callers see an address that is too deep as not found; MMS_E_REFUSED is kept for building
        // the tree.
        return rc == MMS_E_REFUSED ? MMS_E_NOTFOUND : rc;
    }
    return const_cast<Collection*>(target)->appendPlugin(plugin, strings, pluginTable);
}

uint32 Collection::removePlugin(T_FAST_ADDRESS const* address, uint32 level, ProcessOption* pluginTable) {
    Collection const* target = nullptr;
    uint32 const rc = findCollection(&target, address, level);
    if (mmsFailed(rc)) {
        return rc == MMS_E_REFUSED ? MMS_E_NOTFOUND : rc;
    }
    return const_cast<Collection*>(target)->removePlugin(pluginTable);
}

// An empty slot gives MMS_OK with a null plug-in, so callers have to test *out as well as the
// code.
uint32 Collection::getPlugin(ILinkPlugin** out, T_FAST_ADDRESS const* address, uint32 level,
                             ProcessOption const* pluginTable) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    if (pluginTable == nullptr) {
        return MMS_E_MISSING;
    }
    Collection const* target = nullptr;
    uint32 const rc = findCollection(&target, address, level);
    if (mmsFailed(rc)) {
        return rc == MMS_E_REFUSED ? MMS_E_NOTFOUND : rc;
    }
    *out = pluginTable[target->m_plugin.offset].plugin;
    return MMS_OK;
}

// Turns a channel into positions, starting from the context setWalk built for channel 0. With a
// start of 20 and a block of 40, channel 2 leads back to 100, the block setWalk was working on.
// The three outputs are optional.
uint32 Collection::getOffsetPlugin(uint8** outData, uint32* outDirtyOffset, uint32* outIndexOffset, uint32 channel,
                                   MMS_PLUGIN_STRUCT const* plugin) const {
    if (plugin == nullptr) {
        return MMS_E_BADARG;
    }
    // The top collection is addressed without a channel of its own, so nothing but channel 0 is
    // accepted for it.
    if (plugin->level == 0 && channel != 0) {
        return MMS_E_NOTFOUND;
    }
    if (channel >= m_channels) {
        return MMS_E_BADARG;
    }
    if (outData != nullptr) {
        *outData = plugin->dataMemory == nullptr ? nullptr : plugin->dataMemory + uint64_t(m_data.size) * channel;
    }
    if (outDirtyOffset != nullptr) {
        *outDirtyOffset = plugin->dirtyOffset + m_dirty.size * channel;
    }
    if (outIndexOffset != nullptr) {
        *outIndexOffset = plugin->elementOffset + m_index.size * channel;
    }
    return MMS_OK;
}

// ---- release ----------------------------------------------------------------------------------

uint32 Collection::releaseItems(SharedMemWrapper* memory) {
    // The children's own arrays are released first, while m_colls can still be walked. Unlike
    // release, this code calls neither a destructor nor mmsFree on the nodes themselves.
    for (uint32 k = 0; k < m_colls.getNum(); ++k) {
        (void)m_colls.at<Collection>(k)->releaseItems(memory);
    }
    (void)m_prms.clear(memory);
    (void)m_colls.clear(memory);
    return MMS_OK;
}

// Frees the subtree from the bottom up and node last, so pointers to nodes in it are dead
// afterwards. The nodes must come from the allocator that mmsFree belongs to. Failures below are
// dropped; the code returned is that of freeing node itself.
uint32 Collection::release(Collection* node, SharedMemWrapper* memory) {
    if (node == nullptr) {
        return MMS_E_MISSING;
    }
    for (uint32 i = 0; i < node->m_prms.getNum(); ++i) {
        (void)Parameter::release(node->m_prms.at<Parameter>(i));
    }
    for (uint32 k = 0; k < node->m_colls.getNum(); ++k) {
        (void)release(node->m_colls.at<Collection>(k), memory);
    }
    (void)node->m_prms.clear(memory);
    (void)node->m_colls.clear(memory);
    // Called by hand, since mmsFree gives back raw memory and runs no destructor.
    node->~Collection();
    return mmsFree(node);
}

} // namespace MMS
