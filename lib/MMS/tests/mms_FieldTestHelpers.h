// Reads and writes of the test tree's "Level" through a field, and the lock calls of field
// operations, for the field tests.
#ifndef MMS_FIELDTESTHELPERS_H
#define MMS_FIELDTESTHELPERS_H

#include "hlib_HVariant.h"
#include "mms_IField.h"
#include "mms_Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MMS_test {

// The calls one field operation makes on a RecordingMutex, by the locks it takes.
using LockCalls = std::vector<std::string>;
inline LockCalls const kLocksNone{};
inline LockCalls const kLocksControl{"ctrlLock", "ctrlUnlock"};
inline LockCalls const kLocksRead{"ctrlLock", "getPrmLock", "getPrmUnlock", "ctrlUnlock"};
inline LockCalls const kLocksWrite{"ctrlLock", "setPrmLock", "setPrmUnlock", "ctrlUnlock"};
inline LockCalls const kLocksAll{"ctrlLock",     "setPrmLock",   "getPrmLock",
                                 "getPrmUnlock", "setPrmUnlock", "ctrlUnlock"};

// "Level": a u16 of 0..1000 step 5, default 100, written with factor 1.
inline uint32 setLevel(MMS::IField& field, char const* root, uint32 value, uint8 option = 0,
                       uint8 notifySetter = 0, uint32 setterId = 0) {
    uint32 const idx[1] = {4}, ch[1] = {0};
    return field.setPrmFast(HVariant(value), root, idx, ch, 1, 1, notifySetter, 0, option, setterId, nullptr,
                            0, nullptr);
}

inline uint32 getLevel(MMS::IField& field, char const* root) {
    uint32 const idx[1] = {4}, ch[1] = {0};
    HVariant out;
    EXPECT_EQ(field.getPrmFast(&out, nullptr, root, idx, ch, 1, 0, 0), MMS::MMS_OK);
    return out.toUInt32();
}

// Whether the subscriber has a dirty flag anywhere in the root.
inline bool changedFor(MMS::IField& field, char const* root, uint32 subscriberId) {
    uint8 dirty = 0;
    EXPECT_EQ(field.isChangedFast(&dirty, root, nullptr, nullptr, 0, 0, subscriberId), MMS::MMS_OK);
    return dirty != 0;
}

} // namespace MMS_test

#endif // MMS_FIELDTESTHELPERS_H
