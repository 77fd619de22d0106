// Filters: export blobs (or dumps) of a root's structure whose data bytes mark a selection, set and
// cleared by address, and combined root by root.
#ifndef MMS_FILTERDATAMODIFIER_H
#define MMS_FILTERDATAMODIFIER_H

#include "hlib_defs.h"

namespace MMS {

// Combines length source bytes into the destination bytes at the same positions.
class IFilterMergeCommand {
public:
    virtual ~IFilterMergeCommand() = default;
    // Both buffers must hold at least length bytes. The method is const and mergeFilters takes the
    // command by const reference, so one command object can serve several merges.
    virtual uint32 execute(uint8* destination, uint8 const* source, uint32 length) const = 0;
};

// Merge results are flags, not failures.
inline constexpr uint32 kFilterMergeStructureDiffers = 0x100u;
// The two flags are separate bits, so one result can carry both: 0x100 | 0x200 gives 0x300. Test
// them with a mask; a comparison with 0 also catches them.
inline constexpr uint32 kFilterMergeRootMissing = 0x200u;

// Nothing is kept between calls: the methods are static and work on the caller's buffer. A filter
// is made by copying a blob and marking the copy, so its header and tags describe the same
// structure as the blob and only its data bytes carry the selection.
class FilterDataModifier {
public:
    // size counts the whole buffer, header and tags included, not just the data bytes. rootName
    // picks a root of a dump; a caller with a single blob can pass nullptr.
    [[nodiscard]] static uint32 allSet(void* filter, uint32 size, char const* rootName);
    [[nodiscard]] static uint32 allClear(void* filter, uint32 size, char const* rootName);
    // addressLength states how many characters of address belong to the path, and channels holds
    // one entry for each of the levels.
    [[nodiscard]] static uint32 set(void* filter, uint32 size, char const* address, uint32 addressLength,
                                    uint32 const* channels, uint32 levels, char const* rootName);
    [[nodiscard]] static uint32 clear(void* filter, uint32 size, char const* address, uint32 addressLength,
                                      uint32 const* channels, uint32 levels, char const* rootName);
    // The path is given as indexes here. No length comes with fastAddress, so levels is the only
    // bound passed for it and for channels, and both arrays must reach that far.
    [[nodiscard]] static uint32 setFast(void* filter, uint32 size, uint32 const* fastAddress,
                                        uint32 const* channels, uint32 levels, char const* rootName);
    [[nodiscard]] static uint32 clearFast(void* filter, uint32 size, uint32 const* fastAddress,
                                          uint32 const* channels, uint32 levels, char const* rootName);
    // A level takes a channel range from firstChannels and lastChannels instead of one channel, so
    // one call can mark several positions.
    [[nodiscard]] static uint32 setArray(void* filter, uint32 size, char const* address, uint32 addressLength,
                                         uint32 const* firstChannels, uint32 const* lastChannels,
                                         uint32 levels, char const* rootName);
    [[nodiscard]] static uint32 clearArray(void* filter, uint32 size, char const* address,
                                           uint32 addressLength, uint32 const* firstChannels,
                                           uint32 const* lastChannels, uint32 levels, char const* rootName);
    [[nodiscard]] static uint32 setArrayFast(void* filter, uint32 size, uint32 const* fastAddress,
                                             uint32 const* firstChannels, uint32 const* lastChannels,
                                             uint32 levels, char const* rootName);
    [[nodiscard]] static uint32 clearArrayFast(void* filter, uint32 size, uint32 const* fastAddress,
                                               uint32 const* firstChannels, uint32 const* lastChannels,
                                               uint32 levels, char const* rootName);

    // Root by root: 0, or the flags kFilterMergeStructureDiffers and kFilterMergeRootMissing.
    [[nodiscard]] static uint32 addFilters(void* destination, uint32 destinationSize, void const* source,
                                           uint32 sourceSize);
    [[nodiscard]] static uint32 orFilters(void* destination, uint32 destinationSize, void const* source,
                                          uint32 sourceSize);
    [[nodiscard]] static uint32 mergeFilters(void* destination, uint32 destinationSize, void const* source,
                                             uint32 sourceSize, IFilterMergeCommand const& command);
    // One root of each; MMS_E_BADARG (nothing changed) when their structures differ.
    [[nodiscard]] static uint32 mergeFilters(void* destination, uint32 destinationSize, void const* source,
                                             uint32 sourceSize, char const* rootName,
                                             IFilterMergeCommand const& command);
};

} // namespace MMS

#endif // MMS_FILTERDATAMODIFIER_H
