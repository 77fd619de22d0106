// The collection's export into and import from an export blob's tag and data areas.
#include "mms_Collection.h"
#include "mms_CollectionTagInfo.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_ExportBlobChecker.h"
#include "mms_ExportFormat.h"
#include "mms_Parameter.h"
#include "mms_Result.h"
#include "mms_StringConverter.h"

#include <algorithm>
#include <cstring>

namespace MMS {

namespace {

// A null address counts as zero levels, which the callers take to mean the collection they are
// called on.
uint32 levelsOf(T_FAST_ADDRESS const* address) {
    return address == nullptr ? 0 : address->levels;
}

// Channels from start to end (0xFFFFFFFF through the last); MMS_E_NOTFOUND outside the count.
uint32 channelRange(uint32* outCount, uint32 start, uint32 end, uint32 count) {
    // With count 0 the subtraction wraps to 0xFFFFFFFF, but start >= count already rejects that
    // case. With start 2, the open end and 5 channels, last is 4 and the result is 3. On success
    // the count is at least 1, so exportData can divide by it.
    uint32 const last = end == 0xFFFFFFFFu ? count - 1 : end;
    if (start >= count || last >= count || last < start) {
        return MMS_E_NOTFOUND;
    }
    *outCount = last - start + 1;
    return MMS_OK;
}

// A missing bitmap counts as having no flag set, so callers may pass optional flag areas straight
// through.
bool anySet(uint8 const* bitmap, uint32 start, uint32 count) {
    if (bitmap == nullptr) {
        return false;
    }
    for (uint32 i = 0; i < count; ++i) {
        if (CommonFunction::isDirty(bitmap, start + i)) {
            return true;
        }
    }
    return false;
}

// A blob tag's own size byte and its whole subtree's extent.
uint32 colTagSize(uint8 const* tag) {
    return tag[3];
}
uint64_t colSubtreeSize(uint8 const* tag) {
    // Summed in 64 bits because the two loaded sizes come from the blob and could wrap a 32-bit
    // sum past the extent checks of the callers.
    return uint64_t(colTagSize(tag)) + mmsLoad32(tag + kColPrmTags, false) + mmsLoad32(tag + kColChildTags, false);
}

// A tag's name up to a "/" or 24 characters.
uint32 tagNameLength(char const* name) {
    // A result of 0 means the tag has no usable name. The size limit is tested before the
    // character is read, so a name that fills its field needs no terminator.
    uint32 n = 0;
    while (n < kNodeNameSize && name[n] != '\0' && name[n] != '/') {
        ++n;
    }
    return n;
}

} // namespace

// ---- export -----------------------------------------------------------------------------------

uint32 Collection::getExportTagSize(uint32* out, T_FAST_ADDRESS const* address, uint32 level,
                                    uint8 rangesOnAllLevels) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 const levels = levelsOf(address);
    // The end of the path answers with the target's complete tag size. The levels above add to it
    // while the recursion returns: with ranges on all levels, an address of three levels gives the
    // target's tags plus two collection tags, matching what exportData writes.
    if (level >= levels) {
        *out = m_tag.size;
        return MMS_OK;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    // child can also resolve to a parameter. That leaves coll null, and a parameter has no
    // collection tags to export.
    if (mmsFailed(child(address->indexes[level], &prm, &coll)) || coll == nullptr) {
        return MMS_E_NOTFOUND;
    }
    uint32 rc = coll->getExportTagSize(out, address, level + 1, rangesOnAllLevels);
    if (!mmsFailed(rc) && rangesOnAllLevels != 0 && level + 1 < levels) {
        *out += kCollectionTagSize;
    }
    return rc;
}

// Multiplies the selected channel counts along the address by the block size of the last
// collection, then adds the tag bytes. Ranges of 3 and 2 channels over 10-byte blocks with 40 tag
// bytes give 3 * 2 * 10 + 40 = 100.
uint32 Collection::getExportDataSize(uint64_t* out, T_FAST_ADDRESS const* address, uint32 const* endChannels,
                                     uint32 level, uint8 rangesOnAllLevels) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 tags = 0;
    uint32 rc = getExportTagSize(&tags, address, level, rangesOnAllLevels);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint32 const levels = levelsOf(address);
    // These starting values are the answer for an address with no levels left: one channel of this
    // collection's own block.
    uint64_t channels = 1;
    uint64_t block = m_data.size;
    Collection const* node = this;
    for (uint32 l = level; l < levels; ++l) {
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        if (mmsFailed(node->child(address->indexes[l], &prm, &coll)) || coll == nullptr) {
            return MMS_E_NOTFOUND;
        }
        uint32 n = 0;
        // Each level needs a valid range in the collection it leads to, so both channel arrays
        // must be present as soon as one level is walked.
        if (endChannels == nullptr || address->channels == nullptr ||
            mmsFailed(channelRange(&n, address->channels[l], endChannels[l], coll->m_channels))) {
            return MMS_E_NOTFOUND;
        }
        channels *= n;
        block = coll->m_data.size;
        node = coll;
    }
    *out = channels * block + tags;
    return MMS_OK;
}

