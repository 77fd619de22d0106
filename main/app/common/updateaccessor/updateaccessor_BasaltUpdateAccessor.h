// Firmware-update state of each update target: status, progress, abort permission, last error and
// registration, announced to the front panel while the device is in update mode.
#ifndef UPDATEACCESSOR_BASALTUPDATEACCESSOR_H
#define UPDATEACCESSOR_BASALTUPDATEACCESSOR_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "tms_AbstractMessage.h"
#include "tms_TMSMutex.h"

#include <list>
#include <map>
#include <string>
#include <utility>

namespace BASALT {

enum UpdateTarget : uint32 {
    UPDATE_TARGET_MAIN = 0,
    UPDATE_TARGET_MODULE_A = 1,
    UPDATE_TARGET_MODULE_B = 2,
    UPDATE_TARGET_MODULE_C = 3,
    UPDATE_TARGET_FPGA = 4,
    UPDATE_TARGET_CARD = 5,
    UPDATE_TARGET_DANTE = 6,
    UPDATE_TARGET_DSP = 7,
    UPDATE_TARGET_MODULE_D = 8,
    UPDATE_TARGET_NONE = 9,
    UPDATE_TARGET_COUNT = 9,
};

enum UpdateStatus : uint32 {
    UPDATE_STATUS_INVALID = 0,
    UPDATE_STATUS_NONE = 1,
    UPDATE_STATUS_WAIT_READY = 2,
    UPDATE_STATUS_READY = 3,
    UPDATE_STATUS_UPDATING = 4,
    UPDATE_STATUS_END_SUCCESS = 5,
    UPDATE_STATUS_END_FAIL = 6,
    UPDATE_STATUS_END_DEAD = 7,
    UPDATE_STATUS_END_ABORT = 8,
};

// "MAIN", ... as messages and the "UpdateState/" rows name a target; "" for the null target and
// beyond.
[[nodiscard]] const char* updateTargetText(UpdateTarget target);
// "Invalid", ... "EndAbort"; "" beyond.
[[nodiscard]] const char* updateStatusName(UpdateStatus status);

// Creates the nine target accessors afresh; 0.
uint32 initializeBasaltUpdate();
// Destroys the nine target accessors; 0. Not while accessors are in use.
uint32 finalizeBasaltUpdate();
// One pending message of each target accessor; 0.
uint32 cyclicProcessBasaltUpdate();

class BasaltUpdateAccessor {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;
    // User message ids of the requests to "SlotControl" and the announcements to "HUI".
    static constexpr uint32 kRequestMessageId = 0x20000000u;
    static constexpr uint32 kAnnounceMessageId = 0x20000001u;

    typedef std::map<std::string, HVariant> InfoMap;

    explicit BasaltUpdateAccessor(UpdateTarget target);
    virtual ~BasaltUpdateAccessor();
    BasaltUpdateAccessor(const BasaltUpdateAccessor&) = delete;
    BasaltUpdateAccessor& operator=(const BasaltUpdateAccessor&) = delete;

    // Never null: a target without an accessor, an unknown text or a null text give the null
    // accessor (target 9, status "Invalid"), which exists from the first use on.
    [[nodiscard]] static BasaltUpdateAccessor* get(UpdateTarget target);
    // The first target, in table order, whose text the given text begins with.
    [[nodiscard]] static BasaltUpdateAccessor* get(const char* text);
    [[nodiscard]] static BasaltUpdateAccessor* get(const HVariant& text);
    // By the text of the message's "Target".
    [[nodiscard]] static BasaltUpdateAccessor* get(const TMS::AbstractMessage& message);
    [[nodiscard]] static bool canChangeStatus(UpdateStatus from, UpdateStatus to);

    [[nodiscard]] UpdateTarget getTargetType() const { return m_target; }
    [[nodiscard]] bool isValid() const { return m_target < UPDATE_TARGET_COUNT; }
    [[nodiscard]] UpdateStatus getStatus() const;
    [[nodiscard]] unsigned int getNumerator() const;
    [[nodiscard]] unsigned int getDenominator() const;
    uint32 getProgress(unsigned int& numerator, unsigned int& denominator) const;
    [[nodiscard]] bool isAbortEnable() const;
    [[nodiscard]] const HVariant& getLastError() const;
    [[nodiscard]] const InfoMap& getUpdateInfoMap() const;
    // A process-wide invalid value for a missing key.
    [[nodiscard]] const HVariant& getUpdateInfo(const std::string& key) const;
    // The calling thread runs and "RunMode" is 3.
    [[nodiscard]] bool isUpdateMode() const;

    uint32 registerUpdateInfo(bool withInfo, const InfoMap& info);
    // 0 when stored and announced or not announced; 1 when the announcement was queued;
    // 0x80000000 when refused or "HUI" is not running.
    uint32 setStatus(UpdateStatus status);
    uint32 setProgress(unsigned int numerator, unsigned int denominator);
    uint32 setAbortEnable(bool enable);
    uint32 setError(const HVariant& error);
    // A deferred request waits in the pending list (1).
    uint32 requestStart(bool deferred);
    uint32 requestAbort(bool deferred);
    // Delivers, re-queues or drops the oldest pending message; 0. One thread drives it.
    uint32 sendPendingMessage();

    // For tests: the pending messages by destination thread, oldest first.
    [[nodiscard]] std::list<std::pair<std::string, TMS::AbstractMessage>> pendingMessages() const;

private:
    TMS::AbstractMessage makeAnnouncement(const char* command) const;
    uint32 announce(const TMS::AbstractMessage& message);
    uint32 request(const char* type, bool deferred);
    void appendPending(const char* thread, const TMS::AbstractMessage& message);
    void endUpdateModeWhenAllDone();

    const UpdateTarget m_target;
    bool m_withInfo;
    InfoMap m_info;
    UpdateStatus m_status;
    unsigned int m_numerator;
    unsigned int m_denominator;
    bool m_abortEnable;
    HVariant m_lastError;
    TMS::TMSMutex m_mutex;
    std::list<std::pair<std::string, TMS::AbstractMessage>> m_pending;
};

}  // namespace BASALT

#endif  // UPDATEACCESSOR_BASALTUPDATEACCESSOR_H
