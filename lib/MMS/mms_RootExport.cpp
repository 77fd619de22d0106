// The root's import of export blobs (with filters, plug-in runs and linked addresses) and its
// exports of the whole tree, one collection or channel ranges.
#include "mms_DirtyFlagHolder.h"
#include "mms_ExportBlobChecker.h"
#include "mms_ExportFormat.h"
#include "mms_Parameter.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_StringConverter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace MMS {

namespace {

// Position of the root itself. The walks started from m_top for import and for both export
// branches begin with it.
constexpr T_NODE_POSITION kTop{0, 0, 0, 0};

// Lets the caller's external object replace the transition factor. Without an ExternalSetArg, or
// with one that holds no object, the factor comes back unchanged. importDataFast passes the
// original factor in each time, so mappings for several links do not stack on each other.
uint8 mapFactor(ExternalSetArg const* external, uint8 factor, uint32 notifyMode) {
    return external != nullptr && external->object != nullptr ? external->object->getFactor(factor, notifyMode)
                                                              : factor;
}

} // namespace

// Imports a blob at the address given by indexes and channels, then repeats the same import at
// each address linked to it. Checking, byte swapping and filter matching happen once, before the
// loop; the loop only changes the address, the factor and the notify mode. The blob must be
// writable, because a foreign byte order is converted in place. On success the result is the OR of
// the flags of all passes.
uint32 Root::importDataFast(void* blob, uint32 blobSize, void const* filter, uint32 filterSize,
                            uint32 const* indexes, uint32 const* channels, uint32 depth, uint8 factor,
                            uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                            uint32 notifyMode, ExternalSetArg const* external) {
    // Arguments.
    if ((depth > 0 && (indexes == nullptr || channels == nullptr)) || blob == nullptr || blobSize == 0) {
        return MMS_E_BADARG;
    }
    // Must come before the std::copy calls below, which copy depth entries into arrays of
    // kMaxAddressLevels.
    if (depth > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    uint8* const bytes = static_cast<uint8*>(blob);
    // The header is read without writing anything.
    T_EXPORT_TAG header{};
    uint8 order = MMS_ORDER_HOST;
    // The result is kept, not returned yet, so that the checker is asked first. A blob with a bad
    // header but a readable "COL" tag that the checker vetoes therefore ends in MMS_OK, not in the
    // header's error.
    uint32 const headerRc = CollectionTagInfo::readExportTagHeader(&header, &order, blob, blobSize);
    // The veto is asked before a header failure is told, and only about a whole "COL" tag.
    if (checker != nullptr && blobSize >= 4) {
        // Byte 3 of the blob is the offset of the first collection tag. With an offset of 32, the
        // tag must fit in the blob from byte 32 on, and the name compared below is taken from byte
        // 36. A tag that is cut off or not "COL" skips the veto, and the checks further down
        // decide.
        uint32 const at = bytes[3];
        if (uint64_t(at) + kCollectionTagSize <= blobSize && std::memcmp(bytes + at, "COL", 3) == 0) {
            // One byte longer than the name field and zero filled, so a name that uses the full
            // field is still terminated.
            char blobTop[kNodeNameSize + 1] = {};
            std::memcpy(blobTop, bytes + at + 4, kNodeNameSize);
            // A veto counts as success: nothing is imported and the caller gets a plain MMS_OK
            // without MMS_S_CHANGED.
            if (checker->importVeto(blobTop, m_top->name())) {
                return MMS_OK;
            }
        }
    }
    if (mmsFailed(headerRc)) {
        return headerRc;
    }
    // The whole blob is checked before any byte of it changes.
    bool same = false;
    uint8* tags = nullptr;
    uint8* data = nullptr;
    uint32 tagSize = 0, dataSize = 0;
    // Finds the tag and data sections that the rest of the method works on, and reports in same
    // whether the blob claims this root's id. The claim alone is not trusted; it is confirmed
    // further down.
    uint32 rc = m_tags.readImportData(&same, &tags, &tagSize, &data, &dataSize, &order, blob, blobSize);
    if (mmsFailed(rc)) {
        return MMS_E_BADARG;
    }
    // Swapping has to come before the tags are compared with this root's own and with the
    // filter's, since those comparisons are plain memcmp calls. A failure here can leave the
    // caller's blob partly converted, but no parameter has been touched yet.
    if (order != MMS_ORDER_HOST) {
        rc = CollectionTagInfo::endianCnvOfImportData(tags, tagSize, data, dataSize, order);
        if (mmsFailed(rc)) {
            return MMS_E_BADARG;
        }
    }
    // A claimed id counts only with this root's very tags.
    same = same && tagSize == m_tags.getTagInfoSize() && m_tags.getTagInfoPointer() != nullptr &&
           std::memcmp(tags, m_tags.getTagInfoPointer(), tagSize) == 0;
    // The filter: shaped like the data pool, or an export blob shaped like the imported one.
    uint8 const* mask = nullptr;
    // Tells the import how to index the mask: LOCAL means by this root's data pool, SOURCE means
    // by the data section of the imported blob. It changes only together with a mask taken from a
    // blob-shaped filter.
    E_FILTER_STRUCTURE layout = FILTER_STRUCTURE_LOCAL;
    // A null or empty filter is not an error; mask then stays null.
    if (filter != nullptr && filterSize != 0) {
        uint8 const* plainData = nullptr;
        uint32 plainSize = 0;
        // The first attempt asks only for plain data, passing null for the tag and byte order
        // outputs. If the filter is not readable that way, the blob-shaped form is tried, and only
        // when its size equals blobSize.
        if (!mmsFailed(m_tags.readImportFilterData(nullptr, nullptr, &plainData, &plainSize, nullptr, filter,
                                                   filterSize))) {
            // A plain mask runs parallel to the data pool, so its size must be exactly m_dataSize.
            // A size of zero is accepted and means no mask.
            if (plainSize != 0 && plainSize != m_dataSize) {
                return MMS_E_BADARG;
            }
            mask = plainSize != 0 ? plainData : nullptr;
        } else if (filterSize == blobSize) {
            uint8 const* filterTags = nullptr;
            uint8 const* filterData = nullptr;
            uint32 filterTagSize = 0, filterDataSize = 0;
            uint8 filterOrder = MMS_ORDER_HOST;
            if (mmsFailed(m_tags.readImportFilterData(&filterTags, &filterTagSize, &filterData, &filterDataSize,
                                                      &filterOrder, filter, filterSize))) {
                return MMS_E_BADARG;
            }
            if (filterOrder == MMS_ORDER_HOST) {
                // Identical tags mean identical offsets, so one offset is good for both data and
                // mask. The filter's data may be longer than the blob's but not shorter, or an
                // offset valid in the blob could lie past the end of the mask.
                if (filterTagSize != tagSize || std::memcmp(filterTags, tags, tagSize) != 0 ||
                    filterDataSize < dataSize) {
                    return MMS_E_BADARG;
                }
                mask = filterData;
                layout = FILTER_STRUCTURE_SOURCE;
            }
        } else {
            return MMS_E_BADARG;
        }
    }
    // One holder serves all passes, so the notifications of the requested address and of its links
    // go through the same object. Its subscribe mode is raised in the loop as mode changes.
    DirtyFlagHolder holder(&m_tasks, notifyMode, notifySetter, setterId);
    holder.changeLocalFlagMode(true);
    // Working memory owned by m_tasks, handed to pluginDriver after a changing pass. It is zeroed
    // once here and not between passes. If there is none, the import still runs but the plug-in
    // step is skipped.
    uint8* const scan = m_tasks.getDummyMemory();
    if (scan != nullptr) {
        std::memset(scan, 0, m_tasks.getDirtyMemSize());
    }
    // Zero filled, so levels beyond depth read as 0. With depth 0 the caller's pointers may be
    // null, and the copies below then have nothing to do.
    uint32 passIndexes[kMaxAddressLevels] = {};
    uint32 passChannels[kMaxAddressLevels] = {};
    std::copy(indexes, indexes + depth, passIndexes);
    std::copy(channels, channels + depth, passChannels);
    // A second copy of the address. The pass arrays are overwritten with each link, while the
    // linker has to be asked about the address originally requested.
    uint32 requestIndexes[kMaxAddressLevels] = {};
    uint32 requestChannels[kMaxAddressLevels] = {};
    std::copy(passIndexes, passIndexes + kMaxAddressLevels, requestIndexes);
    std::copy(passChannels, passChannels + kMaxAddressLevels, requestChannels);
    T_FAST_ADDRESS const request{requestIndexes, requestChannels, depth};
    // Starts as the caller's mode. Bit 0 is added at the first plug-in run or the first link and
    // is not removed again: a notifyMode of 2 becomes 3 and stays 3 for the remaining passes.
    uint32 mode = notifyMode;
    uint8 passFactor = factor;
    IChannelLinkItem const* link = nullptr;
    uint32 total = MMS_OK;
    // The first pass handles the requested address, later ones the linked addresses. The loop ends
    // when there is no linker, no further link, or a failure.
    for (bool first = true;; first = false) {
        // Rebuilt for each pass because passFactor may differ from one link to the next. The other
        // entries stay the same.
        Collection::ImportContext const in{passFactor, checker, m_dataPool, mask, layout, data, &holder,
                                           m_factors, m_tags.getTagInfoPointer(), m_tags.getTagInfoSize()};
        T_FAST_ADDRESS const address{passIndexes, passChannels, depth};
        rc = m_top->importData(same, &address, 0, tags, tagSize, data, dataSize, in, kTop, 0);
        // Plug-ins run only when this pass changed something, the caller set option bit 0x10 and
        // scan memory exists.
        if (!mmsFailed(rc) && (rc & MMS_S_CHANGED) != 0 && (option & 0x10u) != 0 && scan != nullptr) {
            mode |= 1u;
            // The mapping is asked after bit 0 is set in mode, so an external object can tell a
            // plug-in run from the direct import. It starts from the caller's factor, not from
            // passFactor.
            uint8 const pluginFactor = mapFactor(external, factor, mode);
            holder.changeSubscribeMode(mode);
            holder.changeLocalFlagMode(false);
            uint32 const driven = pluginDriver(&holder, pluginFactor, scan);
            // A failing plug-in run does not fail the import, whose data is already in place. Its
            // code is dropped; only the flags of a successful run are merged into rc.
            if (!mmsFailed(driven)) {
                rc |= driven;
            }
        }
        // Stops at the first failing pass. Passes that ran before it are not undone, and their
        // flags in total are not returned.
        if (mmsFailed(rc)) {
            return rc;
        }
        // Collects flags over all passes, so MMS_S_CHANGED is returned even if only a linked
        // address changed.
        total |= rc;
        if (m_linker == nullptr) {
            break;
        }
        if (first) {
            bool end = false;
            link = m_linker->getFirstLink(&request, requestChannels, &end);
            // endLink is called here only when the linker returned no link and also set end.
            if (link == nullptr && end) {
                m_linker->endLink(&request);
            }
        } else {
            // The previous link is the cursor of the iteration, so link must keep its value until
            // this call.
            link = m_linker->getNextLink(&request, link);
        }
        // A link without indexes or channels ends the whole loop; it is not skipped in favour of
        // the next one.
        if (link == nullptr || link->getIndexes() == nullptr || link->getChannels() == nullptr) {
            break;
        }
        // Takes depth entries from the link, so a linked address must have at least as many levels
        // as the requested one. The levels beyond depth keep their zeros.
        std::copy(link->getIndexes(), link->getIndexes() + depth, passIndexes);
        std::copy(link->getChannels(), link->getChannels() + depth, passChannels);
        mode |= 1u;
        holder.changeSubscribeMode(mode);
        // Mapped again for each link from the caller's original factor, now with bit 0 set in the
        // mode.
        passFactor = mapFactor(external, factor, mode);
    }
    return total;
}

// For callers whose blob must stay unchanged. It works on a private copy, because importDataFast
// swaps byte order in place, at the price of blobSize extra bytes during the call. The address and
// the state are checked only after the copy is made.
uint32 Root::importDataUsingMuchMemoryFast(void const* blob, uint32 blobSize, void const* filter, uint32 filterSize,
                                           uint32 const* indexes, uint32 const* channels, uint32 depth, uint8 factor,
                                           uint8 notifySetter, uint8 option, uint32 setterId,
                                           ISetChecker const* checker, uint32 notifyMode,
                                           ExternalSetArg const* external) {
    if (blob == nullptr || blobSize == 0) {
        return MMS_E_BADARG;
    }
    // The nothrow form makes an allocation failure arrive as a null pointer, reported as
    // MMS_E_NOMEM, and not as an exception. The copy is freed on every way out.
    std::unique_ptr<uint8[]> copy(new (std::nothrow) uint8[blobSize]());
    if (copy == nullptr) {
        return MMS_E_NOMEM;
    }
    std::memcpy(copy.get(), blob, blobSize);
    return importDataFast(copy.get(), blobSize, filter, filterSize, indexes, channels, depth, factor, notifySetter,
                          option, setterId, checker, notifyMode, external);
}

// Computes the full blob size for the given channel ranges, header included. A null firstChannels
// means that the ranges start at 0, while lastChannels is required as soon as depth is above 0.
// *size is written only on success.
uint32 Root::getExportArraySizeFast(uint32* size, uint32 const* indexes, uint32 const* firstChannels,
                                    uint32 const* lastChannels, uint32 depth, uint8 rangesOnAllLevels) const {
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    if (size == nullptr || (depth > 0 && (indexes == nullptr || lastChannels == nullptr))) {
        return MMS_E_BADARG;
    }
    if (depth > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    uint32 idx[kMaxAddressLevels] = {}, first[kMaxAddressLevels] = {}, last[kMaxAddressLevels] = {};
    std::copy(indexes, indexes + depth, idx);
    if (firstChannels != nullptr) {
        std::copy(firstChannels, firstChannels + depth, first);
    }
    std::copy(lastChannels, lastChannels + depth, last);
    T_FAST_ADDRESS const address{idx, first, depth};
    // Summed in 64 bits so that the limit check below sees the true total. A tree size of
    // 0xFFFFFFFF plus the header is refused; in 32 bits it would wrap to a tiny number.
    uint64_t bytes = 0;
    uint32 const rc = m_top->getExportDataSize(&bytes, &address, last, 0, rangesOnAllLevels);
    if (mmsFailed(rc)) {
        return rc;
    }
    bytes += kExportHeaderSize;
    if (bytes > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    *size = uint32(bytes);
    return MMS_OK;
}

// The size for a single collection, expressed as ranges: channel 0 on the upper levels, and on the
// last level either channel 0 alone or all channels. With depth 3 and allChannels set, the ranges
// are 0..0, 0..0 and 0..0xFFFFFFFF. exportDataFast builds the same ranges, so both must change
// together.
uint32 Root::getExportDataSizeFast(uint32* size, uint32 const* indexes, uint32 depth, uint8 allChannels) const {
    // Checked here as well as in the callee, because last[depth - 1] is written before the callee
    // is reached.
    if (depth > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    uint32 first[kMaxAddressLevels] = {}, last[kMaxAddressLevels] = {};
    if (depth > 0 && allChannels != 0) {
        last[depth - 1] = 0xFFFFFFFFu;
    }
    return getExportArraySizeFast(size, indexes, first, last, depth, 0);
}

// Writes header, tags and data into the caller's buffer. The tag size is worked out first, because
// the data section starts right after the tags; then the tree fills both sections, the byte order
// is converted if asked, and the header goes in last. *size is set only when all of this
// succeeded.
uint32 Root::exportArrayFast(void* buffer, uint32* size, uint8* factorsOut, uint8 withFactors, uint32 bufferSize,
                             uint32 const* indexes, uint32 const* firstChannels, uint32 const* lastChannels,
                             uint32 depth, uint8 rangesOnAllLevels, uint8 clearDirty, uint8 clearImport,
                             uint8 byteOrder, uint32 subscriber, uint32 factorCapacity) {
    if ((depth > 0 && indexes == nullptr) || buffer == nullptr || size == nullptr ||
        (depth > 0 && lastChannels == nullptr)) {
        return MMS_E_BADARG;
    }
    if (depth > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    // Without ranges on all levels, only the last level may span several channels. With depth 3,
    // first {1,2,0} and last {1,2,5} pass, while last {1,3,5} is refused at the second level. A
    // null firstChannels counts as zeros, so last must then be 0 on the upper levels.
    if (rangesOnAllLevels == 0 && depth >= 2) {
        for (uint32 l = 0; l + 1 < depth; ++l) {
            if (firstChannels != nullptr ? firstChannels[l] != lastChannels[l] : lastChannels[l] != 0) {
                return MMS_E_BADARG;
            }
        }
    }
    if (mmsFailed(readyCheck())) {
        return MMS_E_STATE;
    }
    // Also keeps the subtraction for room below from wrapping around.
    if (bufferSize < kExportHeaderSize) {
        return MMS_E_BADARG;
    }
    uint32 idx[kMaxAddressLevels] = {}, first[kMaxAddressLevels] = {}, last[kMaxAddressLevels] = {};
    std::copy(indexes, indexes + depth, idx);
    if (firstChannels != nullptr) {
        std::copy(firstChannels, firstChannels + depth, first);
    }
    if (depth > 0) {
        std::copy(lastChannels, lastChannels + depth, last);
    }
    T_FAST_ADDRESS const address{idx, first, depth};
    uint32 tagSize = 0;
    uint32 rc = m_top->getExportTagSize(&tagSize, &address, 0, rangesOnAllLevels);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint8* const out = static_cast<uint8*>(buffer);
    uint32 const room = bufferSize - kExportHeaderSize;
    // Limits the tag section to the buffer, so that the data pointer never lies beyond its end.
    // With a room of 100 and 40 bytes of tags, 60 remain for data; with 120 bytes of tags, the
    // tags get 100 and the data 0.
    uint32 const tagRoom = std::min(tagSize, room);
    // Shared by the whole walk. It holds both output sections with their room, the byte counters
    // and the flag memories of this one subscriber. Factors are written only if withFactors is
    // set; without a factorsOut pointer the capacity is forced to 0.
    Collection::ExportContext context{out + kExportHeaderSize,
                                      out + kExportHeaderSize + tagRoom,
                                      tagRoom,
                                      room - tagRoom,
                                      0,
                                      0,
                                      withFactors != 0 ? factorsOut : nullptr,
                                      withFactors != 0 && factorsOut != nullptr ? factorCapacity : 0,
                                      0,
                                      rangesOnAllLevels,
                                      clearDirty,
                                      clearImport,
                                      m_dataPool,
                                      m_tasks.getTaskDirtyMem(subscriber),
                                      m_tasks.getTaskImportSearcherMem(subscriber),
                                      m_tasks.getTaskImportFlagMem(subscriber),
                                      m_factors,
                                      m_tags.getTagInfoPointer()};
    // An empty address exports the whole tree straight from the top collection; otherwise
    // exportData follows the address down first.
    if (depth == 0) {
        rc = m_top->exportDataLocal(context, 0, 0, m_top->ownParent(kTop), 0);
    } else {
        rc = m_top->exportData(context, &address, last, 0, kTop, 0);
    }
    if (mmsFailed(rc)) {
        return rc;
    }
    // The data was placed right behind tagSize bytes, so a different number of written tag bytes
    // would leave a gap or an overlap. The second test keeps the sum stored in *size within 32
    // bits.
    if (context.tagBytes != tagSize || context.dataBytes > 0xFFFFFFFFu - kExportHeaderSize - tagSize) {
        return MMS_E_BADARG;
    }
    uint32 const dataBytes = uint32(context.dataBytes);
    // Converts the finished sections from their start, so the tree walk must count its progress in
    // tagBytes and dataBytes and leave tagsOut and dataOut where they are.
    if (CollectionTagInfo::isEndianConvert(byteOrder)) {
        uint32 const converted =
            CollectionTagInfo::endianCnvOfExportData(context.tagsOut, tagSize, context.dataOut, dataBytes, byteOrder);
        if (mmsFailed(converted)) {
            return converted;
        }
    }
    // The header needs the final section sizes, so it is written last. An export that failed
    // earlier has not written a header into the buffer, although parts of the body may be there.
    uint32 const written = m_tags.getExportTagInfo(buffer, tagSize, dataBytes, byteOrder);
    if (mmsFailed(written)) {
        return written;
    }
    *size = kExportHeaderSize + tagSize + dataBytes;
    // Only these two flags are passed on; other success bits from the walk are dropped.
    return rc & (MMS_S_CLAMPED | MMS_S_DIRTY_BELOW);
}

// Exports one collection, or all channels of it, by turning the request into ranges for
// exportArrayFast. Passing a factorsOut pointer is what turns factor output on. The upper levels
// are 0..0 and so satisfy the single-channel rule there.
uint32 Root::exportDataFast(void* buffer, uint32* size, uint8* factorsOut, uint32 bufferSize, uint32 const* indexes,
                            uint32 depth, uint8 allChannels, uint8 clearDirty, uint8 clearImport, uint8 byteOrder,
                            uint32 subscriber) {
    if (depth > kMaxAddressLevels) {
        return MMS_E_NOTFOUND;
    }
    uint32 first[kMaxAddressLevels] = {}, last[kMaxAddressLevels] = {};
    if (depth > 0 && allChannels != 0) {
        last[depth - 1] = 0xFFFFFFFFu;
    }
    return exportArrayFast(buffer, size, factorsOut, factorsOut != nullptr ? 1 : 0, bufferSize, indexes, first, last,
                           depth, 0, clearDirty, clearImport, byteOrder, subscriber);
}

} // namespace MMS

namespace MMS {

// ---- string forms -----------------------------------------------------------------------------

namespace {

// The address resolved, with channelCount checked against its levels when channels are given.
template <typename R>
uint32 resolved(R const& root, uint32* indexes, uint32* depth, char const* address, uint32 length,
                uint32 const* channels, uint32 channelCount) {
    // A malformed address text is reported as MMS_E_NOTFOUND, so callers of the string forms see
    // MMS_E_BADARG only from the indexed method behind them. Other errors pass through unchanged.
    uint32 const rc = root.cnvStrToFastAddr(indexes, depth, kMaxAddressLevels, address, length);
    if (mmsFailed(rc)) {
        return rc == MMS_E_BADARG ? MMS_E_NOTFOUND : rc;
    }
    // There must be one channel per resolved level, because the indexed methods take no channel
    // count. An address three levels deep fails with 2 channels and passes with 5, where the extra
    // ones are ignored. With null channels the test is skipped.
    if (channels != nullptr && *depth > channelCount) {
        return MMS_E_NOTFOUND;
    }
    return MMS_OK;
}

} // namespace

// Like the other string forms that take an address, this one resolves the text into a local index
// array and hands over to its indexed counterpart. If resolving fails, that method is not called
// and nothing is set.
uint32 Root::setPrm(HVariant const& value, char const* address, uint32 length, uint32 const* channels,
                    uint32 channelCount, uint8 factor, uint8 notifySetter, uint16 checkMode, uint8 option,
                    uint32 setterId, ISetChecker const* checker, uint32 notifyMode, ExternalSetArg const* external) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc
                         : setPrmFast(value, indexes, channels, depth, factor, notifySetter, checkMode, option,
                                      setterId, checker, notifyMode, external);
}

// channelCount is checked only when firstChannels is given, but it stands for both arrays:
// lastChannels, if used, needs an entry for each level as well.
uint32 Root::setPrmArray(HVariantArray const& values, char const* address, uint32 length, uint32 const* firstChannels,
                         uint32 const* lastChannels, uint32 channelCount, uint8 const* factors, uint8 repeat,
                         uint8 singleFactor, uint8 notifySetter, uint16 checkMode, uint8 option, uint32 setterId,
                         ISetChecker const* checker, uint32 linkOption, uint32 notifyMode,
                         ExternalSetArg const* external) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, firstChannels, channelCount);
    return mmsFailed(rc) ? rc
                         : setPrmArrayFast(values, indexes, firstChannels, lastChannels, depth, factors, repeat,
                                           singleFactor, notifySetter, checkMode, option, setterId, checker,
                                           linkOption, notifyMode, external);
}

// The outputs are left alone when the address does not resolve, so check the result before reading
// them.
uint32 Root::getPrm(HVariant* value, uint8* factorOut, char const* address, uint32 length, uint32 const* channels,
                    uint32 channelCount, uint8 clearDirty, uint32 subscriber) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc : getPrmFast(value, factorOut, indexes, channels, depth, clearDirty, subscriber);
}

// The blob is changed in place under the same conditions as in importDataFast.
uint32 Root::importData(void* blob, uint32 blobSize, void const* filter, uint32 filterSize, char const* address,
                        uint32 length, uint32 const* channels, uint32 channelCount, uint8 factor, uint8 notifySetter,
                        uint8 option, uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                        ExternalSetArg const* external) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc
                         : importDataFast(blob, blobSize, filter, filterSize, indexes, channels, depth, factor,
                                          notifySetter, option, setterId, checker, notifyMode, external);
}