// Goes down one address level per call and repeats itself for each selected channel, until the
// last level hands over to exportDataLocal. pos is the channel block of this collection and
// tagBase the place of its tag in the tag area. The result combines success flags from below,
// which decide the clearing done on the way back.
uint32 Collection::exportData(ExportContext& out, T_FAST_ADDRESS const* address, uint32 const* endChannels,
                              uint32 level, T_NODE_POSITION const& pos, uint32 tagBase) const {
    uint32 const levels = levelsOf(address);
    if (level >= levels || address->indexes == nullptr || address->channels == nullptr || endChannels == nullptr) {
        return MMS_E_NOTFOUND;
    }
    Parameter* prm = nullptr;
    Collection* coll = nullptr;
    if (mmsFailed(child(address->indexes[level], &prm, &coll))) {
        return MMS_E_MISSING;
    }
    if (coll == nullptr) {
        return MMS_E_NOTFOUND;
    }
    uint32 const start = address->channels[level];
    // A child's tag offset is relative to its parent's tag, so the absolute place is built up by
    // adding one offset per level.
    uint32 const childTagBase = tagBase + coll->m_tag.offset;
    if (level + 1 == levels) {
        return coll->exportDataLocal(out, start, endChannels[level], pos, childTagBase);
    }
    uint32 count = 0;
    uint32 rc = channelRange(&count, start, endChannels[level], coll->m_channels);
    if (mmsFailed(rc)) {
        return rc;
    }
    // With ranges on all levels a "COL" tag of this level goes ahead of the tags below.
    uint32 const ownTag = out.tagBytes;
    uint64_t const dataBefore = out.dataBytes;
    if (out.rangesOnAllLevels != 0) {
        if (uint64_t(out.tagBytes) + kCollectionTagSize > out.tagCapacity) {
            return MMS_E_BADARG;
        }
        out.tagBytes += kCollectionTagSize;
    }
    uint32 total = MMS_OK;
    uint32 tagsBelow = 0;
    uint32 const tagStart = out.tagBytes;
    for (uint32 c = 0; c < count; ++c) {
        // Rewinding makes each channel start its tags at the same place, so the tag area grows by
        // one channel's tags however large the range is.
        out.tagBytes = tagStart;
        T_NODE_POSITION const inner = coll->channelPosition(pos, start + c);
        rc = coll->exportData(out, address, endChannels, level + 1, inner, childTagBase);
        if (mmsFailed(rc)) {
            return rc;
        }
        // Every channel writes the same tags over the first's; only the data is appended.
        tagsBelow = out.tagBytes - tagStart;
        // The lower level has cleared its own dirty flags by now, so this collection's mark for
        // the channel is cleared after them, on the way up.
        if ((rc & MMS_S_CHANGED) != 0 && out.clearDirty != 0) {
            rc |= coll->clearOwn(out.dirtyMemory, inner.dirty);
        }
        // The searcher flag of a channel stands for import flags further down. It is dropped only
        // if getChildImportFlag finds none left, because this export may have covered just some of
        // the children.
        if ((rc & MMS_S_CLAMPED) != 0 && out.searcherFlags != nullptr &&
            !coll->getChildImportFlag(out.searcherFlags, out.importFlags, inner.import)) {
            (void)CommonFunction::dirtyFlagController(out.searcherFlags, inner.import, false);
        }
        total |= rc;
    }
    if (out.rangesOnAllLevels != 0) {
        // The channel size in the tag is the data of one channel of this level, inner ranges
        // included: 60 bytes written for 3 channels give 20.
        uint64_t const written = out.dataBytes - dataBefore;
        rc = CollectionTagInfo::appendCollectionTag(out.tagsOut + ownTag, coll->m_name, 0, tagsBelow, 0,
                                                    uint32(written / count), count);
        if (mmsFailed(rc)) {
            return rc;
        }
    }
    return total;
}

