#include "mmsf_FieldCollectionForZR.h"

#include "mmsf_ModelFieldCache.h"

namespace DIVOZAV {

const T_FIELD_INFO FieldCollectionForZR::m_FieldInfo[18] = {
    kAllFieldRows[0],  kAllFieldRows[1],  kAllFieldRows[2],  kAllFieldRows[3],  kAllFieldRows[4],  kAllFieldRows[5],
    kAllFieldRows[6],  kAllFieldRows[7],  kAllFieldRows[8],  kAllFieldRows[9],  kAllFieldRows[10], kAllFieldRows[11],
    kAllFieldRows[12], kAllFieldRows[13], kAllFieldRows[14], kAllFieldRows[15], kAllFieldRows[16], kAllFieldRows[17],
};

ModelFieldCache& FieldCollectionForZR::cache() {
    static constinit ModelFieldCache s_cache("FieldCollectionForZR", "lib/DIVOzav/config/mmsf_FieldCollectionForZR",
                                             m_FieldInfo);
    return s_cache;
}

uint32 FieldCollectionForZR::initialize() { return cache().initialize(); }

uint32 FieldCollectionForZR::finalize() { return cache().finalize(); }

MMS::IField* FieldCollectionForZR::field(unsigned int id) const { return cache().field(id); }

const T_FIELD_INFO& FieldCollectionForZR::fieldInfo(unsigned int id) const { return cache().fieldInfo(id); }

unsigned int FieldCollectionForZR::fieldNum() const { return kModelFieldNum; }

uint32 FieldCollectionForZR::releaseAll() { return 0; }

uint32 FieldCollectionForZR::beginMutex() const { return cache().beginMutex(); }

uint32 FieldCollectionForZR::endMutex() const { return cache().endMutex(); }

} // namespace DIVOZAV