// The address is resolved before the blob is copied, so a bad address costs no allocation.
uint32 Root::importDataUsingMuchMemory(void const* blob, uint32 blobSize, void const* filter, uint32 filterSize,
                                       char const* address, uint32 length, uint32 const* channels,
                                       uint32 channelCount, uint8 factor, uint8 notifySetter, uint8 option,
                                       uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                       ExternalSetArg const* external) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc
                         : importDataUsingMuchMemoryFast(blob, blobSize, filter, filterSize, indexes, channels, depth,
                                                         factor, notifySetter, option, setterId, checker, notifyMode,
                                                         external);
}

// Takes no channels: upper levels use channel 0, as in getExportDataSizeFast. To size a buffer for
// exportData, pass the same address and allChannels to both.
uint32 Root::getExportDataSize(uint32* size, char const* address, uint32 length, uint8 allChannels) const {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, nullptr, 0);
    return mmsFailed(rc) ? rc : getExportDataSizeFast(size, indexes, depth, allChannels);
}

uint32 Root::exportData(void* buffer, uint32* size, uint8* factorsOut, uint32 bufferSize, char const* address,
                        uint32 length, uint8 allChannels, uint8 clearDirty, uint8 clearImport, uint8 byteOrder,
                        uint32 subscriber) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, nullptr, 0);
    return mmsFailed(rc) ? rc
                         : exportDataFast(buffer, size, factorsOut, bufferSize, indexes, depth, allChannels,
                                          clearDirty, clearImport, byteOrder, subscriber);
}

