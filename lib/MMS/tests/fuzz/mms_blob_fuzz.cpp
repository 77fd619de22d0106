// Feeds arbitrary bytes to the blob and dump readers. Whatever the bytes, the readers stay inside
// the input and leave it unchanged when they refuse it; a blob that passes the checker converts
// to host order and back (or to the other order and back) byte for byte.
#include "mms_CollectionTagInfo.h"
#include "mms_CommonFunction.h"
#include "mms_DumpHeaderInfo.h"
#include "mms_ExportBlobChecker.h"
#include "mms_TestHeapManager.h"
#include "mms_TestInput.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using MMS::CollectionTagInfo;
using MMS_test::ExactInput;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// Converts the areas of a checked blob away from their order and back; they must come back equal.
void roundTrip(std::vector<uint8> const& original, MMS::ExportBlobView const& view) {
    ExactInput copy(original);
    uint8* tags = copy.data() + view.headerSize;
    uint8* data = tags + view.tagSize;
    if (view.order != MMS::MMS_ORDER_HOST) {
        require(CollectionTagInfo::endianCnvOfImportData(tags, view.tagSize, data, view.dataSize, view.order) == 0);
        require(CollectionTagInfo::endianCnvOfExportData(tags, view.tagSize, data, view.dataSize, view.order) == 0);
    } else {
        const uint8 other = MMS::CommonFunction::isBigEndian() ? MMS::MMS_ORDER_LITTLE : MMS::MMS_ORDER_BIG;
        require(CollectionTagInfo::endianCnvOfExportData(tags, view.tagSize, data, view.dataSize, other) == 0);
        require(CollectionTagInfo::endianCnvOfImportData(tags, view.tagSize, data, view.dataSize, other) == 0);
    }
    require(copy.bytes() == original);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    require(MMS_test::registerTestHeap());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::vector<uint8> original(bytes, bytes + size);
    const uint32 length = static_cast<uint32>(size);
    ExactInput input(original);

    MMS::T_EXPORT_TAG header;
    uint8 order = 0;
    (void)CollectionTagInfo::readExportTagHeader(&header, &order, input.data(), length);

    MMS::ExportBlobView view;
    const uint32 checked = MMS::checkExportBlob(input.data(), length, &view);
    require(input.bytes() == original);

    CollectionTagInfo info;
    uint8 const* filterTags = nullptr;
    const uint32 filtered =
        info.readImportFilterData(&filterTags, nullptr, nullptr, nullptr, nullptr, input.data(), length);
    require(filtered == checked);
    require(input.bytes() == original);

    ExactInput imported(original);
    uint8* tags = nullptr;
    uint8* data = nullptr;
    uint32 tagSize = 0;
    uint32 dataSize = 0;
    uint8 importOrder = 0;
    const uint32 read =
        info.readImportData(nullptr, &tags, &tagSize, &data, &dataSize, &importOrder, imported.data(), length);
    require(read == checked);
    if (read != 0) {
        require(imported.bytes() == original);
    } else {
        roundTrip(original, view);
        require(CollectionTagInfo::endianCnvOfImportData(tags, tagSize, data, dataSize, importOrder) == 0);
    }

    // The same bytes as a dump.
    MMS::T_DUMP_FIELD_HEADER field;
    uint8 dumpOrder = 0;
    (void)MMS::DumpHeaderInfo::readFieldHeader(&field, &dumpOrder, input.data(), length);
    MMS::T_DUMP_ROOT_HEADER root;
    (void)MMS::DumpHeaderInfo::readRootHeader(&root, input.data(), length, 2);
    uint8 const* record = nullptr;
    if (MMS::DumpHeaderInfo::searchRootHeader(&record, &root, input.data(), length, 0, "Second",
                                              MMS::MMS_ORDER_FROM_DUMP) == 0 &&
        record != nullptr) {
        const uint32 blobAt = static_cast<uint32>(record - input.data()) + record[3];
        require(uint64_t(blobAt) + root.blobSize <= length);
        (void)MMS::checkExportBlob(input.data() + blobAt, root.blobSize, nullptr);
    }
    require(input.bytes() == original);
    return 0;
}