// Writes the target's tags once and its selected channels as one run of data, then treats the
// flags channel by channel. The counters in out are advanced as it goes, so the next call appends
// its data behind this one.
uint32 Collection::exportDataLocal(ExportContext& out, uint32 start, uint32 end, T_NODE_POSITION const& parent,
                                   uint32 tagBase) const {
    uint32 count = 0;
    uint32 rc = channelRange(&count, start, end, m_channels);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint64_t const bytes = uint64_t(count) * m_data.size;
    // Both capacities are checked before the first write, so a range that does not fit leaves the
    // output and its counters as they were on entry.
    if (uint64_t(out.tagBytes) + m_tag.size > out.tagCapacity || out.dataBytes + bytes > out.dataCapacity) {
        return MMS_E_BADARG;
    }
    if (out.tagArea == nullptr || out.dataMemory == nullptr || out.tagsOut == nullptr || out.dataOut == nullptr) {
        return MMS_E_MISSING;
    }
    // The selected count is passed instead of m_channels, since the blob holds just that range.
    rc = CollectionTagInfo::getCollectionTags(out.tagsOut + out.tagBytes, out.tagArea, tagBase, count);
    if (mmsFailed(rc)) {
        return rc;
    }
    out.tagBytes += m_tag.size;
    // One copy is enough because the selected channels lie next to each other, m_data.size bytes
    // apart.
    T_NODE_POSITION const first = channelPosition(parent, start);
    if (bytes != 0) {
        std::memcpy(out.dataOut + out.dataBytes, out.dataMemory + first.data, size_t(bytes));
    }
    out.dataBytes += bytes;
    uint32 result = MMS_OK;
    for (uint32 c = 0; c < count; ++c) {
        T_NODE_POSITION const at = channelPosition(parent, start + c);
        // MMS_S_CHANGED is reported whenever flags are cleared, even if none was set. It is what
        // makes exportData clear the marks of the collections above.
        if (out.clearDirty != 0 && out.dirtyMemory != nullptr) {
            (void)CommonFunction::dirtyFlagRengeController(out.dirtyMemory, at.dirty, m_dirty.size, false);
            result |= MMS_S_CHANGED;
        }
        if (out.clearImport != 0) {
            // The import flags have to be read before the clearing below, or MMS_S_CLAMPED would
            // never be reported and the searcher flags above would stay set.
            if (anySet(out.importFlags, at.import, m_import.size)) {
                result |= MMS_S_CLAMPED;
            }
            if (out.importFlags != nullptr) {
                (void)CommonFunction::dirtyFlagRengeController(out.importFlags, at.import, m_import.size, false);
            }
            if (out.searcherFlags != nullptr) {
                (void)CommonFunction::dirtyFlagRengeController(out.searcherFlags, at.import, m_import.size, false);
            }
        }
        // One factor per channel goes out in channel order. A missing source gives 0, and channels
        // beyond factorCapacity are left out without an error.
        if (out.factorsOut != nullptr && out.factorCount < out.factorCapacity) {
            out.factorsOut[out.factorCount++] = out.factors == nullptr ? 0 : out.factors[at.dirty];
        }
    }
    return result;
}

// ---- import -----------------------------------------------------------------------------------

bool Collection::isSameCollectionTag(uint8 const* tag, uint32 size, uint8 const* tagArea, uint32 tagBase) const {
    // The size test stands ahead of the reads of the tag, and the test against m_tag.size ahead of
    // the comparison that needs that many bytes.
    if (tag == nullptr || tagArea == nullptr || size < kCollectionTagSize || colTagSize(tag) != kCollectionTagSize ||
        colSubtreeSize(tag) != m_tag.size || size < m_tag.size) {
        return false;
    }
    // The collection's own first tag is left out of the comparison. A blob with the same content
    // but another name or channel count still matches, so callers must limit the channel count
    // themselves.
    return std::memcmp(tag + kCollectionTagSize, tagArea + tagBase + kCollectionTagSize,
                       m_tag.size - kCollectionTagSize) == 0;
}

