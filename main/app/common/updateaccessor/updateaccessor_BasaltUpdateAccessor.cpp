/*
 * Holds one accessor per update target in a global table and turns changes to its state into
 * messages for two other threads: "HUI" hears what changed, "SlotControl" is asked to start or
 * abort. A setter stores the new value under the accessor's mutex, releases it, and then announces
 * the change if the calling thread is in update mode. A message that cannot be delivered at once
 * goes to the accessor's pending list, which empties only through repeated calls of the cyclic
 * function. Lookups fall back to a shared null accessor before initialization and after
 * finalization.
 */
#include "updateaccessor_BasaltUpdateAccessor.h"

#include "hlib_cfg.h"
#include "hlib_string.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <cstring>
#include <new>

namespace BASALT {

namespace {

constexpr const char* kSourceFile = "main/app/common/updateaccessor/updateaccessor_BasaltUpdateAccessor.cpp";

// Each target's text and "UpdateState/" row; no text begins with another, so a text names one
// target whatever follows it.
struct TargetRow {
    const char* text;
    const char* stateKey;
};
// Indexed by UpdateTarget, so the rows must keep the enum's order: index 4 has to be FPGA. The
// extra last row belongs to the null target, index 9, and is left out of text lookups.
constexpr TargetRow kTargets[UPDATE_TARGET_COUNT + 1] = {
    {"MAIN", "UpdateState/MAIN"},       {"ModuleA", "UpdateState/ModuleA"}, {"ModuleB", "UpdateState/ModuleB"},
    {"ModuleC", "UpdateState/ModuleC"}, {"FPGA", "UpdateState/FPGA"},       {"CARD", "UpdateState/CARD"},
    {"DANTE", "UpdateState/DANTE"},     {"DSP", "UpdateState/DSP"},         {"ModuleD", "UpdateState/ModuleD"},
    {"", "UpdateState/"},
};

// Indexed by UpdateStatus, 0 to 8. A status added after EndAbort needs a name here and a new upper
// bound in updateStatusName() and setStatus().
constexpr const char* kStatusNames[] = {"Invalid",    "None",    "WaitReady", "Ready",   "Updating",
                                        "EndSuccess", "EndFail", "EndDead",   "EndAbort"};

constexpr const char* kHuiThread = "HUI";
constexpr const char* kSlotControlThread = "SlotControl";
constexpr uint32 kRunModeUpdate = 3;

BasaltUpdateAccessor* gAccessors[UPDATE_TARGET_COUNT] = {};

// Made on first use and kept for the process: get() never answers null.
BasaltUpdateAccessor& nullAccessor() {
    static BasaltUpdateAccessor* const accessor = new BasaltUpdateAccessor(UPDATE_TARGET_NONE);
    return *accessor;
}

// Lives outside any accessor, so getUpdateInfo() can return a reference for a missing key without
// inserting an entry into the map.
const HVariant& invalidValue() {
    static const HVariant* const value = new HVariant();
    return *value;
}

bool running(const TMS::AbstractThread& thread) { return thread.status() >= TMS::STOP; }

// The result of the read is ignored; the validity of the value decides instead, so a "RunMode"
// that yields no valid value counts as not being in update mode.
bool updateMode(const TMS::AbstractThread& thread) {
    if (!running(thread)) return false;
    HVariant mode;
    (void)thread.getSysParam(mode, "RunMode", 0);
    return mode.isValid() && mode.toUInt32() == kRunModeUpdate;
}

// Statuses that do not hold the device in update mode. A target in EndFail, EndDead or EndAbort
// does hold it, just like one still waiting or updating.
bool endsUpdate(UpdateStatus status) {
    return status == UPDATE_STATUS_INVALID || status == UPDATE_STATUS_NONE || status == UPDATE_STATUS_END_SUCCESS;
}

}  // namespace

const char* updateTargetText(UpdateTarget target) {
    return target < UPDATE_TARGET_COUNT ? kTargets[target].text : "";
}

const char* updateStatusName(UpdateStatus status) {
    return status <= UPDATE_STATUS_END_ABORT ? kStatusNames[status] : "";
}

// Finalizing first keeps a second call from leaking the old accessors, but it also invalidates
// target pointers obtained earlier from get(). Statuses start again at Invalid.
uint32 initializeBasaltUpdate() {
    (void)finalizeBasaltUpdate();
    (void)nullAccessor();
    // A failed allocation leaves a null slot and is not reported; get() then answers with the null
    // accessor for that target.
    for (uint32 t = 0; t < UPDATE_TARGET_COUNT; ++t)
        gAccessors[t] = new (std::nothrow) BasaltUpdateAccessor(static_cast<UpdateTarget>(t));
    return HLIB_OK;
}

// Messages still pending in an accessor are destroyed with it. Clearing each slot makes a later
// get() fall back to the null accessor instead of returning a deleted one.
uint32 finalizeBasaltUpdate() {
    for (BasaltUpdateAccessor*& a : gAccessors) {
        delete a;
        a = nullptr;
    }
    return HLIB_OK;
}

// Must be called again and again: three messages pending for one target need at least three calls,
// more if a delivery fails.
uint32 cyclicProcessBasaltUpdate() {
    for (BasaltUpdateAccessor* a : gAccessors)
        if (a != nullptr) (void)a->sendPendingMessage();
    return HLIB_OK;
}

// Progress starts at 0 of 0 and abort at disabled. Setting those same values on a fresh accessor
// is no change and therefore announces nothing.
BasaltUpdateAccessor::BasaltUpdateAccessor(UpdateTarget target)
    : m_target(target),
      m_withInfo(false),
      m_status(UPDATE_STATUS_INVALID),
      m_numerator(0),
      m_denominator(0),
      m_abortEnable(false),
      m_mutex("UpdateAccessor") {}

BasaltUpdateAccessor::~BasaltUpdateAccessor() {}

BasaltUpdateAccessor* BasaltUpdateAccessor::get(UpdateTarget target) {
    if (target < UPDATE_TARGET_COUNT && gAccessors[target] != nullptr) return gAccessors[target];
    return &nullAccessor();
}

BasaltUpdateAccessor* BasaltUpdateAccessor::get(const char* text) {
    if (text != nullptr) {
        for (uint32 t = 0; t < UPDATE_TARGET_COUNT; ++t) {
            const char* own = kTargets[t].text;
            // Compares only as many characters as the table text has: "FPGA_2" is checked over 4
            // characters and gives target 4.
            if (hlib_strncmp(text, own, static_cast<uint32>(std::strlen(own))) == 0)
                return get(static_cast<UpdateTarget>(t));
        }
    }
    return &nullAccessor();
}

BasaltUpdateAccessor* BasaltUpdateAccessor::get(const HVariant& text) { return get(text.toString()); }

// Reads the same "Target" field that request() and makeAnnouncement() write, so a receiver gets
// back to the sender's accessor.
BasaltUpdateAccessor* BasaltUpdateAccessor::get(const TMS::AbstractMessage& message) {
    return get(message.data("Target"));
}

// Staying in the same status is refused too. None, EndSuccess, EndDead and EndAbort have no way
// out, so such a target needs a new accessor to start over. EndFail allows a retry: Updating,
// EndFail, Ready, Updating. Updating can be entered only from Ready.
bool BasaltUpdateAccessor::canChangeStatus(UpdateStatus from, UpdateStatus to) {
    switch (from) {
    case UPDATE_STATUS_INVALID:
        return to == UPDATE_STATUS_NONE || to == UPDATE_STATUS_WAIT_READY || to == UPDATE_STATUS_READY ||
               to == UPDATE_STATUS_END_SUCCESS;
    case UPDATE_STATUS_WAIT_READY:
        return to == UPDATE_STATUS_READY || to == UPDATE_STATUS_END_ABORT;
    case UPDATE_STATUS_READY:
        return to == UPDATE_STATUS_UPDATING || to == UPDATE_STATUS_END_ABORT;
    case UPDATE_STATUS_UPDATING:
        return to == UPDATE_STATUS_END_SUCCESS || to == UPDATE_STATUS_END_FAIL || to == UPDATE_STATUS_END_DEAD ||
               to == UPDATE_STATUS_END_ABORT;
    case UPDATE_STATUS_END_FAIL:
        return to == UPDATE_STATUS_WAIT_READY || to == UPDATE_STATUS_READY;
    default:
        return false;
    }
}

UpdateStatus BasaltUpdateAccessor::getStatus() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_status;
}

