#include "mms_HVariantWrapper.h"

namespace MMS {

HVariantWrapper& HVariantWrapper::operator=(HVariant const& value) {
    if (m_variant != nullptr) {
        *m_variant = value;
    }
    if (m_array != nullptr) {
        // An index beyond the array is refused by the array itself; nothing else to report here.
        (void)m_array->setValue(m_index, value);
    }
    return *this;
}

} // namespace MMS
