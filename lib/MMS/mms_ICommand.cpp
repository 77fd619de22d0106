/*
 * Runs one operation on the pointer slot of a tree node. Every execute first resolves the slot
 * through distinguish and returns MMS_E_BADARG without touching slot or outputs when there is
 * none. The commands that report do so through readSlot, before any change to the slot.
 */
#include "mms_ICommand.h"

#include "mms_Result.h"

namespace MMS {

namespace {

uint32 readSlot(void** slot, uint8 category, void** outPointer, uint8* outCategory) {
    if (outPointer != nullptr) {
        *outPointer = *slot;
    }
    if (outCategory != nullptr) {
        *outCategory = category;
    }
    return MMS_OK;
}

} // namespace

// The category alone selects the cast, so it must match the node: the pointer lies behind two size
// fields in T_COL_INFO but at the start of T_PRM_INFO.
void** ICommand::distinguish(uint8 category, void* node) {
    if (node == nullptr) {
        return nullptr;
    }
    if (category == MMS_NODE_COLLECTION) {
        return &static_cast<T_COL_INFO*>(node)->pointer;
    }
    if (category == MMS_NODE_PARAMETER) {
        return &static_cast<T_PRM_INFO*>(node)->pointer;
    }
    return nullptr;
}

uint32 SetCommand::execute(uint8 category, void* node) {
    void** const slot = distinguish(category, node);
    if (slot == nullptr) {
        return MMS_E_BADARG;
    }
    *slot = m_pointer;
    return MMS_OK;
}

uint32 GetCommand::execute(uint8 category, void* node) {
    void** const slot = distinguish(category, node);
    if (slot == nullptr) {
        return MMS_E_BADARG;
    }
    return readSlot(slot, category, m_outPointer, m_outCategory);
}

uint32 UnsetCommand::execute(uint8 category, void* node) {
    void** const slot = distinguish(category, node);
    if (slot == nullptr) {
        return MMS_E_BADARG;
    }
    (void)readSlot(slot, category, m_outPointer, m_outCategory);
    *slot = nullptr;
    return MMS_OK;
}

uint32 AssignCommand::execute(uint8 category, void* node) {
    void** const slot = distinguish(category, node);
    if (slot == nullptr) {
        return MMS_E_BADARG;
    }
    (void)readSlot(slot, category, m_outPointer, m_outCategory);
    // The outputs already hold the earlier state, so a null answer tells the caller that the slot
    // was free.
    if (*slot == nullptr) {
        *slot = m_pointer;
    }
    return MMS_OK;
}

} // namespace MMS
