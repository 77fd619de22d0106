/*
 * Turns an export blob in place into the other byte order. The header is read into a host-order
 * copy and the whole blob is checked before a byte changes; then tags and data are converted, and
 * the header is written back last. The direction follows from the order found: a host-order blob
 * goes to the opposite order, any other to host order.
 */
#include "mms_ExportDataAnalyzer.h"

#include "mms_CollectionTagInfo.h"
#include "mms_CommonFunction.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Result.h"

#include <cstring>

namespace MMS {

uint32 ExportDataAnalyzer::readExportTagHeader(T_EXPORT_TAG* header, uint8* conversion, uint8 const* data,
                                               uint32 size) {
    // Never more than the input holds, whatever the size byte says.
    return CollectionTagInfo::readExportTagHeader(header, conversion, data, size);
}

uint32 ExportDataAnalyzer::convertEndian(uint8* blob, uint32 size) {
    T_EXPORT_TAG header;
    uint8 conversion = 0;
    uint32 rc = readExportTagHeader(&header, &conversion, blob, size);
    if (rc != MMS_OK) {
        return rc;
    }
    ExportBlobView view;
    // Supplies the area sizes used below, so the pointers must not be formed before it succeeds.
    if ((rc = checkExportBlob(blob, size, &view)) != MMS_OK) {
        return rc;
    }
    uint8* tags = blob + view.headerSize;
    uint8* data = tags + view.tagSize;
    if (conversion == MMS_ORDER_HOST) {
        const uint8 other = CommonFunction::isBigEndian() ? MMS_ORDER_LITTLE : MMS_ORDER_BIG;
        rc = CollectionTagInfo::endianCnvOfExportData(tags, view.tagSize, data, view.dataSize, other);
        if (rc != MMS_OK) {
            return rc;
        }
        CollectionTagInfo::endianCnvOfExportTagInfo(&header);
        std::memcpy(header.endian, other == MMS_ORDER_BIG ? STR_ENDIAN_BIG : STR_ENDIAN_LITTLE, 4);
    } else {
        rc = CollectionTagInfo::endianCnvOfImportData(tags, view.tagSize, data, view.dataSize, conversion);
        if (rc != MMS_OK) {
            return rc;
        }
    }
    // Copies the smaller of the two header sizes, so a short header does not spill into the tags
    // behind it.
    std::memcpy(blob, &header, view.headerSize < kExportHeaderSize ? view.headerSize : kExportHeaderSize);
    return MMS_OK;
}

} // namespace MMS
