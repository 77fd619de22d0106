// The one check every foreign export blob and dump record passes before it is read, converted or
// imported: sizes in 64 bits, every tag inside its area, every channel block inside its parent's.
#ifndef MMS_EXPORTBLOBCHECKER_H
#define MMS_EXPORTBLOBCHECKER_H

#include "hlib_defs.h"
#include "mms_ExportFormat.h"

namespace MMS {

// Collections nest at most this deep in a blob.
inline constexpr uint32 kMaxBlobDepth = 16;

struct ExportBlobView {
    T_EXPORT_TAG header;  // host order; fields past the stored header size read as zero
    uint8 order;          // 0 host order, 1 little-endian, 2 big-endian
    uint32 headerSize;
    uint8 const* tags;
    uint32 tagSize;
    uint8 const* data;
    uint32 dataSize;
};

// 0, or MMS_E_BADARG for a blob that is malformed in any way; reads the blob in its own order and
// writes nothing but the view (which may be null). Bytes behind the data area are allowed.
[[nodiscard]] uint32 checkExportBlob(void const* blob, uint32 length, ExportBlobView* view);

// The tag-area and data-area rules alone, for areas held apart from their header: the tags in the
// host order, or in the other one when swapped is set.
[[nodiscard]] uint32 checkExportAreas(void const* tags, uint32 tagSize, uint32 dataSize, bool swapped);

// One root record of a dump at offset: at least a 32-byte root header whose size byte is 32 or
// more, and a blob (at offset + size byte, field 28 bytes long) that ends within length. Reports
// the header (field 28 in host order), the blob and where the next record starts; MMS_E_BADARG
// for a record that breaks the rule.
[[nodiscard]] uint32 checkDumpRecord(void const* dump, uint32 length, uint32 offset, bool swapped,
                                     T_DUMP_ROOT_HEADER* outHeader, uint32* outBlobOffset, uint32* outBlobSize,
                                     uint32* outNext);

} // namespace MMS

#endif // MMS_EXPORTBLOBCHECKER_H