// Searches with indexes and turns the hit into text afterwards. The starting point is still given
// as indexes and channels, not as text. On success the returned code is that of the text
// conversion.
uint32 Root::getChangedPrmAddr(HVariant* value, uint8* factorOut, char* addressOut, uint32 addressSize,
                               uint32* channelsOut, uint32* depthOut, uint32 capacity, uint32 const* fromIndexes,
                               uint32 const* fromChannels, uint32 fromDepth, uint8 clear, uint32 subscriber,
                               uint8 withRoot) {
    // Refused before the search starts, since the search is given clear and should not run when
    // its result cannot be delivered.
    if (addressOut == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 rc = getChangedPrmAddrFast(value, factorOut, depthOut, indexes, channelsOut, capacity, fromIndexes,
                                      fromChannels, fromDepth, clear, subscriber);
    if (mmsFailed(rc)) {
        return rc;
    }
    return cnvFastToStrAddr(addressOut, addressSize, indexes, *depthOut, withRoot);
}


// Works like getChangedPrmAddr, but looks for imported collections and so has no value or factor
// to return.
uint32 Root::getImportedCollectionAddr(char* addressOut, uint32 addressSize, uint32* channelsOut, uint32* depthOut,
                                       uint32 capacity, uint32 const* fromIndexes, uint32 const* fromChannels,
                                       uint32 fromDepth, uint8 clear, uint32 subscriber, uint8 withRoot) {
    if (addressOut == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 rc = getImportedCollectionAddrFast(depthOut, indexes, channelsOut, capacity, fromIndexes, fromChannels,
                                              fromDepth, clear, subscriber);
    if (mmsFailed(rc)) {
        return rc;
    }
    return cnvFastToStrAddr(addressOut, addressSize, indexes, *depthOut, withRoot);
}

// When the address resolves to depth 0, resetPrmFast receives a null index pointer and not an
// array of zeros. The channels are passed on as given.
uint32 Root::resetPrm(char const* address, uint32 length, uint32 const* channels, uint32 channelCount,
                      uint8 wholeCollection, uint8 factor, uint8 notifySetter, uint32 setterId) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc
                         : resetPrmFast(depth > 0 ? indexes : nullptr, channels, depth, wholeCollection, factor,
                                        notifySetter, setterId);
}

// Needs no channels, so the level check in resolved is skipped and only the address itself can
// fail there.
uint32 Root::checkPrm(HVariant* value, char const* address, uint32 length, uint16 checkMode) const {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, nullptr, 0);
    return mmsFailed(rc) ? rc : checkPrmFast(value, indexes, depth, checkMode);
}

