// An export blob's header read in host order, and a whole blob turned into the other byte order.
#ifndef MMS_EXPORTDATAANALYZER_H
#define MMS_EXPORTDATAANALYZER_H

#include "hlib_defs.h"
#include "mms_ExportFormat.h"

namespace MMS {

class ExportDataAnalyzer {
public:
    // Reads min(byte 3, 88, size) bytes, the rest zero; conversion 0 for a host-order blob, else the
    // order the blob is in (1 little-endian, 2 big-endian). The digest stays 32 hexadecimal
    // characters as stored. MMS_E_BADARG when there is no valid header.
    [[nodiscard]] static uint32 readExportTagHeader(T_EXPORT_TAG* header, uint8* conversion,
                                                    uint8 const* data, uint32 size);
    // The whole blob is checked first; converting twice restores it byte for byte.
    [[nodiscard]] static uint32 convertEndian(uint8* blob, uint32 size);
};

} // namespace MMS

#endif // MMS_EXPORTDATAANALYZER_H