uint32 Collection::importData(bool sameStructure, T_FAST_ADDRESS const* address, uint32 level, uint8 const* tags,
                              uint32 tagSize, uint8 const* data, uint64_t dataSize, ImportContext const& in,
                              T_NODE_POSITION const& pos, uint32 tagBase) const {
    // Length, then the "COL" mark, then the extent: each test makes the next one's reads valid.
    // From here on the subtree described by the top tag lies within tagSize.
    if (tags == nullptr || tagSize < kCollectionTagSize || std::memcmp(tags, "COL", 3) != 0 ||
        colSubtreeSize(tags) > tagSize) {
        return MMS_E_BADARG;
    }
    uint32 const levels = levelsOf(address);
    Collection const* target = this;
    uint32 startChannel = 0;
    uint32 localCount = 1;
    T_NODE_POSITION parent = pos;
    // Entry i + 1 belongs to the collection reached by the i-th step and to its addressed channel;
    // entry 0 is this collection at pos.
    uint32 targetTagBase = tagBase;
    // The path's collections and channel blocks, for the marks on the way back.
    Collection const* path[kMaxAddressLevels + 1] = {this};
    T_NODE_POSITION blocks[kMaxAddressLevels + 1] = {pos};
    // This has to come before the loop, which writes one entry of the two fixed arrays per level.
    if (levels > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    for (uint32 l = level; l < levels; ++l) {
        Parameter* prm = nullptr;
        Collection* coll = nullptr;
        if (mmsFailed(target->child(address->indexes[l], &prm, &coll)) || coll == nullptr) {
            return MMS_E_NOTFOUND;
        }
        // An address without channels means channel 0 on each level.
        uint32 const channel = address->channels == nullptr ? 0 : address->channels[l];
        if (channel >= coll->m_channels) {
            return MMS_E_BADARG;
        }
        targetTagBase += coll->m_tag.offset;
        // parent stays one step behind the target, since the positions of the target's channels
        // are computed from the block that encloses it.
        parent = blocks[l - level];
        target = coll;
        startChannel = channel;
        localCount = coll->m_channels;
        path[l - level + 1] = coll;
        blocks[l - level + 1] = coll->channelPosition(parent, channel);
    }
    uint32 const steps = levels > level ? levels - level : 0;
    T_NODE_POSITION const targetBlock = blocks[steps];
    // A true answer from the checker, given the stored and the incoming factor, ends the import
    // with MMS_OK before any data or mark is touched.
    if (in.checker != nullptr) {
        uint8 const stored = in.factors == nullptr ? 0 : in.factors[targetBlock.dirty];
        if (in.checker->check(stored, in.factor, targetBlock.dirty)) {
            return MMS_OK;
        }
    }
    uint32 channels = 0;
    uint32 rc = MMS_OK;
    if (steps == 0) {
        // The top collection: one channel, its block at pos.
        T_NODE_POSITION const zero = ownParent(pos);
        if (sameStructure && isSameCollectionTag(tags, tagSize, in.tagArea, tagBase)) {
            rc = importCollectionData(data, dataSize, mmsLoad32(tags + kColChannelSize, false), 0, 1, in, zero,
                                      tagBase);
            channels = 1;
        } else {
            rc = importUnmatchedTags(&channels, tags, tagSize, data, dataSize, 0, 1, in, zero, tagBase, 0);
        }
    } else {
        // Blob channels are laid over the local ones from startChannel on, so only the rest of the
        // collection is open. A blob of 5 channels put at channel 1 of 4 imports 3.
        rc = target->importUnmatchedTags(&channels, tags, tagSize, data, dataSize, startChannel,
                                         localCount - startChannel, in, parent, targetTagBase, 0);
    }
    // Without a change there is nothing to mark, so flags and factors keep their state.
    if (mmsFailed(rc) || (rc & MMS_S_CHANGED) == 0) {
        return rc;
    }
    T_NODE_POSITION const& targetParent = steps == 0 ? pos : parent;
    // Each channel reached gets its import flag and the new factor. The enclosing collections
    // follow in the next loop.
    for (uint32 c = 0; c < channels; ++c) {
        T_NODE_POSITION const at = steps == 0 ? targetBlock : target->channelPosition(targetParent, startChannel + c);
        if (in.dirtyHolder != nullptr) {
            (void)in.dirtyHolder->setImportFlag(at.import);
        }
        if (in.factors != nullptr) {
            in.factors[at.dirty] = in.factor;
        }
    }
    // Runs from the innermost enclosing block out to this collection. With two steps it visits
    // blocks[1] and then blocks[0]; blocks[2] is the target, which was marked above. The searcher
    // flags set here lead a later search down to the import flags.
    for (uint32 s = steps; s-- > 0;) {
        path[s]->markOwn(in.dirtyHolder, in.factors, in.factor, blocks[s].dirty);
        if (in.dirtyHolder != nullptr) {
            (void)in.dirtyHolder->setImportSearcher(blocks[s].import);
        }
    }
    return rc;
}

// Imports one blob collection into this one even if their structures differ. A matching tag
// subtree takes the direct way through importCollectionData; otherwise each channel goes to
// importChildNodes, which pairs the members and calls back here for child collections. channels
// returns how many were worked through.
uint32 Collection::importUnmatchedTags(uint32* channels, uint8 const* tag, uint32 tagSize, uint8 const* data,
                                       uint64_t dataSize, uint32 startChannel, uint32 localCount,
                                       ImportContext const& in, T_NODE_POSITION const& parent, uint32 tagBase,
                                       uint32 depth) const {
    *channels = 0;
    // The nesting comes from the blob, so depth puts a limit on the recursion.
    if (depth > kMaxBlobDepth || tagSize < kCollectionTagSize || colSubtreeSize(tag) > tagSize) {
        return MMS_E_BADARG;
    }
    uint32 const blobChannels = mmsLoad32(tag + kColChannels, false);
    uint32 const blobBlock = mmsLoad32(tag + kColChannelSize, false);
    // Surplus channels on either side are left alone: blob channels without a local partner are
    // ignored, and local ones without a blob partner keep their values.
    uint32 const n = std::min(localCount, blobChannels);
    if (blobBlock == 0 || n == 0) {
        return MMS_OK;
    }
    if (isSameCollectionTag(tag, tagSize, in.tagArea, tagBase)) {
        uint32 const rc = importCollectionData(data, dataSize, blobBlock, startChannel, n, in, parent, tagBase);
        if (!mmsFailed(rc)) {
            *channels = n;
        }
        return rc;
    }
    uint32 total = MMS_OK;
    for (uint32 c = 0; c < n; ++c) {
        uint64_t const offset = uint64_t(blobBlock) * c;
        // Data that ends early cuts the import at the last complete block. With 100-byte blocks
        // and 250 bytes, channels 0 and 1 are imported and *channels is 2.
        if (offset + blobBlock > dataSize) {
            break;
        }
        T_NODE_POSITION const at = channelPosition(parent, startChannel + c);
        uint32 const rc = importChildNodes(tag, data + offset, blobBlock, in, at, tagBase, depth);
        // A channel that fails adds no flags to the result and does not stop the ones after it.
        if (!mmsFailed(rc)) {
            total |= rc;
        }
        ++*channels;
    }
    return total;
}

// Works on a single channel block: parameters first, then the child collections in the order of
// their blob tags. Errors of single members are dropped, so the rest of the block is still
// imported.
uint32 Collection::importChildNodes(uint8 const* tag, uint8 const* block, uint64_t blockSize, ImportContext const& in,
                                    T_NODE_POSITION const& pos, uint32 tagBase, uint32 depth) const {
    uint32 total = MMS_OK;
    uint32 rc = importChildPrms(tag, block, blockSize, in, pos, tagBase);
    if (!mmsFailed(rc)) {
        total |= rc;
    }
    uint32 const prmTags = mmsLoad32(tag + kColPrmTags, false);
    uint32 const childTags = mmsLoad32(tag + kColChildTags, false);
    // In both the blob and the local tag area, a collection's own tag is followed by its parameter
    // tags and then by the subtrees of its children.
    uint8 const* blobChildren = tag + colTagSize(tag) + prmTags;
    uint32 const localPrmTags = kParameterTagSize * m_prms.getNum();
    uint32 const localChildBase = tagBase + kCollectionTagSize + localPrmTags;
    uint32 const localChildTags = m_tag.size - kCollectionTagSize - localPrmTags;
    // One comparison over the shorter of the two tag runs lets children be paired by position. A
    // child lying wholly inside the equal part needs no search by name.
    uint32 const common = std::min(childTags, localChildTags);
    bool const agree = in.tagArea != nullptr &&
                       std::memcmp(blobChildren, in.tagArea + localChildBase, common) == 0;
    uint32 offset = 0;
    uint32 k = 0;
    while (uint64_t(offset) + kCollectionTagSize <= childTags) {
        uint8 const* childTag = blobChildren + offset;
        uint64_t const extent = colSubtreeSize(childTag);
        if (extent > childTags - offset || std::memcmp(childTag, "COL", 3) != 0) {
            break;
        }
        Collection const* local = nullptr;
        if (agree && offset + extent <= common && k < m_colls.getNum()) {
            local = m_colls.at<Collection>(k);
        } else {
            bool isCollection = false;
            uint32 index = 0;
            char const* name = reinterpret_cast<char const*>(childTag + 4);
            uint32 const length = tagNameLength(name);
            if (length != 0 && !mmsFailed(searchedChildNode(&isCollection, &index, name, length)) && isCollection) {
                // Child indexes count the parameters first, so with 5 parameters index 7 is
                // collection 2.
                local = m_colls.at<Collection>(index - m_prms.getNum());
            }
        }
        if (local != nullptr) {
            uint32 const dataOffset = mmsLoad32(childTag + kColDataOffset, false);
            uint64_t const bytes = uint64_t(mmsLoad32(childTag + kColChannels, false)) *
                                   mmsLoad32(childTag + kColChannelSize, false);
            // Written as a subtraction after the first test, so a large size from the blob cannot
            // wrap around the limit.
            if (dataOffset <= blockSize && bytes <= blockSize - dataOffset) {
                // Tag offsets of a local child are relative to this collection's tag.
                uint32 const localBase = tagBase + local->m_tag.offset;
                uint32 imported = 0;
                rc = local->importUnmatchedTags(&imported, childTag, uint32(extent), block + dataOffset, bytes, 0,
                                                local->m_channels, in, pos, localBase, depth + 1);
                if (!mmsFailed(rc)) {
                    total |= rc;
                }
            }
        }
        offset += uint32(extent);
        ++k;
    }
    // The mark is set once per block after all children are done, whether a parameter or a child
    // brought the change.
    if ((total & MMS_S_CHANGED) != 0) {
        markOwn(in.dirtyHolder, in.factors, in.factor, pos.dirty);
    }
    return total;
}

// If the parameter tags equal the local ones, the whole block goes to importParameterData.
// Otherwise each blob tag is paired by name, or by position if it has none, and its place in the
// block is worked out from the tags before it.
uint32 Collection::importChildPrms(uint8 const* tag, uint8 const* block, uint64_t blockSize, ImportContext const& in,
                                   T_NODE_POSITION const& pos, uint32 tagBase) const {
    uint32 const prmTags = mmsLoad32(tag + kColPrmTags, false);
    uint8 const* prmTag = tag + colTagSize(tag);
    uint32 const localPrmTags = kParameterTagSize * m_prms.getNum();
    if (in.tagArea != nullptr && prmTags == localPrmTags &&
        std::memcmp(prmTag, in.tagArea + tagBase + kCollectionTagSize, prmTags) == 0) {
        return importParameterData(block, blockSize, in, pos, tagBase);
    }
    uint32 total = MMS_OK;
    uint64_t bit = 0;  // the blob position under the layout rule
    uint32 k = 0;
    for (uint32 offset = 0; uint64_t(offset) + 3 <= prmTags; ++k) {
        uint8 const* one = prmTag + offset;
        uint32 const size = one[2];
        // The lower bound keeps the count field inside the tag, the upper one keeps the tag inside
        // the parameter tags.
        if (size < kPrCount + 2 || size > prmTags - offset) {
            break;
        }
        // Starting from zeros, a shorter tag leaves the fields it lacks at zero, and the limit on
        // the copy keeps a longer one from overrunning info.
        T_PARAMETER_TAG info{};
        std::memcpy(&info, one, std::min<uint32>(size, sizeof info));
        offset += size;
        uint64_t const elements = info.count;
        bool const isBit = info.elementSize == 0;
        // Bit parameters pack without gaps, others start on the next whole byte. After 3 bit
        // elements, two 2-byte elements start at bit 8 and leave the position at 40. It advances
        // before any skip below, so an unknown parameter still takes up its space.
        uint64_t start = bit;
        if (!isBit) {
            start = (bit + 7) / 8 * 8;
            bit = start + elements * info.elementSize * 8;
        } else {
            bit += elements;
        }
        Parameter const* prm = nullptr;
        char const* name = size >= kParameterTagSize ? info.name : "";
        uint32 const length = tagNameLength(name);
        if (length != 0) {
            bool isCollection = false;
            uint32 index = 0;
            if (mmsFailed(searchedChildNode(&isCollection, &index, name, length))) {
                continue;
            }
            if (isCollection) {
                return MMS_E_BADARG;
            }
            prm = m_prms.at<Parameter>(index);
        } else if (k < m_prms.getNum()) {
            prm = m_prms.at<Parameter>(k);
        }
        // The byte position must lie within the block before the remaining length is computed, as
        // that subtraction would wrap.
        if (prm == nullptr || start / 8 > blockSize) {
            continue;
        }
        uint8 const* filter = nullptr;
        E_FILTER_STRUCTURE layout = FILTER_STRUCTURE_LOCAL;
        // A local filter is laid out like the local data and is indexed by pos.data. A source
        // filter follows the blob, so it needs the distance from the blob's start.
        if (in.filter != nullptr && in.filterKind == FILTER_STRUCTURE_LOCAL) {
            filter = in.filter + pos.data;
        } else if (in.filter != nullptr && in.filterKind == FILTER_STRUCTURE_SOURCE && in.blobData != nullptr) {
            // Placed at this parameter's bytes in the blob's layout.
            filter = in.filter + (block - in.blobData) + start / 8;
            layout = E_FILTER_STRUCTURE(2);
        }
        uint8 const* source = block + start / 8;
        uint64_t const available = blockSize - start / 8;
        uint32 const rc =
            prm->importDataEx(in.factor, one, size, source, uint32(std::min<uint64_t>(available, 0xFFFFFFFFu)),
                              in.dataMemory + pos.data, filter, layout, in.dirtyHolder, pos.dirty, in.factors,
                              uint32(start % 8));
        if (!mmsFailed(rc)) {
            total |= rc;
        }
    }
    return total;
}

// Imports the parameters of a block laid out like this collection's own. With a filter it goes
// through them one by one; without one it looks for differing bytes and imports just the
// parameters that own them, which keeps large, mostly equal blocks cheap.
uint32 Collection::importParameterData(uint8 const* block, uint64_t blockSize, ImportContext const& in,
                                       T_NODE_POSITION const& pos, uint32 tagBase) const {
    uint32 total = MMS_OK;
    if (in.tagArea == nullptr || uint64_t(tagBase) + m_tag.size > in.tagAreaSize) {
        return MMS_E_MISSING;
    }
    uint8 const* tags = in.tagArea + tagBase + kCollectionTagSize;
    uint8 const* filter = nullptr;
    if (in.filter != nullptr && in.filterKind == FILTER_STRUCTURE_LOCAL) {
        filter = in.filter + pos.data;
    } else if (in.filter != nullptr && in.filterKind == FILTER_STRUCTURE_SOURCE && in.blobData != nullptr) {
        filter = in.filter + (block - in.blobData);
    }
    uint8 const* const local = in.dataMemory + pos.data;
    uint32 const count = m_prms.getNum();
    auto importOne = [&](uint32 i) {
        Parameter const* prm = m_prms.at<Parameter>(i);
        uint32 const offset = prm->dataInfo().offset;
        // A block may be shorter than the layout expects. Parameters starting past its end are
        // skipped, the others are told how many bytes remain.
        if (offset > blockSize) {
            return;
        }
        uint32 const available = uint32(std::min<uint64_t>(blockSize - offset, 0xFFFFFFFFu));
        // The tags are this collection's own: without a filter nothing needs reading from them.
        uint32 const rc =
            filter == nullptr
                ? prm->importSameLayout(in.factor, block + offset, available, in.dataMemory + pos.data,
                                        in.dirtyHolder, pos.dirty, in.factors)
                : prm->importDataEx(in.factor, tags + kParameterTagSize * i, kParameterTagSize, block + offset,
                                    available, in.dataMemory + pos.data, filter, FILTER_STRUCTURE_LOCAL,
                                    in.dirtyHolder, pos.dirty, in.factors, prm->startBit());
        if (!mmsFailed(rc)) {
            total |= rc;
        }
    };
    // The bytes a parameter's elements occupy (bit parameters share their first and last bytes).
    auto span = [&](uint32 i, uint64_t* from, uint64_t* to) {
        // The end is exclusive. A bit parameter at offset 10 with start bit 6 and 4 elements ends
        // at 10 + (6 + 4 + 7) / 8 = 12, so it occupies bytes 10 and 11.
        Parameter const* prm = m_prms.at<Parameter>(i);
        uint32 const elements = prm->elementCount();
        *from = prm->dataInfo().offset;
        *to = prm->dataInfo().size != 0 ? *from + uint64_t(prm->dataInfo().size) * elements
                                        : *from + (uint64_t(prm->startBit()) + elements + 7) / 8;
    };
    if (filter != nullptr) {
        for (uint32 i = 0; i < count; ++i) {
            importOne(i);
        }
        return total;
    }
    // Equal bytes import nothing: only the parameters under a differing byte are imported, found
    // from the differences in layout order.
    uint64_t const end =
        std::min<uint64_t>(blockSize, m_colls.getNum() != 0 ? m_colls.at<Collection>(0)->m_data.offset : m_data.size);
    // The search stops at end, where the first child collection's data begins, because children
    // are imported separately. Bytes before at need no more work, and parameters before next are
    // finished.
    uint64_t at = 0;
    uint32 next = 0;
    while (next < count) {
        at = CommonFunction::firstDifference(block, local, at, end);
        if (at >= end) {
            break;
        }
        // The first parameter from next on whose bytes end past the difference: most often next
        // itself when changes are dense, else a binary search.
        uint32 lo = next, hi = count;
        // Galloping from next brackets it in a few steps when changes lie close together.
        for (uint32 step = 1;; step *= 2) {
            // The probes move out from next in doubling steps: from 0 they hit 0, 2, 6 and 14. A
            // probe that ends past the difference becomes the upper bound; one that does not moves
            // lo behind it.
            uint32 const probe = lo + step - 1;
            if (probe >= count) {
                break;
            }
            uint64_t probeFrom = 0, probeTo = 0;
            span(probe, &probeFrom, &probeTo);
            if (probeTo > at) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
        // Parameters below lo end at or before the difference, and hi is either count or one that
        // ends past it. This holds only while the parameters are sorted by their place in the
        // layout.
        while (lo < hi) {
            uint32 const mid = lo + (hi - lo) / 2;
            uint64_t from = 0, to = 0;
            span(mid, &from, &to);
            if (to <= at) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        // No remaining parameter reaches as far as the difference, so none is left to import.
        if (lo == count) {
            break;
        }
        uint64_t from = 0, to = 0;
        span(lo, &from, &to);
        if (from > at) {
            at = from;  // a byte no parameter owns
            next = lo;
            continue;
        }
        importOne(lo);
        next = lo + 1;
        // A following bit parameter may begin in the last byte of this one. If this one ends at 12
        // and the next begins at 11, the search resumes at 11; going on from 12 would miss a
        // change in the next one's bits.
        if (next < count) {
            uint64_t nextFrom = 0, nextTo = 0;
            span(next, &nextFrom, &nextTo);
            to = std::min(to, nextFrom);
        }
        // The next parameter may begin before the difference just handled, and the maximum keeps
        // the search from going back over bytes already compared.
        at = std::max(at, to);
    }
    return total;
}

// The direct way for blocks with exactly the local layout: blob offsets equal local offsets, so
// children are reached through their own data offsets without reading blob tags.
uint32 Collection::importCollectionData(uint8 const* data, uint64_t dataSize, uint32 blockSize, uint32 startChannel,
                                        uint32 count, ImportContext const& in, T_NODE_POSITION const& parent,
                                        uint32 tagBase) const {
    if (blockSize != m_data.size || uint64_t(blockSize) * count > dataSize) {
        return MMS_E_BADARG;
    }
    uint32 total = MMS_OK;
    for (uint32 c = 0; c < count; ++c) {
        T_NODE_POSITION const at = channelPosition(parent, startChannel + c);
        uint8 const* block = data + uint64_t(blockSize) * c;
        // An equal block imports nothing, channel 0 included.
        if (std::memcmp(block, in.dataMemory + at.data, blockSize) == 0) {
            continue;
        }
        // Parameters go first, then each child with all its channels. The child's data and tag
        // offsets are relative to this block and this tag, so both are added on the way down.
        uint32 rc = importParameterData(block, blockSize, in, at, tagBase);
        for (uint32 k = 0; k < m_colls.getNum(); ++k) {
            Collection const* coll = m_colls.at<Collection>(k);
            uint32 const r = coll->importCollectionData(block + coll->m_data.offset, blockSize - coll->m_data.offset,
                                                        coll->m_data.size, 0, coll->m_channels, in, at,
                                                        tagBase + coll->m_tag.offset);
            if (!mmsFailed(r)) {
                rc |= r;
            }
        }
        // A change in a parameter or deeper down marks this channel, so the marks are set from the
        // inside outward as the recursion returns.
        if ((rc & MMS_S_CHANGED) != 0) {
            markOwn(in.dirtyHolder, in.factors, in.factor, at.dirty);
        }
        // MMS_S_DIRTY_BELOW is kept out of the result, while the other flags are passed up to the
        // caller.
        total |= rc & ~MMS_S_DIRTY_BELOW;
    }
    return total;
}

} // namespace MMS
