/*
 * Gives concrete plug-ins their default answers and the attach step. A plug-in overrides
 * getAddrTable and the callbacks it wants; attached() then stores the wrapper and has it resolve
 * the table, and detached() drops the pointer again.
 */
#include "mms_BasedPlugin.h"

#include "mms_CollectionWrapper.h"
#include "mms_Function.h"
#include "mms_Result.h"

namespace MMS {

namespace {

// Plug-in answers are ints; the failure codes keep their bits.
int asAnswer(uint32 code) {
    return static_cast<int>(code);
}

} // namespace

int BasedPlugin::execute(HVariant const&, HVariant const*, unsigned int, unsigned int const*, unsigned int const*,
                         unsigned int, ILinkReason&, MMS_PLUGIN_STRUCT*) {
    return asAnswer(MMS_E_MISSING);
}

int BasedPlugin::getDefault(HVariant*, unsigned int, unsigned int const*, unsigned int const*, unsigned int,
                            MMS_PLUGIN_STRUCT*) const {
    return asAnswer(MMS_E_MISSING);
}

unsigned int BasedPlugin::getAddrTable(PLUGIN_ADDR_INFO**, unsigned int*) {
    return MMS_E_MISSING;
}

unsigned int BasedPlugin::attached(CollectionWrapper* wrapper) {
    if (wrapper == nullptr) {
        return MMS_E_BADARG;
    }
    if (m_wrapper != nullptr) {
        return MMS_E_STATE;
    }
    m_wrapper = wrapper;
    // Needs m_wrapper to be set already, because the conversion goes through it; a failure is
    // therefore undone by detached().
    unsigned int const rc = cnvStringToFastAddr();
    if (mmsFailed(rc)) {
        (void)detached();
        return rc;
    }
    return MMS_OK;
}

unsigned int BasedPlugin::detached() {
    m_wrapper = nullptr;
    return MMS_OK;
}

unsigned int BasedPlugin::cnvStringToFastAddr() {
    PLUGIN_ADDR_INFO* table = nullptr;
    unsigned int count = 0;
    // The default getAddrTable answers MMS_E_MISSING, so a plug-in that doesn't override it can't
    // attach.
    if (mmsFailed(getAddrTable(&table, &count)) || table == nullptr || count < 1 || m_wrapper == nullptr) {
        return MMS_E_NOMEM;
    }
    bool anyConverted = false;
    unsigned int last = MMS_OK;
    for (unsigned int i = 0; i < count; ++i) {
        PLUGIN_ADDR_INFO& entry = table[i];
        entry.levels = 0;
        unsigned int const length = mmsStrnlen(entry.address, 120);
        last = m_wrapper->cnvStrToFastAddr(entry.fastAddress, &entry.levels, 5, entry.address, length);
        entry.converted = (entry.address != nullptr && !mmsFailed(last)) ? 1 : 0;
        anyConverted = anyConverted || entry.converted != 0;
    }
    if (!anyConverted) {
        return MMS_E_NOMEM;
    }
    // At least one entry has converted here, so a failure of the last entry must not fail the
    // attach. A success code of the last entry is passed on as it is.
    return mmsFailed(last) ? MMS_OK : last;
}

} // namespace MMS