unsigned int BasaltUpdateAccessor::getNumerator() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_numerator;
}

unsigned int BasaltUpdateAccessor::getDenominator() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_denominator;
}

// Reads both numbers under one lock, so they belong together. Separate calls of getNumerator() and
// getDenominator() could straddle a setProgress() and mix an old value with a new one.
uint32 BasaltUpdateAccessor::getProgress(unsigned int& numerator, unsigned int& denominator) const {
    TMS::TMSScopedLock lock(m_mutex);
    numerator = m_numerator;
    denominator = m_denominator;
    return HLIB_OK;
}

bool BasaltUpdateAccessor::isAbortEnable() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_abortEnable;
}

const HVariant& BasaltUpdateAccessor::getLastError() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_lastError;
}

const BasaltUpdateAccessor::InfoMap& BasaltUpdateAccessor::getUpdateInfoMap() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_info;
}

const HVariant& BasaltUpdateAccessor::getUpdateInfo(const std::string& key) const {
    TMS::TMSScopedLock lock(m_mutex);
    InfoMap::const_iterator it = m_info.find(key);
    return it == m_info.end() ? invalidValue() : it->second;
}

// Depends on the calling thread alone; the accessor it is called on makes no difference.
bool BasaltUpdateAccessor::isUpdateMode() const { return updateMode(TMS::getCurrentThread()); }

