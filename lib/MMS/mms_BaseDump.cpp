// The field engine's whole-field dumps (writing, sizing, loading) and its copies between roots.
#include "mms_Base.h"
#include "mms_CollectionTagInfo.h"
#include "mms_DumpHeaderInfo.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Function.h"
#include "mms_Result.h"
#include "mms_Root.h"

#include <cstring>

namespace MMS {

namespace {

// Names are compared within kNodeNameSize bytes, so a name that fills its field without a
// terminating zero is never read past the field. Lengths are compared first, so "ab" does not
// match "abc"; two empty names do match.
bool sameRootName(char const* a, char const* b) {
    uint32 const n = mmsStrnlen(a, kNodeNameSize);
    return n == mmsStrnlen(b, kNodeNameSize) && std::memcmp(a, b, n) == 0;
}

// A dump's field header and its byte order; the records start at first.
struct DumpView {
    // Borrowed from the caller, never freed here. It is writable because setDumpFast passes blobs
    // inside its dump on to the root imports; a filter dump read through the same type is only
    // read.
    uint8* bytes = nullptr;
    uint32 size = 0;
    // The number the header claims. It is not measured against size here, so every walk must check
    // each record as it goes.
    uint32 rootCount = 0;
    uint32 first = 0;
    bool swapped = false;
};

// Fills the view only when the header is accepted; on failure the view keeps its defaults. The
// code from readFieldHeader is passed on as it is, so callers test it with mmsFailed.
uint32 readDump(DumpView* out, void const* dump, uint32 size) {
    T_DUMP_FIELD_HEADER header;
    uint8 order = MMS_ORDER_HOST;
    uint32 const rc = DumpHeaderInfo::readFieldHeader(&header, &order, dump, size);
    if (mmsFailed(rc)) {
        return rc;
    }
    out->bytes = static_cast<uint8*>(const_cast<void*>(dump));
    out->size = size;
    out->rootCount = header.rootCount;
    // The start of the records is read from the dump itself, not taken as a constant. It is a
    // single byte, so it needs no byte swap and cannot exceed 255.
    out->first = out->bytes[3];
    out->swapped = CollectionTagInfo::isEndianConvert(order);
    return rc;
}

// The blob of the filter dump's record for that root; none when the filter has no such root.
void findFilter(DumpView const& filter, char const* name, void const** blob, uint32* blobSize) {
    *blob = nullptr;
    *blobSize = 0;
    uint32 position = filter.first;
    for (uint32 i = 0; i < filter.rootCount; ++i) {
        T_DUMP_ROOT_HEADER header;
        uint32 offset = 0, bytes = 0, next = 0;
        // Every record was checked before the walk.
        if (checkDumpRecord(filter.bytes, filter.size, position, filter.swapped, &header, &offset, &bytes,
                            &next) != MMS_OK) {
            return;
        }
        // The first match wins if a name occurs twice. A matching record with an empty blob still
        // gives a non-null pointer with size 0, unlike a root that was not found.
        if (sameRootName(header.name, name)) {
            *blob = filter.bytes + offset;
            *blobSize = bytes;
            return;
        }
        position = next;
    }
}

// Each check yields the start of the next record, so the walk stops at the first bad one and any
// failure becomes MMS_E_BADARG. A dump with no roots passes.
uint32 checkAllRecords(DumpView const& dump) {
    uint32 position = dump.first;
    for (uint32 i = 0; i < dump.rootCount; ++i) {
        uint32 next = 0;
        if (checkDumpRecord(dump.bytes, dump.size, position, dump.swapped, nullptr, nullptr, nullptr,
                            &next) != MMS_OK) {
            return MMS_E_BADARG;
        }
        position = next;
    }
    return MMS_OK;
}

} // namespace

// Adds up one root header plus blob per root, then one field header. Roots that are null or cannot
// report a size are left out, whereas getDumpFast stops with an error on a null root. If nothing
// was counted the result is 0, not the size of a bare field header.
uint32 Base::getDumpSizeFast(uint32* size) {
    if (!isReady()) {
        return MMS_E_STATE;
    }
    if (size == nullptr) {
        return MMS_E_BADARG;
    }
    uint64_t sum = 0;
    for (RootList::T_ROOT_INFO* item = rootList() == nullptr ? nullptr : rootList()->head(); item != nullptr;
         item = item->next) {
        uint32 bytes = 0;
        if (item->root != nullptr && !mmsFailed(item->root->getExportDataSizeFast(&bytes, nullptr, 0, 1))) {
            // Widened before the addition so that neither the entry nor the running sum can wrap
            // at 32 bits ahead of the limit test below.
            sum += uint64_t(bytes) + kDumpRootHeaderSize;
        }
    }
    // No buffer can hold a dump beyond 32 bits.
    if (sum != 0 && sum + kDumpFieldHeaderSize > 0xFFFFFFFFu) {
        return MMS_E_BADARG;
    }
    *size = sum == 0 ? 0 : uint32(sum + kDumpFieldHeaderSize);
    return MMS_OK;
}

// Lays out the field header, then a root header and blob for each root, without padding. The field
// header is written last, because the root count is known only after the walk. On an error return
// that header and *written stay untouched, so the buffer must not be used as a dump.
uint32 Base::getDumpFast(void* buffer, uint32* written, uint32 bufferSize, uint8 clearDirty, uint8 byteOrder,
                         uint32 subscriberId) {
    if (!isReady()) {
        return MMS_E_STATE;
    }
    if (buffer == nullptr || written == nullptr || bufferSize < kDumpFieldHeaderSize ||
        byteOrder > MMS_ORDER_BIG) {
        return MMS_E_BADARG;
    }
    uint8* const out = static_cast<uint8*>(buffer);
    uint32 position = kDumpFieldHeaderSize;
    uint32 count = 0;
    uint32 rc = MMS_OK;
    RootList::T_ROOT_INFO* item = rootList() == nullptr ? nullptr : rootList()->head();
    if (bufferSize >= kDumpFieldHeaderSize + kDumpRootHeaderSize) {
        for (; item != nullptr; item = item->next) {
            // Without room for another root header the walk ends, and the dump holds just the
            // roots written so far, with a matching count. The test also keeps bufferSize - blobAt
            // from going below zero.
            if (uint64_t(position) + kDumpRootHeaderSize > bufferSize) {
                break;
            }
            T_DUMP_ROOT_HEADER header;
            (void)DumpHeaderInfo::prepareRootHeader(&header);
            // The count of written roots doubles as the list index. It moves on together with
            // item, so a root must never be skipped without keeping the two in step.
            rc = rootList()->getIdentifier(header.name, count);
            if (mmsFailed(rc)) {
                return rc;
            }
            if (item->root == nullptr) {
                return MMS_E_MISSING;
            }
            uint32 size = 0;
            uint32 const blobAt = position + kDumpRootHeaderSize;
            // The blob goes in before its header, since the export is what tells the blob size.
            rc = item->root->exportDataFast(out + blobAt, &size, nullptr, bufferSize - blobAt, nullptr, 0, 1,
                                            clearDirty, 1, byteOrder, subscriberId);
            if (mmsFailed(rc)) {
                return rc;
            }
            // Must be set before adjustEndian, or the size would stay in host order. With a blob
            // of 100 bytes, position then moves on by kDumpRootHeaderSize + 100.
            header.blobSize = size;
            (void)DumpHeaderInfo::adjustEndian(&header, byteOrder);
            std::memcpy(out + position, &header, sizeof header);
            position = blobAt + size;
            ++count;
        }
    }
    T_DUMP_FIELD_HEADER field;
    (void)DumpHeaderInfo::prepareFieldHeader(&field);
    (void)DumpHeaderInfo::setProductInfo(&field, nullptr, nullptr);
    field.rootCount = count;
    (void)DumpHeaderInfo::adjustEndian(&field, byteOrder);
    std::memcpy(out, &field, sizeof field);
    *written = position;
    // Either MMS_OK for an empty walk or the last root's non-failing export code.
    return rc;
}

// Walks the dump and imports each record into the root of the same name. Unlike the filter, the
// dump is checked record by record, so a bad record returns MMS_E_BADARG after earlier roots have
// already been changed; nothing is rolled back.
uint32 Base::setDumpFast(void* dump, uint32 size, void const* filterDump, uint32 filterSize, uint8 factor,
                         uint8 notifySetter, uint8 option, uint32 setterId, ISetChecker const* checker,
                         uint32 notifyMode, ExternalSetArg const* external) {
    if (!isReady()) {
        return MMS_E_STATE;
    }
    // The filter pointer and its size must be given together or not at all.
    if (dump == nullptr || size == 0 || (filterDump == nullptr) != (filterSize == 0)) {
        return MMS_E_BADARG;
    }
    DumpView view;
    uint32 rc = readDump(&view, dump, size);
    if (mmsFailed(rc)) {
        return rc;
    }
    // An empty dump ends here, before the filter is looked at, so a malformed filter is not
    // reported in this case.
    if (view.rootCount == 0) {
        return rc;
    }
    // A malformed filter is refused as a whole before any root changes, never read as "no filter".
    DumpView filter;
    if (filterDump != nullptr) {
        if (mmsFailed(readDump(&filter, filterDump, filterSize)) || mmsFailed(checkAllRecords(filter))) {
            return MMS_E_BADARG;
        }
    }
    uint32 const folded = setOption2notifyMode(option, notifyMode);
    uint32 position = view.first;
    for (uint32 i = 0; i < view.rootCount; ++i) {
        T_DUMP_ROOT_HEADER header;
        uint32 blobOffset = 0, blobSize = 0, next = 0;
        // Each record is checked before its blob is used: nothing is read past the dump.
        if (checkDumpRecord(view.bytes, view.size, position, view.swapped, &header, &blobOffset, &blobSize,
                            &next) != MMS_OK) {
            return MMS_E_BADARG;
        }
        // One byte longer than the stored name and zeroed, so a name of full length is still
        // terminated for the lookups.
        char name[kNodeNameSize + 1] = {};
        std::memcpy(name, header.name, kNodeNameSize);
        Root* root = rootList() == nullptr ? nullptr : rootList()->get(name);
        // Records for roots this field does not have are passed over.
        if (root != nullptr) {
            void const* rootFilter = nullptr;
            uint32 rootFilterSize = 0;
            // A root the filter does not name gets a null filter of size 0, the same arguments as
            // when no filter was given.
            if (filterDump != nullptr) {
                findFilter(filter, name, &rootFilter, &rootFilterSize);
            }
            uint32 const imported = root->importDataFast(
                view.bytes + blobOffset, blobSize, rootFilter, rootFilterSize, nullptr, nullptr, 0, factor,
                notifySetter, option, setterId, checker, folded, external);
            // Only the top bit and bit 8 are compared; other bits in the result do not stop the
            // event. A failed import is not returned to the caller, and the walk goes on with the
            // next root.
            if ((imported & 0x80000100u) == MMS_S_CHANGED) {
                fire(root, notifySetter, setterId);
            }
        }
        position = next;
    }
    return MMS_OK;
}

// Works on a private copy, because setDumpFast takes a writable dump and hands the imports
// pointers into it. The cost is a second buffer as large as the dump; the filter is not copied.
uint32 Base::setDumpUsingMuchMemoryFast(void const* dump, uint32 size, void const* filterDump,
                                        uint32 filterSize, uint8 factor, uint8 notifySetter, uint8 option,
                                        uint32 setterId, ISetChecker const* checker, uint32 notifyMode,
                                        ExternalSetArg const* external) {
    // Null or empty input is forwarded so that setDumpFast picks the error code: MMS_E_STATE if
    // the field is not ready, otherwise MMS_E_BADARG. It returns before touching the dump, so the
    // cast has no effect on it.
    if (dump == nullptr || size == 0) {
        return setDumpFast(const_cast<void*>(dump), size, filterDump, filterSize, factor, notifySetter,
                           option, setterId, checker, notifyMode, external);
    }
    void* copy = mmsMalloc(size);
    if (copy == nullptr) {
        return MMS_E_NOMEM;
    }
    std::memcpy(copy, dump, size);
    uint32 const rc = setDumpFast(copy, size, filterDump, filterSize, factor, notifySetter, option, setterId,
                                  checker, notifyMode, external);
    (void)mmsFree(copy);
    return rc;
}

// ---- copies -----------------------------------------------------------------------------------

uint32 Base::copyPrm(char const* /*sourceRoot*/, IField* /*destination*/, char const* /*destinationRoot*/,
                     uint8 /*copyMode*/, uint32 /*eventSetterId*/, uint32 /*sourceSubscriberId*/,
                     uint8 /*clearSource*/, uint8 /*option*/, uint32 /*notifyMode*/) {
    // Copies need the field's locks: the locking field provides them (copyRootTo).
    return MMS_E_MISSING;
}

// The variant by two root names refuses in the same way, without looking at its arguments;
// copyRootWithin does that work.
uint32 Base::copyPrm(char const* /*sourceRoot*/, char const* /*destinationRoot*/, uint8 /*copyMode*/,
                     uint32 /*eventSetterId*/, uint32 /*sourceSubscriberId*/, uint8 /*clearSource*/,
                     uint8 /*option*/, uint32 /*notifyMode*/) {
    return MMS_E_MISSING;
}

// The source half of a copy: describes the root in out for a later copyDstPrm, which may run on
// another field. The root is looked up before out is tested, so an unknown root with a null out
// gives MMS_E_NOTFOUND.
uint32 Base::copyPrm(sharedRootInfo* out, char const* root) {
    if (!isReady()) {
        return MMS_E_STATE;
    }
    Root* r = searchedRootCollection(root);
    if (r == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    // Cleared first so that anything copySrcPrm does not fill in reads as zero.
    std::memset(out, 0, sizeof *out);
    return r->copySrcPrm(out);
}

// The destination half: applies a source description to a root of this field. sourceDirty may be
// null, as copyRootTo passes on whatever getTaskDirtyMem returned.
uint32 Base::copyDstPrm(char const* root, sharedRootInfo const& source, uint8 copyMode, uint8 option,
                        uint32 notifyMode, uint32 eventSetterId, void const* sourceDirty) {
    if (!isReady()) {
        return MMS_E_STATE;
    }
    Root* r = searchedRootCollection(root);
    if (r == nullptr) {
        return MMS_E_NOTFOUND;
    }
    uint32 const rc = r->copyDstPrm(source, copyMode, setOption2notifyMode(option, notifyMode),
                                    static_cast<uint8 const*>(sourceDirty));
    // The event needs a changed result and option bit 0x02 clear: option 0x02 or 0x03 copies
    // silently, 0x01 does not. The remaining result bits are ignored, as in setDumpFast.
    if ((rc & 0x80000100u) == MMS_S_CHANGED && (option & 0x02u) == 0) {
        fire(r, 1, eventSetterId);
    }
    return rc;
}

// Joins the two halves: this field describes the source, destination applies it and fires its own
// event. No lock is taken in this body, so the caller must already hold those of both fields.
uint32 Base::copyRootTo(char const* sourceRoot, Base* destination, char const* destinationRoot,
                        uint8 copyMode, uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource,
                        uint8 option, uint32 notifyMode) {
    if (destination == nullptr) {
        return MMS_E_BADARG;
    }
    sharedRootInfo info;
    uint32 rc = copyPrm(&info, sourceRoot);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint8* const dirty = getTaskDirtyMem(sourceRoot, sourceSubscriberId);
    rc = destination->copyDstPrm(destinationRoot, info, copyMode, option, notifyMode, eventSetterId, dirty);
    // Clearing has to follow the copy, which is handed these same bytes; done earlier, it would
    // see no dirty marks. The length comes from the source description filled in above.
    if (clearSource != 0 && dirty != nullptr) {
        std::memset(dirty, 0, info.dirtySize);
    }
    return rc;
}

uint32 Base::copyRootWithin(char const* sourceRoot, char const* destinationRoot, uint8 copyMode,
                            uint32 eventSetterId, uint32 sourceSubscriberId, uint8 clearSource, uint8 option,
                            uint32 notifyMode) {
    // A root cannot be copied onto itself. Two nulls count as the same root, two names are
    // compared by content, and a null beside a name counts as different. The null tests come first
    // because sameRootName reads both strings.
    bool const same =
        (sourceRoot == nullptr && destinationRoot == nullptr) ||
        (sourceRoot != nullptr && destinationRoot != nullptr && sameRootName(sourceRoot, destinationRoot));
    if (same) {
        return MMS_E_BADARG;
    }
    return copyRootTo(sourceRoot, this, destinationRoot, copyMode, eventSetterId, sourceSubscriberId,
                      clearSource, option, notifyMode);
}

} // namespace MMS
