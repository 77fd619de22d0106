/*
 * Defines the shared empty row and a flush that does nothing.
 */
#include "mmsf_FieldCollection.h"

namespace DIVOZAV {

const T_FIELD_INFO FieldCollection::m_NullInfo = {0xFFFFFFFFu, nullptr, nullptr, 0, 0};

uint32 flushStorage() { return 0; }

} // namespace DIVOZAV