// Claims the target's "UpdateState/" row. The row must be readable and 0; success sets it to 1, or
// to 2 with info, so a second registration fails until the row is back at 0. The status is left
// alone.
uint32 BasaltUpdateAccessor::registerUpdateInfo(bool withInfo, const InfoMap& info) {
    TMS::AbstractThread& self = TMS::getCurrentThread();
    if (!running(self)) return E_FAIL;
    const char* key = kTargets[m_target <= UPDATE_TARGET_COUNT ? m_target : UPDATE_TARGET_COUNT].stateKey;
    HVariant state;
    (void)self.getSysParam(state, key, 0);
    if (!state.isValid() || state.toUInt32() != 0) return E_FAIL;
    {
        TMS::TMSScopedLock lock(m_mutex);
        m_withInfo = withInfo;
        if (withInfo) {
            m_info = info;
            // Only a whole number is a count; text or a fraction is refused, never read as 0.
            const HVariant& d = getUpdateInfo("Denominator");
            bool ok = false;
            uint32 value = 0;
            // A signed count is accepted if it is not negative: 200 is stored as 200, while -1
            // leaves ok false and is refused. Without the sign test the cast would turn -1 into
            // 4294967295.
            if (d.getType() == HVariant::UINT) {
                value = d.toUInt32(&ok);
            } else if (d.getType() == HVariant::SINT && d.toInt32() >= 0) {
                value = static_cast<uint32>(d.toInt32(&ok));
            }
            if (!ok) return E_FAIL;
            m_denominator = value;
        }
    }
    if (HLIB_FAILED(self.setSysParam(key, 0, HVariant(withInfo ? 2 : 1)))) return E_FAIL;
    (void)self.flushSysParam();
    return HLIB_OK;
}

