/*
 * Guards the diagnostics log with one process-wide mutex and mirrors the progress of diagnostics
 * into system parameters and model fields. The mutex state is a pointer and a separate presence
 * flag, both atomic: create sets them, destroy clears the flag alone, and begin and end read both.
 * The hooks work apart from that mutex: start and finish switch the run mode, while a command
 * change or end writes category, id and result to the model.
 */
#include "diagfrwk_Config.h"

#include "diagfrwk_DiagCommand.h"
#include "diagfrwk_DiagSend.h"
#include "hlib_HVariant.h"
#include "hlib_cfg.h"
#include "mmsf_FieldCollectionForZR.h"
#include "mmsf_MMSAddress.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"
#include "tms_TMSMutex.h"

#include <atomic>
#include <new>

namespace DiagFramework {

namespace {

const char kSourceFile[] = "lib/DiagFramework/config/diagfrwk_Config";
constexpr unsigned int kCreateFailLine = 30;
constexpr unsigned int kDestroyFailLine = 41;
constexpr unsigned int kBeginFailLine = 55;
constexpr unsigned int kEndFailLine = 68;

constexpr unsigned int kDiagnosticsField = 16;
const char kDiagnosticsRoot[] = "Diagnostics";
constexpr uint32 kRunModeNormal = 0;
constexpr uint32 kRunModeDiag = 2;
constexpr int32 kCommandRunning = 0, kCommandPassed = 1, kCommandFailed = 2;

// Never freed once made: a reader may hold it while the hosting thread finalizes the log.
std::atomic<TMS::TMSMutex*> gLogMutex{nullptr};
std::atomic<bool> gLogMutexPresent{false};

// Sets the parameter through the calling thread's own object. The result is that of the flush; the
// status of the set is dropped.
uint32 setRunMode(uint32 mode) {
    TMS::AbstractThread& self = TMS::getCurrentThread();
    (void)self.setSysParam("RunMode", 0, HVariant(mode));
    return self.flushSysParam();
}

// A channel of 0 or more selects the channel at level 0 of the address; -1 leaves the address
// without one, as for the two single "Control" values.
void write(const char* address, int32 channel, int32 value) {
    DIVOZAV::FieldCollectionForZR collection;
    DIVOZAV::MMSAddress a;
    (void)a.setAddress(&collection, kDiagnosticsField, kDiagnosticsRoot, address);
    if (channel >= 0) (void)a.setCh(0, static_cast<unsigned int>(channel));
    (void)a.setValue(HVariant(value), 0, 1, 0, 0, 0);
}

// The category is unsigned, so the cast makes 0x80000000 and above count as negative.
bool mirrorable(const DiagCommand& command) {
    return command.commandId() >= 0 && static_cast<int32>(command.category()) >= 0;
}

}  // namespace

uint32 createDiagLogMutex() {
    TMS::TMSMutex* m = gLogMutex.load(std::memory_order_acquire);
    // A valid mutex from an earlier create is used again, so create after destroy only raises the
    // flag.
    if (m == nullptr || !m->isValid()) {
        // An invalid one is left behind, not deleted: another thread may be inside it.
        TMS::TMSMutex* made = new (std::nothrow) TMS::TMSMutex("DiagLog");
        if (made == nullptr || !made->isValid()) {
            delete made;
            (void)hlib_cfg_dbgbrk(kSourceFile, kCreateFailLine);
            gLogMutexPresent.store(false, std::memory_order_release);
            return HLIB_E_FAIL;
        }
        gLogMutex.store(made, std::memory_order_release);
    }
    // Stored after the pointer. The readers load flag and pointer in the same order, so one that
    // sees true also sees the mutex.
    gLogMutexPresent.store(true, std::memory_order_release);
    return HLIB_OK;
}

uint32 destroyDiagLogMutex() {
    // The exchange lets one caller alone turn present into absent; a second destroy without a
    // create in between fails.
    if (!gLogMutexPresent.exchange(false, std::memory_order_acq_rel)) {
        (void)hlib_cfg_dbgbrk(kSourceFile, kDestroyFailLine);
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 beginDiagLogMutex() {
    const bool present = gLogMutexPresent.load(std::memory_order_acquire);
    TMS::TMSMutex* m = gLogMutex.load(std::memory_order_acquire);
    // The mutex is taken before presence is judged, so a begin that fails because the log is
    // absent may still hold it and needs its matching end.
    const uint32 r = m != nullptr ? m->begin() : HLIB_E_FAIL;
    if (!present || m == nullptr) {
        (void)hlib_cfg_dbgbrk(kSourceFile, kBeginFailLine);
        return HLIB_E_FAIL;
    }
    // Keeps the failure bit alone: a status of 0x80000005 becomes 0x80000000, and 5 becomes 0.
    return r & HLIB_E_FAIL;
}

uint32 endDiagLogMutex() {
    const bool present = gLogMutexPresent.load(std::memory_order_acquire);
    TMS::TMSMutex* m = gLogMutex.load(std::memory_order_acquire);
    // A task that does not hold it is refused by the mutex itself.
    const uint32 r = m != nullptr ? m->end() : HLIB_E_FAIL;
    if (!present || m == nullptr) {
        (void)hlib_cfg_dbgbrk(kSourceFile, kEndFailLine);
        return HLIB_E_FAIL;
    }
    return r & HLIB_E_FAIL;
}

uint32 onDiagStarted() {
    (void)setRunMode(kRunModeDiag);
    return sendOutputMessage("PASS: DIAG_START");
}

uint32 onDiagFinished() {
    (void)setRunMode(kRunModeNormal);
    return HLIB_OK;
}

// For command 62 of category 11 this writes 11, then 62, then 0 (running) to channel 62 of
// "Command/Result".
uint32 onCurrentDiagCommandChanged(const DiagCommand& command) {
    if (!mirrorable(command)) return HLIB_E_FAIL;
    write("Control/CurrentCategory", -1, static_cast<int32>(command.category()));
    write("Control/CurrentCommand", -1, command.commandId());
    write("Command/Result", command.commandId(), kCommandRunning);
    return HLIB_OK;
}

uint32 onDiagCommandFinished(const DiagCommand& command) {
    if (!mirrorable(command)) return HLIB_E_FAIL;
    // Results use the command id as channel, so each command keeps its own last result. Everything
    // but a pass, "not processed" included, is shown as 2.
    write("Command/Result", command.commandId(),
          command.diagResult() == DIAG_RESULT_PASS ? kCommandPassed : kCommandFailed);
    return HLIB_OK;
}

}  // namespace DiagFramework
