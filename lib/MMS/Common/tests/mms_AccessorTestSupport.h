// Blobs for the accessor tests: a small hand-laid tree, a filled test-tree root and its export.
#ifndef MMS_ACCESSORTESTSUPPORT_H
#define MMS_ACCESSORTESTSUPPORT_H

#include "mms_DataAccessor.h"
#include "mms_ExportFormat.h"
#include "mms_Result.h"
#include "mms_TestBlobs.h"
#include "mms_TestInput.h"
#include "mms_Utility.h"

#include <string>
#include <vector>

namespace MMS_accessor_test {

using Bytes = std::vector<uint8>;
using Vec = std::vector<uint32>;

// "Top" (1 channel): "B3" bit×3, "B7" bit×7, "B1" bit×1, "W" u16×1, "S" s8×2, "Str" string 3,
// "F" float, "Col" (4 channels): "X" u32, "Y" s16×2, "Sub" (2 channels): "Z" u8.
inline MMS_test::TestCollection smallTree() {
    using MMS_test::TestCollection;
    using MMS_test::TestParam;
    TestCollection sub{"Sub", 2, {TestParam{"Z", MMS::MMS_TYPE_U8, 1, 0}}, {}};
    TestCollection col{
        "Col", 4, {TestParam{"X", MMS::MMS_TYPE_U32, 1, 0}, TestParam{"Y", MMS::MMS_TYPE_S16, 2, 0}}, {sub}};
    return TestCollection{"Top",
                          1,
                          {TestParam{"B3", MMS::MMS_TYPE_BIT, 3, 0}, TestParam{"B7", MMS::MMS_TYPE_BIT, 7, 0},
                           TestParam{"B1", MMS::MMS_TYPE_BIT, 1, 0}, TestParam{"W", MMS::MMS_TYPE_U16, 1, 0},
                           TestParam{"S", MMS::MMS_TYPE_S8, 2, 0},
                           TestParam{"Str", MMS::MMS_TYPE_STRING, 1, 3},
                           TestParam{"F", MMS::MMS_TYPE_FLOAT, 1, 0}},
                          {col}};
}

// Byte offsets in the small tree's data: B* in bytes 0-1, W at 2, S at 4, Str at 6, F at 9,
// Col at 13 (stride 2 + 4 + 4 = 10), Sub at Col + 8 (stride 1).
inline constexpr uint32 kW = 2, kS = 4, kStr = 6, kF = 9, kCol = 13, kColStride = 10, kSub = 8;

inline Bytes smallBlob(std::vector<uint8>* tagsOut = nullptr, uint32* dataSizeOut = nullptr) {
    uint32 dataSize = 0;
    Bytes tags = MMS_test::layoutTags(smallTree(), &dataSize);
    Bytes data(dataSize, 0);
    if (tagsOut != nullptr) {
        *tagsOut = tags;
    }
    if (dataSizeOut != nullptr) {
        *dataSizeOut = dataSize;
    }
    return MMS_test::makeBlob(tags, data, 0);
}

inline uint32 tagAreaSize(Bytes const& blob) {
    return MMS::mmsLoad32(blob.data() + 80, false);
}
inline uint32 dataOffset(Bytes const& blob) {
    return MMS::kExportHeaderSize + tagAreaSize(blob);
}
inline uint8* dataOf(Bytes& blob) {
    return blob.data() + dataOffset(blob);
}

inline HVariant readFast(Bytes const& blob, Vec idx, Vec ch, uint32* rc) {
    HVariant out;
    *rc = MMS::DataAccessor::getPrmFast(&out, blob.data(), uint32(blob.size()), nullptr, idx.data(),
                                        ch.data(), uint32(idx.size()));
    return out;
}

} // namespace MMS_accessor_test

#endif // MMS_ACCESSORTESTSUPPORT_H