// Supplies the fields common to all announcements; the setters add their own, such as "Prev" and
// "Current". No lock is needed because m_target is const.
TMS::AbstractMessage BasaltUpdateAccessor::makeAnnouncement(const char* command) const {
    TMS::AbstractMessage m(TMS::MESSAGE_USER, kAnnounceMessageId);
    (void)m.addData("CommandName", command);
    (void)m.addData("Target", updateTargetText(m_target));
    return m;
}

// Takes the mutex itself, so callers have released it by then. Adding only at the back matters:
// sendPendingMessage() counts on the front entry staying put while it sends.
void BasaltUpdateAccessor::appendPending(const char* thread, const TMS::AbstractMessage& message) {
    TMS::TMSScopedLock lock(m_mutex);
    m_pending.emplace_back(thread, message);
}

// A message is queued only when sending fails. If "HUI" is not running it is dropped, yet the
// value the setter has already stored remains.
uint32 BasaltUpdateAccessor::announce(const TMS::AbstractMessage& message) {
    TMS::AbstractThread& hui = TMS::getThreadByName(kHuiThread);
    if (!running(hui)) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return E_FAIL;
    }
    if (!HLIB_FAILED(hui.sendMessageWithWaiting(message))) return HLIB_OK;
    appendPending(kHuiThread, message);
    return 1;
}

uint32 BasaltUpdateAccessor::setStatus(UpdateStatus status) {
    if (status > UPDATE_STATUS_END_ABORT) return E_FAIL;
    UpdateStatus previous;
    {
        // Check and change share one lock. If two threads move Ready to Updating at once, the
        // second finds Updating and is refused.
        TMS::TMSScopedLock lock(m_mutex);
        if (!canChangeStatus(m_status, status)) return E_FAIL;
        previous = m_status;
        m_status = status;
    }
    uint32 r = HLIB_OK;
    if (isUpdateMode()) {
        TMS::AbstractMessage m = makeAnnouncement("Status");
        (void)m.addData("Prev", updateStatusName(previous));
        (void)m.addData("Current", updateStatusName(status));
        r = announce(m);
        if (r != HLIB_OK) return r;
    }
    // The null accessor is excluded, so a status set on it cannot end update mode.
    if (status == UPDATE_STATUS_END_SUCCESS && isValid()) endUpdateModeWhenAllDone();
    return HLIB_OK;
}

// If MAIN succeeds while DSP is still Updating, nothing happens; DSP's own success then finds
// every target done and writes 0 to "RunMode". Targets that never took part are still Invalid and
// do not block this.
void BasaltUpdateAccessor::endUpdateModeWhenAllDone() {
    for (BasaltUpdateAccessor* a : gAccessors)
        if (a != nullptr && !endsUpdate(a->getStatus())) return;
    TMS::AbstractThread& self = TMS::getCurrentThread();
    (void)self.setSysParam("RunMode", 0, HVariant(0));
    (void)self.flushSysParam();
}

uint32 BasaltUpdateAccessor::setProgress(unsigned int numerator, unsigned int denominator) {
    {
        TMS::TMSScopedLock lock(m_mutex);
        // An unchanged pair is not announced again: after registering with a denominator of 200,
        // setProgress(0, 200) on a new accessor sends nothing. Ranges are not checked, so the
        // denominator may be 0.
        if (m_numerator == numerator && m_denominator == denominator) return HLIB_OK;
        m_numerator = numerator;
        m_denominator = denominator;
    }
    if (!isUpdateMode()) return HLIB_OK;
    TMS::AbstractMessage m = makeAnnouncement("Progress");
    (void)m.addData("Numerator", static_cast<uint32>(numerator));
    (void)m.addData("Denominator", static_cast<uint32>(denominator));
    return announce(m);
}

// The flag is stored and announced only; request() does not read it.
uint32 BasaltUpdateAccessor::setAbortEnable(bool enable) {
    {
        TMS::TMSScopedLock lock(m_mutex);
        if (m_abortEnable == enable) return HLIB_OK;
        m_abortEnable = enable;
    }
    if (!isUpdateMode()) return HLIB_OK;
    TMS::AbstractMessage m = makeAnnouncement("Enable");
    (void)m.addData("Type", "Abort");
    (void)m.addData("Value", enable ? "Enable" : "Disable");
    return announce(m);
}

