// The field collection of the ZR device model: its fields fetched by name from the process-wide
// device-control broker.
//
// The state belongs to the class, not to an instance: one field cache and one semaphore shared
// by every instance, created by the first initialize and kept for the life of the process. Any
// instance's finalize therefore gives back the cached fields of every instance of this class.
#ifndef MMSF_FIELDCOLLECTIONFORZR_H
#define MMSF_FIELDCOLLECTIONFORZR_H

#include "mmsf_FieldCollection.h"

namespace DIVOZAV {

class ModelFieldCache;

class FieldCollectionForZR : public FieldCollection {
public:
    // Fetches every field of the model from the broker; an id the broker does not hand out stays
    // null. 0.
    static uint32 initialize();
    // Gives every cached field back to the broker. 0x80000000 when initialize never created the
    // class semaphore.
    static uint32 finalize();

    // The cached field; null before initialize, above id 17 and for an id the model lacks.
    [[nodiscard]] MMS::IField* field(unsigned int id) const override;
    // The model's row of that id, or m_NullInfo.
    [[nodiscard]] const T_FIELD_INFO& fieldInfo(unsigned int id) const override;
    // 18.
    [[nodiscard]] unsigned int fieldNum() const override;
    // Keeps the cached fields. 0.
    uint32 releaseAll() override;

    // Hold the class semaphore across several calls. field() takes it too: calling it between
    // the two on one thread waits for ever.
    uint32 beginMutex() const;
    uint32 endMutex() const;

    // Indexed by field id; an id the model lacks holds the row of id 0xFFFFFFFF with no names.
    static const T_FIELD_INFO m_FieldInfo[18];

private:
    static ModelFieldCache& cache();
};

} // namespace DIVOZAV

#endif // MMSF_FIELDCOLLECTIONFORZR_H
