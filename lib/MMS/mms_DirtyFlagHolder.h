// Marks one bit in the bitmaps of every subscriber that should see a write.
#ifndef MMS_DIRTYFLAGHOLDER_H
#define MMS_DIRTYFLAGHOLDER_H

#include "hlib_defs.h"
#include "mms_Result.h"
#include "mms_TaskItemList.h"

namespace MMS {

class IDirtyFlagHolder {
public:
    virtual ~IDirtyFlagHolder() = default;
    virtual uint32 set(uint32 bit) = 0;
    virtual uint32 setImportFlag(uint32 bit) = 0;
    virtual uint32 setImportSearcher(uint32 bit) = 0;
};

class DirtyFlagHolder final : public IDirtyFlagHolder {
public:
    DirtyFlagHolder(TaskItemList* list, uint8 includeOwn, uint32 ownId)
        : m_list(list), m_includeOwn(includeOwn), m_ownId(ownId) {}
    DirtyFlagHolder(TaskItemList* list, uint32 notifyMode, uint8 includeOwn, uint32 ownId)
        : m_list(list), m_notifyMode(notifyMode), m_includeOwn(includeOwn), m_ownId(ownId) {}

    void changeSubscribeMode(uint32 notifyMode) { m_notifyMode = notifyMode; }
    void changeLocalFlagMode(bool on) { m_localFlag = on ? 1 : 0; }

    // MMS_E_BADARG without a list. Inline, so that a caller holding this type marks without a
    // virtual call.
    uint32 set(uint32 bit) override {
        if (m_list == nullptr) {
            return MMS_E_BADARG;
        }
        return m_list->setDirtyFlag(m_notifyMode, bit, m_ownId, m_includeOwn, m_localFlag);
    }
    uint32 setImportFlag(uint32 bit) override;
    uint32 setImportSearcher(uint32 bit) override;

private:
    TaskItemList* m_list;
    uint32 m_notifyMode = 0;
    uint8 m_includeOwn;
    uint32 m_ownId;
    uint8 m_localFlag = 0;
};

} // namespace MMS

#endif // MMS_DIRTYFLAGHOLDER_H