uint32 Root::getPrmArray(HVariantArray* values, uint8* factorsOut, uint32 capacity, uint8* dirtyBitsOut,
                         char const* address, uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                         uint32 channelCount, uint8 clearDirty, uint32 subscriber) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, firstChannels, channelCount);
    return mmsFailed(rc) ? rc
                         : getPrmArrayFast(values, factorsOut, capacity, dirtyBitsOut, indexes, firstChannels,
                                           lastChannels, depth, clearDirty, subscriber);
}

uint32 Root::isChanged(uint8* changed, char const* address, uint32 length, uint32 const* channels,
                       uint32 channelCount, uint8 clear, uint32 subscriber) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc : isChangedFast(changed, indexes, channels, depth, clear, subscriber);
}

uint32 Root::isImported(uint8* imported, char const* address, uint32 length, uint32 const* channels,
                        uint32 channelCount, uint8 clear, uint32 subscriber) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc : isImportedFast(imported, indexes, channels, depth, clear, subscriber);
}

// The found channel comes back in channelOut, yet channels still needs an entry for the last level
// too, because the check counts all levels of the address.
uint32 Root::getChangedPrmCh(HVariant* value, uint8* factorOut, uint32* channelOut, char const* address,
                             uint32 length, uint32 const* channels, uint32 channelCount, uint8 clear,
                             uint32 subscriber) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc
                         : getChangedPrmChFast(value, factorOut, channelOut, indexes, channels, depth, clear,
                                               subscriber);
}

