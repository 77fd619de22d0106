/*
 * Captures what the tested code hands to event triggers and prints to the debug console, and
 * builds fields whose roots hold the test tree. Console output arrives at one process-wide
 * channel, whose text and recording flag are shared by all RecordingDebugOutput objects:
 * construction clears the text and starts recording, destruction stops it. Both buildTestRoots
 * overloads run startBuild, then createRoot and the tree for each name, then a single finishBuild;
 * they differ in whether the nodes are added on the root itself or through the field.
 */
#include "mms_TestField.h"

#include "dbgc_stdapi.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "oswrap.h"

#include <mutex>

namespace MMS_test {

// Drains the list with getTaskItem until it answers null and keeps only the ids, so a recorded
// call can be compared after the list is gone.
uint32 RecordingTrigger::trigger(uint8 includeSetter, uint32 setterId, MMS::T_TASK_LIST* list) {
    TriggerCall call{includeSetter, setterId, {}};
    while (MMS::T_TASK_ITEM const* item = MMS::getTaskItem(list)) {
        call.subscribers.push_back(item->id);
    }
    calls.push_back(call);
    return 0;
}

namespace {

// One channel for the whole process: the print API cannot take a channel back.
class Channel : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return 0; }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char*, unsigned int, unsigned int* received) override {
        *received = 0;
        return 0;
    }
    uint32 send(unsigned char const* data, unsigned int size, unsigned int* sent) override {
        std::lock_guard<std::mutex> g(lock);
        // Output that arrives outside a recording is dropped but still reported as fully sent, so
        // printing code sees no difference.
        if (recording) {
            text.append(reinterpret_cast<char const*>(data), size);
        }
        *sent = size;
        return 0;
    }
    uint32 flush() override { return 0; }

    mutable std::mutex lock;
    bool recording = false;
    std::string text;
};

Channel& channel() {
    // The initializer of a static local runs once even when threads race here, so the channel is
    // registered a single time, before any caller gets it.
    static Channel* c = [] {
        static Channel instance;
        (void)oswrap_init();
        (void)dbgAddLowIO(instance);
        return &instance;
    }();
    return *c;
}

} // namespace

RecordingDebugOutput::RecordingDebugOutput() {
    Channel& c = channel();
    std::lock_guard<std::mutex> g(c.lock);
    // Recorders share this text, so keep one alive at a time: a second would wipe what the first
    // had collected, and the first to end stops recording for both.
    c.text.clear();
    c.recording = true;
}

RecordingDebugOutput::~RecordingDebugOutput() {
    Channel& c = channel();
    std::lock_guard<std::mutex> g(c.lock);
    c.recording = false;
}

std::string RecordingDebugOutput::text() const {
    Channel& c = channel();
    std::lock_guard<std::mutex> g(c.lock);
    return c.text;
}

size_t RecordingDebugOutput::count(std::string const& needle) const {
    // Searches a copy, so the channel's lock is not held during the count.
    std::string const all = text();
    size_t n = 0;
    // Matches do not overlap, as the search resumes behind the last one: "aa" occurs twice in
    // "aaaa".
    for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

uint32 buildTestRoots(MMS::Base& field, std::initializer_list<char const*> names, uint8 setDefaults) {
    uint32 rc = field.startBuild();
    if (MMS::mmsFailed(rc)) {
        return rc;
    }
    TestTreeSizes const sizes = testTreeArea();
    for (char const* name : names) {
        rc = field.createRoot(name, kTestRootName, sizes.maxCollections, sizes.maxParameters,
                              sizes.stringPool);
        if (MMS::mmsFailed(rc)) {
            return rc;
        }
        // createRoot answers only a result code, so the root is fetched by its name before nodes
        // can be added to it.
        MMS::Root* root = field.searchedRootCollection(name);
        if (root == nullptr) {
            return MMS::MMS_E_MISSING;
        }
        rc = addTestTree(*root);
        if (MMS::mmsFailed(rc)) {
            return rc;
        }
    }
    return field.finishBuild(setDefaults);
}

uint32 buildTestRoots(MMS::IField& field, std::initializer_list<char const*> names, uint8 setDefaults) {
    uint32 rc = field.startBuild();
    if (MMS::mmsFailed(rc)) {
        return rc;
    }
    TestTreeSizes const sizes = testTreeArea();
    for (char const* name : names) {
        rc = field.createRoot(name, kTestRootName, sizes.maxCollections, sizes.maxParameters,
                              sizes.stringPool);
        // IField is used without a Root pointer here, so the nodes are addressed by the root's
        // name.
        if (!MMS::mmsFailed(rc)) {
            rc = addTestTree(field, name);
        }
        if (MMS::mmsFailed(rc)) {
            return rc;
        }
    }
    return field.finishBuild(setDefaults);
}

} // namespace MMS_test
