#include "mmsf_FieldCollectionForKRVa.h"

namespace DIVOZAV {

uint32 FieldCollectionForKRVa::initialize() { return E_NO_BROKER; }

uint32 FieldCollectionForKRVa::finalize() { return E_NO_BROKER; }

MMS::IField* FieldCollectionForKRVa::field(unsigned int) const { return nullptr; }

const T_FIELD_INFO& FieldCollectionForKRVa::fieldInfo(unsigned int) const { return m_NullInfo; }

unsigned int FieldCollectionForKRVa::fieldNum() const { return 18; }

uint32 FieldCollectionForKRVa::releaseAll() { return 0; }

} // namespace DIVOZAV