// The check uses lastChannels, not firstChannels: the indexed method accepts a null firstChannels
// as zeros but requires lastChannels. A null lastChannels passes resolved and is then refused
// there if depth is above 0.
uint32 Root::getExportArraySize(uint32* size, char const* address, uint32 length, uint32 const* firstChannels,
                                uint32 const* lastChannels, uint32 channelCount, uint8 rangesOnAllLevels) const {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, lastChannels, channelCount);
    return mmsFailed(rc) ? rc
                         : getExportArraySizeFast(size, indexes, firstChannels, lastChannels, depth,
                                                  rangesOnAllLevels);
}

// channelCount is checked against lastChannels here too; a firstChannels array, if given, must be
// just as long. factorCapacity is not passed on, so the default from the declaration applies.
uint32 Root::exportArray(void* buffer, uint32* size, uint8* factorsOut, uint8 withFactors, uint32 bufferSize,
                         char const* address, uint32 length, uint32 const* firstChannels, uint32 const* lastChannels,
                         uint32 channelCount, uint8 rangesOnAllLevels, uint8 clearDirty, uint8 clearImport,
                         uint8 byteOrder, uint32 subscriber) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, lastChannels, channelCount);
    return mmsFailed(rc) ? rc
                         : exportArrayFast(buffer, size, factorsOut, withFactors, bufferSize, indexes, firstChannels,
                                           lastChannels, depth, rangesOnAllLevels, clearDirty, clearImport,
                                           byteOrder, subscriber);
}

uint32 Root::shareRoot(sharedRootInfo* info, char const* address, uint32 length, uint32 const* channels,
                       uint32 channelCount) {
    uint32 indexes[kMaxAddressLevels] = {};
    uint32 depth = 0;
    uint32 const rc = resolved(*this, indexes, &depth, address, length, channels, channelCount);
    return mmsFailed(rc) ? rc : shareRootFast(info, indexes, channels, depth);
}

} // namespace MMS
