/*
 * Builds the ZR model's field table, which takes all 18 shared rows, and holds the one cache
 * behind the class.
 */
#include "mmsf_FieldCollectionForZR.h"

#include "mmsf_ModelFieldCache.h"

namespace DIVOZAV {

const T_FIELD_INFO FieldCollectionForZR::m_FieldInfo[18] = {
    kAllFieldRows[0],  kAllFieldRows[1],  kAllFieldRows[2],  kAllFieldRows[3],  kAllFieldRows[4],  kAllFieldRows[5],
    kAllFieldRows[6],  kAllFieldRows[7],  kAllFieldRows[8],  kAllFieldRows[9],  kAllFieldRows[10], kAllFieldRows[11],
    kAllFieldRows[12], kAllFieldRows[13], kAllFieldRows[14], kAllFieldRows[15], kAllFieldRows[16], kAllFieldRows[17],
};

ModelFieldCache& FieldCollectionForZR::cache() {
    // A function-local static: each call returns this same object, kept until the process ends.
    static constinit ModelFieldCache s_cache("FieldCollectionForZR", "lib/DIVOzav/config/mmsf_FieldCollectionForZR",
                                             m_FieldInfo);
    return s_cache;
}

} // namespace DIVOZAV
