/*
 * Passes import marks on to the task item list with the holder's stored notify mode, own id and
 * include-own setting, or answers MMS_E_BADARG without a list.
 */
#include "mms_DirtyFlagHolder.h"

#include "mms_Result.h"
#include "mms_TaskItemList.h"

namespace MMS {

uint32 DirtyFlagHolder::setImportFlag(uint32 bit) {
    if (m_list == nullptr) {
        return MMS_E_BADARG;
    }
    return m_list->setImportFlag(m_notifyMode, bit, m_ownId, m_includeOwn);
}

uint32 DirtyFlagHolder::setImportSearcher(uint32 bit) {
    if (m_list == nullptr) {
        return MMS_E_BADARG;
    }
    return m_list->setImportSearcher(m_notifyMode, bit, m_ownId, m_includeOwn);
}

} // namespace MMS
