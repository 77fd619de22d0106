/*
 * Forwards set() to one attached notifier; attach() never replaces it, so the single release() in
 * the destructor matches the single successful attach, and a refused notifier stays with the
 * caller.
 */
#include "mms_SetOrderNotifyWrapper.h"

#include "mms_Result.h"

namespace MMS {

SetOrderNotifyWrapper::~SetOrderNotifyWrapper() {
    if (m_notifier != nullptr) {
        (void)m_notifier->release();
    }
}

uint32 SetOrderNotifyWrapper::attach(OrderedNotify::ISetOrderedNotify* notifier) {
    if (notifier == nullptr || m_notifier != nullptr) {
        return MMS_E_FAIL;
    }
    m_notifier = notifier;
    return MMS_OK;
}

uint32 SetOrderNotifyWrapper::set(uint32 index) {
    return m_notifier != nullptr ? m_notifier->notify(index) : MMS_OK;
}

} // namespace MMS
