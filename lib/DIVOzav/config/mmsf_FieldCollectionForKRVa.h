// The field collection of the device model.
// Stand-in: it answers as if no device-control broker existed, so every field is null, until the
// collection over the broker's parameter memory is built here.
#ifndef MMSF_FIELDCOLLECTIONFORKRVA_H
#define MMSF_FIELDCOLLECTIONFORKRVA_H

#include "mmsf_FieldCollection.h"

namespace DIVOZAV {

class FieldCollectionForKRVa : public FieldCollection {
public:
    static constexpr uint32 E_NO_BROKER = 0x80000000u;

    // Both answer E_NO_BROKER.
    static uint32 initialize();
    static uint32 finalize();

    // Null for every id.
    [[nodiscard]] MMS::IField* field(unsigned int id) const override;
    // The null row for every id.
    [[nodiscard]] const T_FIELD_INFO& fieldInfo(unsigned int id) const override;
    // 18.
    [[nodiscard]] unsigned int fieldNum() const override;
    // 0.
    uint32 releaseAll() override;
};

} // namespace DIVOZAV

#endif // MMSF_FIELDCOLLECTIONFORKRVA_H