// An invalid variant is refused, so a stored error can be replaced but not cleared. Unlike
// progress, the same error set twice is announced twice.
uint32 BasaltUpdateAccessor::setError(const HVariant& error) {
    if (!error.isValid()) return E_FAIL;
    {
        TMS::TMSScopedLock lock(m_mutex);
        m_lastError = error;
    }
    if (!isUpdateMode()) return HLIB_OK;
    TMS::AbstractMessage m = makeAnnouncement("Error");
    // "Reason" keeps the variant's own type, and binary data carries its length. Other types still
    // send the field.
    switch (error.getType()) {
    case HVariant::SINT:
        (void)m.addData("Reason", error.toInt32());
        break;
    case HVariant::UINT:
        (void)m.addData("Reason", error.toUInt32());
        break;
    case HVariant::STR:
        (void)m.addData("Reason", error.toString());
        break;
    case HVariant::FLT:
        (void)m.addData("Reason", error.toFloat());
        break;
    case HVariant::BIN:
        (void)m.addData("Reason", error.toBinary(), error.getBinaryLength());
        break;
    default:
        (void)m.addData("Reason", "");
        break;
    }
    return announce(m);
}

uint32 BasaltUpdateAccessor::request(const char* type, bool deferred) {
    TMS::AbstractMessage m(TMS::MESSAGE_USER, kRequestMessageId);
    (void)m.addData("CommandName", "Request");
    (void)m.addData("Target", updateTargetText(m_target));
    (void)m.addData("Type", type);
    // A deferred request skips the update mode and thread checks below; its thread is looked at
    // only when the cyclic call sends it.
    if (deferred) {
        appendPending(kSlotControlThread, m);
        return 1;
    }
    if (!updateMode(TMS::getCurrentThread())) return E_FAIL;
    TMS::AbstractThread& slot = TMS::getThreadByName(kSlotControlThread);
    if (!running(slot)) {
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return E_FAIL;
    }
    if (!HLIB_FAILED(slot.sendMessageWithWaiting(m))) return HLIB_OK;
    appendPending(kSlotControlThread, m);
    return 1;
}

uint32 BasaltUpdateAccessor::requestStart(bool deferred) { return request("Start", deferred); }

uint32 BasaltUpdateAccessor::requestAbort(bool deferred) { return request("Abort", deferred); }

// The message stays at the front while it is being sent and is removed once the outcome is known.
// A second thread driving this could send the same front entry twice and then pop one that was
// never sent.
uint32 BasaltUpdateAccessor::sendPendingMessage() {
    std::pair<std::string, TMS::AbstractMessage> oldest;
    {
        TMS::TMSScopedLock lock(m_mutex);
        if (m_pending.empty()) return HLIB_OK;
        oldest = m_pending.front();
    }
    // Sent without the lock: a full queue may keep the sender waiting.
    TMS::AbstractThread& thread = TMS::getThreadByName(oldest.first.c_str());
    bool requeue = false;
    // A message whose thread is not running is not re-queued, so the pop below discards it.
    if (running(thread)) requeue = HLIB_FAILED(thread.sendMessageWithWaiting(oldest.second));
    TMS::TMSScopedLock lock(m_mutex);
    // A failed message moves behind the others: with A and B pending, a failure of A leaves B, A.
    // Delivery order is therefore not kept after a failure.
    if (requeue) m_pending.push_back(oldest);
    m_pending.pop_front();
    return HLIB_OK;
}

// Returns a copy, so the caller can walk it without the lock while the real list changes.
std::list<std::pair<std::string, TMS::AbstractMessage>> BasaltUpdateAccessor::pendingMessages() const {
    TMS::TMSScopedLock lock(m_mutex);
    return m_pending;
}

}  // namespace BASALT
