/*
 * Builds one model's field table from the shared rows and holds its single cache. Ids 3, 5, 10 and
 * 15 carry kNoFieldRow, so the cache fetches nothing for them.
 */
#include "mmsf_FieldCollectionForKRVa.h"

#include "mmsf_ModelFieldCache.h"

namespace DIVOZAV {

const T_FIELD_INFO FieldCollectionForKRVa::m_FieldInfo[18] = {
    kAllFieldRows[0],  kAllFieldRows[1],  kAllFieldRows[2],  kNoFieldRow,       kAllFieldRows[4],  kNoFieldRow,
    kAllFieldRows[6],  kAllFieldRows[7],  kAllFieldRows[8],  kAllFieldRows[9],  kNoFieldRow,       kAllFieldRows[11],
    kAllFieldRows[12], kAllFieldRows[13], kAllFieldRows[14], kNoFieldRow,       kAllFieldRows[16], kAllFieldRows[17],
};

ModelFieldCache& FieldCollectionForKRVa::cache() {
    // constinit sets the cache up before any code runs, so first use needs no lock.
    static constinit ModelFieldCache s_cache("FieldCollectionForKRVa", "lib/DIVOzav/config/mmsf_FieldCollectionForKRVa",
                                             m_FieldInfo);
    return s_cache;
}

} // namespace DIVOZAV
