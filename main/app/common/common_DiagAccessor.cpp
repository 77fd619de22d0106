/*
 * Maps diagnostic command names to ids, which are their positions in a fixed table, and records
 * replies in a process-wide list that a single mutex guards.
 */
#include "common_DiagAccessor.h"

#include <cstring>
#include <mutex>

namespace DiagFramework {

namespace {

// Names the player thread's diagnostic requests use, in table order.
constexpr const char* kCommands[] = {"DSP_FPGA_AUDIO", "SLOT_AUDIO", "ANALOG_ROUTING_", "FS_96", "FS_48"};

// Built at first use, so a call during static initialisation finds a live mutex.
std::mutex& repliesLock() {
    static std::mutex m;
    return m;
}

std::vector<DiagAccessor::Reply>& stored() {
    static std::vector<DiagAccessor::Reply> r;
    return r;
}

}  // namespace

// Matches exactly: "SLOT_AUDIO" gives 1, and null gives kUnknownCommand.
uint32 DiagAccessor::getCommandId(const char* name) {
    if (name == nullptr) return kUnknownCommand;
    for (uint32 i = 0; i < sizeof kCommands / sizeof kCommands[0]; ++i) {
        if (std::strcmp(kCommands[i], name) == 0) return i;
    }
    return kUnknownCommand;
}

uint32 DiagAccessor::replyDiagResult(uint32 commandId, uint32 sequenceNo, uint32 result, const char* message) {
    const std::lock_guard<std::mutex> lock(repliesLock());
    // The flag keeps a null message apart from an empty one, as both are stored as empty text.
    stored().push_back(Reply{commandId, sequenceNo, result, message != nullptr ? message : "", message != nullptr});
    return 0;
}

std::vector<DiagAccessor::Reply> DiagAccessor::replies() {
    const std::lock_guard<std::mutex> lock(repliesLock());
    return stored();
}

void DiagAccessor::clearReplies() {
    const std::lock_guard<std::mutex> lock(repliesLock());
    stored().clear();
}

}  // namespace DiagFramework
