// A recording event trigger, a recording debug output, and fields whose roots are the test tree.
#ifndef MMS_TESTFIELD_H
#define MMS_TESTFIELD_H

#include "mms_Base.h"
#include "mms_TestTree.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace MMS_test {

struct TriggerCall {
    uint8 includeSetter;
    uint32 setterId;
    std::vector<uint32> subscribers;
    bool operator==(TriggerCall const& o) const {
        return includeSetter == o.includeSetter && setterId == o.setterId && subscribers == o.subscribers;
    }
};

// Walks each list it is handed with getTaskItem and records the call.
class RecordingTrigger : public MMS::IEventFlagTrigger {
public:
    uint32 trigger(uint8 includeSetter, uint32 setterId, MMS::T_TASK_LIST* list) override;
    std::vector<TriggerCall> calls;
};

// Everything printed through the debug print API (and so mmsAssertOutput) from now on.
class RecordingDebugOutput {
public:
    RecordingDebugOutput();
    ~RecordingDebugOutput();
    RecordingDebugOutput(RecordingDebugOutput const&) = delete;
    RecordingDebugOutput& operator=(RecordingDebugOutput const&) = delete;
    std::string text() const;
    // How often needle occurs in the text.
    size_t count(std::string const& needle) const;
};

// Adds roots of the given names, each the test tree under the top collection "TestRoot" with its
// node tables in the tree area, inside one build; the build is finished with setDefaults.
// Answers finishBuild's result (MMS_E_NODEFAULT: "Spare" has no default), or the first failure.
uint32 buildTestRoots(MMS::Base& field, std::initializer_list<char const*> names, uint8 setDefaults = 1);
// The same through the field interface alone (a locking field, say).
uint32 buildTestRoots(MMS::IField& field, std::initializer_list<char const*> names, uint8 setDefaults = 1);

} // namespace MMS_test

#endif // MMS_TESTFIELD_H
