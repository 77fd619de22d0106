// The field collection of the ZR device model: its fields fetched by name from the
// process-wide device-control broker, one cache and one semaphore for the whole class (see
// ModelFieldCollection).
#ifndef MMSF_FIELDCOLLECTIONFORZR_H
#define MMSF_FIELDCOLLECTIONFORZR_H

#include "mmsf_ModelFieldCache.h"

namespace DIVOZAV {

class FieldCollectionForZR : public ModelFieldCollection<FieldCollectionForZR> {
public:
    // Indexed by field id; an id the model lacks holds the row of id 0xFFFFFFFF with no names.
    static const T_FIELD_INFO m_FieldInfo[18];

private:
    friend class ModelFieldCollection<FieldCollectionForZR>;
    static ModelFieldCache& cache();
};

} // namespace DIVOZAV

#endif // MMSF_FIELDCOLLECTIONFORZR_H
