/*
 * Marks nodes in filter blobs and merges one filter into another. Marks are ordinary parameter
 * writes: the set and clear methods pass 1 or 0 to DataAccessor with the mask type, which fills
 * the node's bytes with 0xFF or 0x00. Merging pairs roots by name, compares their tag areas and
 * then lets a command combine the data bytes. The destination is changed in place, while the
 * source is only read.
 */
#include "mms_FilterDataModifier.h"

#include "mms_DataAccessor.h"
#include "mms_ExportFormat.h"
#include "mms_Result.h"
#include "mms_StringConverter.h"

#include <cstring>

namespace MMS {

namespace {

// Only zero or non-zero matters under CATEGORY_SETTYPE_MASK; the 1 itself is not what ends up in
// the filter.
HVariant mark(bool on) {
    return HVariant(static_cast<uint32>(on ? 1u : 0u));
}

// Shared by the four range methods. They give either a text address or a fast address and leave
// the other null.
uint32 markRun(void* filter, uint32 size, char const* address, uint32 addressLength,
               uint32 const* fastAddress, uint32 const* first, uint32 const* last, uint32 levels,
               char const* rootName, bool on) {
    // Storage for the one-element array below. It is local, so the array must not be used after
    // this function returns.
    uint8 element[4] = {};
    HVariantArray values(element, HVariant::UINT, 4, 1);
    (void)values.setValue(0, mark(on));
    // A null text address also takes this way, so with both addresses null the fast call decides
    // the result.
    if (fastAddress != nullptr || address == nullptr) {
        return DataAccessor::setPrmArrayFast(values, filter, size, rootName, fastAddress, first, last, levels,
                                             1, CATEGORY_SETTYPE_MASK);
    }
    return DataAccessor::setPrmArray(values, filter, size, rootName, address, addressLength, first, last,
                                     levels, 1, CATEGORY_SETTYPE_MASK);
}

// Adds byte by byte without a carry into the neighbour, and each sum keeps its low 8 bits: 0x01 +
// 0x02 gives 0x03, 0xFF + 0xFF gives 0xFE.
class AddCommand final : public IFilterMergeCommand {
public:
    uint32 execute(uint8* destination, uint8 const* source, uint32 length) const override {
        for (uint32 i = 0; i < length; ++i) {
            destination[i] = static_cast<uint8>(destination[i] + source[i]);
        }
        return MMS_OK;
    }
};

// Keeps each bit that is set on either side: 0xFF with 0x00 stays 0xFF. Merging the same source
// twice changes nothing more, unlike adding.
class OrCommand final : public IFilterMergeCommand {
public:
    uint32 execute(uint8* destination, uint8 const* source, uint32 length) const override {
        for (uint32 i = 0; i < length; ++i) {
            destination[i] = static_cast<uint8>(destination[i] | source[i]);
        }
        return MMS_OK;
    }
};

// Returns MMS_E_BADARG both when a root cannot be found and when the structures differ; in either
// case the command has not run and the destination is untouched.
uint32 mergeRoot(void* destination, uint32 destinationSize, char const* destinationRoot, void const* source,
                 uint32 sourceSize, char const* sourceRoot, IFilterMergeCommand const& command) {
    uint8* dstData = nullptr;
    uint8 const* srcData = nullptr;
    T_COLLECTION_TAG const* dstTag = nullptr;
    T_COLLECTION_TAG const* srcTag = nullptr;
    // The writable overload is used for the destination and the const one for the source, chosen
    // by the type of the data pointers.
    if (DataAccessor::getPrmArea(&dstData, &dstTag, destination, destinationSize, destinationRoot) !=
            MMS_OK ||
        DataAccessor::getPrmArea(&srcData, &srcTag, source, sourceSize, sourceRoot) != MMS_OK) {
        return MMS_E_BADARG;
    }
    uint8 const* dst = reinterpret_cast<uint8 const*>(dstTag);
    uint8 const* src = reinterpret_cast<uint8 const*>(srcTag);
    const uint32 prmTags = mmsLoad32(dst + kColPrmTags, false);
    const uint32 childTags = mmsLoad32(dst + kColChildTags, false);
    const uint32 stride = mmsLoad32(dst + kColChannelSize, false);
    // The sizes must be compared before the bytes: the memcmp length comes from the destination,
    // and only equal sizes make it valid for the source too. The comparison starts behind the root
    // tag, so roots whose own tags differ in other fields, such as the name, can still be merged.
    if (prmTags != mmsLoad32(src + kColPrmTags, false) ||
        childTags != mmsLoad32(src + kColChildTags, false) ||
        stride != mmsLoad32(src + kColChannelSize, false) ||
        std::memcmp(dst + kCollectionTagSize, src + kCollectionTagSize,
                    static_cast<size_t>(prmTags) + childTags) != 0) {
        return MMS_E_BADARG;
    }
    // The length is one channel block of the root. getPrmArea has refused roots whose block passes
    // the end of the data area, and the strides are equal, so the count fits both sides.
    return command.execute(dstData, srcData, stride);
}

} // namespace

// Null address, no channels and zero levels name no node below the root, so the mark is aimed at
// the root itself.
uint32 FilterDataModifier::allSet(void* filter, uint32 size, char const* rootName) {
    return DataAccessor::setPrm(mark(true), filter, size, rootName, nullptr, 0, nullptr, 0,
                                CATEGORY_SETTYPE_MASK);
}

uint32 FilterDataModifier::allClear(void* filter, uint32 size, char const* rootName) {
    return DataAccessor::setPrm(mark(false), filter, size, rootName, nullptr, 0, nullptr, 0,
                                CATEGORY_SETTYPE_MASK);
}

// Marks one position: channels holds one entry for each of the levels. For a range of channels use
// setArray.
uint32 FilterDataModifier::set(void* filter, uint32 size, char const* address, uint32 addressLength,
                               uint32 const* channels, uint32 levels, char const* rootName) {
    return DataAccessor::setPrm(mark(true), filter, size, rootName, address, addressLength, channels, levels,
                                CATEGORY_SETTYPE_MASK);
}

uint32 FilterDataModifier::clear(void* filter, uint32 size, char const* address, uint32 addressLength,
                                 uint32 const* channels, uint32 levels, char const* rootName) {
    return DataAccessor::setPrm(mark(false), filter, size, rootName, address, addressLength, channels, levels,
                                CATEGORY_SETTYPE_MASK);
}

uint32 FilterDataModifier::setFast(void* filter, uint32 size, uint32 const* fastAddress,
                                   uint32 const* channels, uint32 levels, char const* rootName) {
    return DataAccessor::setPrmFast(mark(true), filter, size, rootName, fastAddress, channels, levels,
                                    CATEGORY_SETTYPE_MASK);
}

uint32 FilterDataModifier::clearFast(void* filter, uint32 size, uint32 const* fastAddress,
                                     uint32 const* channels, uint32 levels, char const* rootName) {
    return DataAccessor::setPrmFast(mark(false), filter, size, rootName, fastAddress, channels, levels,
                                    CATEGORY_SETTYPE_MASK);
}

// The null argument is the fast address, which makes markRun use the text address. If the run
// stops early, the marks already written stay.
uint32 FilterDataModifier::setArray(void* filter, uint32 size, char const* address, uint32 addressLength,
                                    uint32 const* firstChannels, uint32 const* lastChannels, uint32 levels,
                                    char const* rootName) {
    return markRun(filter, size, address, addressLength, nullptr, firstChannels, lastChannels, levels,
                   rootName, true);
}

uint32 FilterDataModifier::clearArray(void* filter, uint32 size, char const* address, uint32 addressLength,
                                      uint32 const* firstChannels, uint32 const* lastChannels, uint32 levels,
                                      char const* rootName) {
    return markRun(filter, size, address, addressLength, nullptr, firstChannels, lastChannels, levels,
                   rootName, false);
}

// The null and 0 stand for the text address and its length, so markRun takes the fast way.
uint32 FilterDataModifier::setArrayFast(void* filter, uint32 size, uint32 const* fastAddress,
                                        uint32 const* firstChannels, uint32 const* lastChannels,
                                        uint32 levels, char const* rootName) {
    return markRun(filter, size, nullptr, 0, fastAddress, firstChannels, lastChannels, levels, rootName,
                   true);
}

uint32 FilterDataModifier::clearArrayFast(void* filter, uint32 size, uint32 const* fastAddress,
                                          uint32 const* firstChannels, uint32 const* lastChannels,
                                          uint32 levels, char const* rootName) {
    return markRun(filter, size, nullptr, 0, fastAddress, firstChannels, lastChannels, levels, rootName,
                   false);
}

// The temporary command lives until the full statement ends, so passing it by reference is enough.
uint32 FilterDataModifier::addFilters(void* destination, uint32 destinationSize, void const* source,
                                      uint32 sourceSize) {
    return mergeFilters(destination, destinationSize, source, sourceSize, AddCommand());
}

uint32 FilterDataModifier::orFilters(void* destination, uint32 destinationSize, void const* source,
                                     uint32 sourceSize) {
    return mergeFilters(destination, destinationSize, source, sourceSize, OrCommand());
}

// Returns flag bits, not an MMS code: 0 if no root had a problem, otherwise the bits of all
// problems met, without saying which root caused them. Roots that match are merged even if others
// do not.
uint32 FilterDataModifier::mergeFilters(void* destination, uint32 destinationSize, void const* source,
                                        uint32 sourceSize, IFilterMergeCommand const& command) {
    uint32 result = 0;
    // Has no end condition of its own. The first index without a root ends the loop, so a
    // destination in which no root can be read gives 0.
    for (uint32 index = 0;; ++index) {
        char const* name = nullptr;
        uint8* root = nullptr;
        uint32 rootSize = 0;
        if (DataAccessor::getExportData(&root, &rootSize, &name, destination, destinationSize, index) !=
            MMS_OK) {
            return result;
        }
        // A root-header name is not terminated when it takes all 24 bytes.
        char rootName[kNodeNameSize + 1] = {};
        // Copies the full field of kNodeNameSize bytes whatever the name's length; the extra
        // zeroed byte in rootName ends a name that fills all 24.
        if (name != nullptr) {
            std::memcpy(rootName, name, kNodeNameSize);
        }
        char const* selected = name != nullptr ? rootName : nullptr;
        uint8 const* sourceRoot = nullptr;
        // Only tests that the source has the root, so that a missing root and a different
        // structure get separate flags. Roots found only in the source are not reported, since the
        // loop goes over the destination.
        if (DataAccessor::searchExportData(&sourceRoot, nullptr, source, sourceSize, selected) != MMS_OK) {
            result |= kFilterMergeRootMissing;
            continue;
        }
        // The destination is already narrowed to a single root and needs no name, while the source
        // is still the whole input and is searched by name.
        if (mergeRoot(root, rootSize, nullptr, source, sourceSize, selected, command) != MMS_OK) {
            result |= kFilterMergeStructureDiffers;
        }
    }
}

// Merges one root that has the same name on both sides. It returns MMS_OK, MMS_E_BADARG or the
// command's own result, not the flag bits of the overload above, so the two results must not be
// tested alike.
uint32 FilterDataModifier::mergeFilters(void* destination, uint32 destinationSize, void const* source,
                                        uint32 sourceSize, char const* rootName,
                                        IFilterMergeCommand const& command) {
    return mergeRoot(destination, destinationSize, rootName, source, sourceSize, rootName, command);
}

} // namespace MMS
