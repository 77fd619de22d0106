// A write target for one value: a variant, an element of a variant array, or both.
#ifndef MMS_HVARIANTWRAPPER_H
#define MMS_HVARIANTWRAPPER_H

#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"

namespace MMS {

class HVariantWrapper {
public:
    HVariantWrapper(HVariant* variant, HVariantArray* array, uint32 index)
        : m_variant(variant), m_array(array), m_index(index) {}

    // Assigns to the variant when one is given, then stores into the array element (converted to
    // the array's element type) when an array is given.
    HVariantWrapper& operator=(HVariant const& value);

    HVariant* variant() const { return m_variant; }
    HVariantArray* array() const { return m_array; }
    uint32 index() const { return m_index; }

private:
    HVariant* m_variant;
    HVariantArray* m_array;
    uint32 m_index;
};

} // namespace MMS

#endif // MMS_HVARIANTWRAPPER_H
