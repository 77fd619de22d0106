// The headers of a field dump: writing, byte order, reading, and finding a root's record.
#ifndef MMS_DUMPHEADERINFO_H
#define MMS_DUMPHEADERINFO_H

#include "hlib_defs.h"
#include "mms_ExportFormat.h"

namespace MMS {

// searchRootHeader: take the byte order from the dump's field header.
inline constexpr uint8 MMS_ORDER_FROM_DUMP = 255;

class DumpHeaderInfo {
public:
    // Zero the header and write its magic and size byte; MMS_E_BADARG for a null header.
    [[nodiscard]] static uint32 prepareFieldHeader(T_DUMP_FIELD_HEADER* header);
    [[nodiscard]] static uint32 prepareRootHeader(T_DUMP_ROOT_HEADER* header);
    // Zero-filled; texts cut to 23 and 11 characters.
    [[nodiscard]] static uint32 setProductInfo(T_DUMP_FIELD_HEADER* header, char const* name, char const* version);
    // The field header into the requested order, its tag naming it; MMS_E_BADARG above order 2.
    [[nodiscard]] static uint32 adjustEndian(T_DUMP_FIELD_HEADER* header, uint8 order);
    // Field 28 swapped when order (1 or 2) is not the host's; MMS_E_BADARG above order 2.
    [[nodiscard]] static uint32 adjustEndian(T_DUMP_ROOT_HEADER* header, uint8 order);
    // Needs 8 bytes, "MDF", an order tag and a size byte within length (else MMS_E_BADARG);
    // copies min(size byte, 48) bytes in host order, reporting 0, 1 ("LIT") or 2 ("BIG").
    [[nodiscard]] static uint32 readFieldHeader(T_DUMP_FIELD_HEADER* out, uint8* outOrder, void const* data,
                                                uint32 length);
    // Needs 4 bytes; copies min(size byte, 32, length) bytes, field 28 in host order. The magic
    // is not looked at.
    [[nodiscard]] static uint32 readRootHeader(T_DUMP_ROOT_HEADER* out, void const* data, uint32 length, uint8 order);
    // Finds the record of the root named (first 24 characters). A leading field header is skipped,
    // its order taken unless order is below MMS_ORDER_FROM_DUMP. MMS_E_NOMORE when a record breaks
    // the record rule (also at the end of the data); with rootCount records passed and none
    // matching, 0 with the outputs untouched. rootCount 0 means no limit.
    [[nodiscard]] static uint32 searchRootHeader(uint8 const** outRecord, T_DUMP_ROOT_HEADER* outHeader,
                                                 void const* dump, uint32 length, uint32 rootCount, char const* name,
                                                 uint8 order);
    static void swapEndian(T_DUMP_FIELD_HEADER* header);
    static void swapEndian(T_DUMP_ROOT_HEADER* header);
};

} // namespace MMS

#endif // MMS_DUMPHEADERINFO_H
