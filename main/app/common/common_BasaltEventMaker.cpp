/*
 * Turns typed arguments into the name and the text of an event, both handed back through string
 * references, with 0 for success and kFail for refusal. A method makes a PairWriter, which sets
 * the name and empties the text, then adds its pairs in a fixed order through a chain of && that
 * stops at the first refusal. Numbers and hex digits go through one bounded path and plain text
 * through the encoder's own. Nothing is rolled back on failure, so the strings can hold a partial
 * event and only the return code tells whether they may be used. No state is kept between calls.
 */
#include "common_BasaltEventMaker.h"

#include "comctrl_EventText.h"
#include "common_BasaltEventExecutor.h"
#include "hlib_cfg.h"
#include "velum_SyncStatusInfo.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace BASALT {

namespace {

constexpr uint32 kFail = BasaltEventMaker::kFailure;
// A pair is built in this area and may fill it but for two bytes.
constexpr unsigned kArea = 256;
// The network-setting events carry long address lists.
constexpr unsigned kWideArea = 512;

// Appends pairs to an event's text, a blank between two; a refused pair leaves the text as it was.
class PairWriter {
public:
    // Name and text are overwritten here, before a single pair is built, so no argument of an
    // event method may point into either string. The area limits one pair, not the whole text, and
    // must not exceed kWideArea, the size of the local buffers that pairs are built in.
    PairWriter(std::string& name, std::string& text, const char* eventName, unsigned area = kArea)
        : m_text(text), m_area(area) {
        name = eventName;
        text.clear();
    }

    bool dec(const char* key, int32 value) {
        // The longest result, -2147483648, takes 11 characters and a terminator, so 16 bytes are
        // enough and n is the full length.
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
        return keyed(key, digits, static_cast<unsigned>(n));
    }
    // Goes through the signed form, so values from 0x80000000 up come out negative: 0xFFFFFFFF is
    // written as -1.
    bool dec(const char* key, uint32 value) { return dec(key, static_cast<int32>(value)); }
    // Absent (null) text refuses the pair.
    bool text(const char* key, const char* value) {
        if (value == nullptr) return false;
        char buffer[kWideArea];
        unsigned written = 0;
        // The encoder gets m_area as its limit, not the size of the buffer, so the narrower area
        // holds here too. Nothing is appended unless it returns 0, which keeps a failed pair out
        // of the text.
        if (ComControl::evtpEncodeString(buffer, m_area, key, value, &written) != 0) return false;
        append(buffer, written);
        return true;
    }
    // A text value, or empty for any other.
    bool textOrEmpty(const char* key, const HVariant& value) {
        // A value of another type, or an absent one, does not refuse the pair, so the key stays in
        // the text for the receiver. Use textValue where a missing text must fail the event.
        return text(key, value.getType() == HVariant::STR ? value.toString() : "");
    }
    // Only a text value.
    bool textValue(const char* key, const HVariant& value) {
        return value.getType() == HVariant::STR && text(key, value.toString());
    }
    // Writes two upper-case digits per byte, high half first: the byte 0xAF becomes AF. The digits
    // count against the area, so a value takes twice its byte length there.
    bool hex(const char* key, const std::string& bytes) {
        std::string digits;
        digits.reserve(bytes.size() * 2);
        static const char kDigits[] = "0123456789ABCDEF";
        // The bytes must be read as unsigned: with a signed char, 0xAF would be negative and b >>
        // 4 would index before the start of kDigits.
        for (unsigned char b : bytes) {
            digits.push_back(kDigits[b >> 4]);
            digits.push_back(kDigits[b & 0x0F]);
        }
        return keyed(key, digits.data(), static_cast<unsigned>(digits.size()));
    }
    // Only a binary value; its bytes.
    bool binary(const char* key, const HVariant& value) {
        // The type is tested before the conversion, so a text is refused here and not written as
        // the hex of its characters.
        if (value.getType() != HVariant::BIN) return false;
        return hex(key, BasaltEventExecutor::convertToBinary(value));
    }
    // The digest of any present value (an empty text digests as no bytes); absent refuses.
    bool digest(const char* key, const HVariant& value) {
        if (!value.isValid()) return false;
        // The value itself never enters the text: it is hashed first, the hash is turned into
        // bytes, and those are written as hex digits.
        return hex(key, BasaltEventExecutor::convertToBinary(BasaltEventExecutor::scrambledHash(value)));
    }
    // Adds a separator by hand. Pair it with noSeparatorNext, or the next append puts a second
    // blank after it.
    void blank() { m_text.push_back(' '); }
    // Holds for one appended pair only. A refused pair does not reach append and so leaves the
    // request standing.
    void noSeparatorNext() { m_suppress = true; }

private:
    // Lets the encoder write the key part, then copies the value behind it unchanged. The value
    // must therefore need no encoding, which holds for the decimal and hex digits passed in here;
    // free text belongs in text().
    bool keyed(const char* key, const char* value, unsigned length) {
        char buffer[kWideArea];
        unsigned written = 0;
        if (ComControl::evtpEncodeKey(buffer, m_area, key, &written) != 0) return false;
        // The sum is taken in 64 bits so that a huge length cannot wrap and pass the test. With an
        // area of 256 the limit is 254: after a key part of 5 bytes, 124 bytes in hex (248 digits)
        // give 253 and fit, while 125 bytes (250 digits) give 255 and are refused. The test must
        // stay ahead of the memcpy.
        if (uint64(written) + length > m_area - 2) return false;
        std::memcpy(buffer + written, value, length);
        append(buffer, written + length);
        return true;
    }
    void append(const char* pair, unsigned length) {
        // The first pair gets no blank because the constructor has emptied the text.
        if (!m_text.empty() && !m_suppress) m_text.push_back(' ');
        m_suppress = false;
        m_text.append(pair, length);
    }

    // Refers to the caller's string, so the writer must not outlive the call that made it.
    std::string& m_text;
    unsigned m_area;
    bool m_suppress = false;
};

// Turns the outcome of a pair chain into the return code of the event methods.
uint32 result(bool ok) { return ok ? 0 : kFail; }

// The constructor of the writer does all the work, setting the name and emptying the text. The
// object must be made even though no pair follows, or the text of an earlier event would stay
// behind.
uint32 nameOnly(std::string& name, std::string& text, const char* eventName) {
    PairWriter w(name, text, eventName);
    return 0;
}

// For answers whose RESULT is a text. An absent or non-text value fails the event, with the name
// already set and the text empty.
uint32 textResult(std::string& name, std::string& text, const char* eventName, const HVariant& value) {
    PairWriter w(name, text, eventName);
    return result(w.textValue("RESULT", value));
}

// The admin answers: a result that is not binary is a caller's fault worth a debug break.
bool binaryResult(PairWriter& w, const HVariant& value, const char* file, unsigned line) {
    if (value.getType() != HVariant::BIN) {
        (void)hlib_cfg_dbgbrk(file, line);
        return false;
    }
    return w.binary("RESULT", value);
}

// The fields start at zero because the callers ignore the return value of the clock call: if it
// fills nothing in, the event carries zeros and not indeterminate values.
struct DateTime {
    unsigned year = 0, month = 0, day = 0, weekday = 0, hour = 0, minute = 0, second = 0;
};

// Numbers are written without padding, so a minute of 7 goes out as 7 and not 07. The weekday is
// fetched with the rest but is not written.
bool writeDateTime(PairWriter& w, const DateTime& t) {
    return w.dec("YEAR", uint32(t.year)) && w.dec("MONTH", uint32(t.month)) && w.dec("DAY", uint32(t.day)) &&
           w.dec("HOUR", uint32(t.hour)) && w.dec("MINUTE", uint32(t.minute)) && w.dec("SECONDE", uint32(t.second));
}

// Gives null for a type outside the three known ones, which setClientType turns into a failure. A
// new client type needs a case here before its event can be built.
const char* clientTypeWord(uint32 type) {
    switch (type) {
        case BasaltEventMaker::CLIENT_EDITOR:
            return "Editor";
        case BasaltEventMaker::CLIENT_EXPLORER:
            return "Explorer";
        case BasaltEventMaker::CLIENT_VELUM:
            return "Velum";
        default:
            return nullptr;
    }
}

}  // namespace

uint32 BasaltEventMaker::keepAliveEvent(std::string& name, std::string& text) {
    return nameOnly(name, text, "KeepAlive");
}

uint32 BasaltEventMaker::notifyDirSyncStatus(std::string& name, std::string& text, const SyncStatusInfo& info) {
    PairWriter w(name, text, "NotifyDirSyncStatus");
    return result(w.dec("SCN0INI", info.count(SyncStatusInfo::SNAPSHOT_INIT)) &&
                  w.dec("SCN0REQ", info.count(SyncStatusInfo::SNAPSHOT_REQUESTED)) &&
                  w.dec("PRS0INI", info.count(SyncStatusInfo::PARAMETERSET_INIT)) &&
                  w.dec("PRS0REQ", info.count(SyncStatusInfo::PARAMETERSET_REQUESTED)) &&
                  w.dec("FST0INI", info.count(SyncStatusInfo::FILESTORAGE_INIT)) &&
                  w.dec("FST0REQ", info.count(SyncStatusInfo::FILESTORAGE_REQUESTED)));
}

// TYPE, SYNCDIR, REASON, PIN and UDPPORT are required, while the other pairs depend on their
// arguments. PIN goes out as a digest, so any present value will do, but an absent one fails the
// event.
uint32 BasaltEventMaker::setClientType(std::string& name, std::string& text, ClientType type,
                                       ComControl::SyncDirection direction, const char* reason, const HVariant& pin,
                                       const HVariant& additionalPin, const HVariant& hash, uint16 udpPort,
                                       uint16 ignoreHash, uint32 localId, uint32 remoteId) {
    PairWriter w(name, text, "SetClientType");
    const char* word = clientTypeWord(type);
    if (word == nullptr) return kFail;
    if (!(w.text("TYPE", word) && w.dec("SYNCDIR", uint32(direction)) && w.text("REASON", reason) &&
          w.digest("PIN", pin)))
        return kFail;
    // An absent hash just leaves the pair out, whereas a present one of any type but binary fails
    // the whole event.
    if (hash.isValid() && !w.binary("HASH", hash)) return kFail;
    if (!w.dec("UDPPORT", uint32(udpPort))) return kFail;
    // With a zero ignoreHash both pairs are left out and additionalPin is not looked at. With any
    // other value additionalPin must be a text, or the event fails.
    if (ignoreHash != 0 && !(w.dec("IGNOREHASH", uint32(ignoreHash)) && w.textValue("ADDITIONALPIN", additionalPin)))
        return kFail;
    if (localId < 0x80000000u && !w.dec("LOCALID", remoteId)) return kFail;
    if (remoteId < 0x80000000u && !w.dec("REMOTEID", localId)) return kFail;
    return 0;
}

uint32 BasaltEventMaker::clearClientTypeEvent(std::string& name, std::string& text) {
    return nameOnly(name, text, "ClearClientType");
}

uint32 BasaltEventMaker::applyConfigEvent(std::string& name, std::string& text) {
    return nameOnly(name, text, "ApplyConfig");
}

uint32 BasaltEventMaker::abortSynchronize(std::string& name, std::string& text) {
    return nameOnly(name, text, "AbortSynchronize");
}

// The event is named MeterRequest, without the "set" of the method.
uint32 BasaltEventMaker::setMeterRequest(std::string& name, std::string& text, uint8 cycle, uint16 component) {
    PairWriter w(name, text, "MeterRequest");
    return result(w.dec("CYCLE", uint32(cycle)) && w.dec("COMPONENT", uint32(component)));
}

uint32 BasaltEventMaker::resetPeakHold(std::string& name, std::string& text) {
    return nameOnly(name, text, "ResetPeakHold");
}

// Both PINs must be present, since each is sent as a digest. The security value is optional:
// anything but a text is sent as an empty SECURITY.
uint32 BasaltEventMaker::setAdminPIN(std::string& name, std::string& text, const HVariant& oldPin,
                                     const HVariant& newPin, const HVariant& security) {
    PairWriter w(name, text, "SetAdminPIN");
    return result(w.digest("OLD", oldPin) && w.digest("NEW", newPin) && w.textOrEmpty("SECURITY", security));
}

uint32 BasaltEventMaker::getAdminPIN(std::string& name, std::string& text, const HVariant& pin) {
    PairWriter w(name, text, "GetAdminPIN");
    return result(w.digest("DATA", pin));
}

// A missing action does not fail the event but goes out as an empty ACTION; a missing PIN does
// fail it.
uint32 BasaltEventMaker::checkAdminPIN(std::string& name, std::string& text, const HVariant& pin,
                                       const HVariant& action) {
    PairWriter w(name, text, "CheckAdminPIN");
    return result(w.digest("DATA", pin) && w.textOrEmpty("ACTION", action));
}

uint32 BasaltEventMaker::identifyRequest(std::string& name, std::string& text) {
    return nameOnly(name, text, "Identify");
}

uint32 BasaltEventMaker::luxIdentifyRequest(std::string& name, std::string& text, uint32 id) {
    PairWriter w(name, text, "LUXIdentify");
    return result(w.dec("LUX", id));
}

uint32 BasaltEventMaker::simulationGpiOutRequest(std::string& name, std::string& text, uint32 channel, uint32 value) {
    PairWriter w(name, text, "Simulation");
    return result(w.text("TYPE", "GPIOUT") && w.dec("CH", channel) && w.dec("VALUE", value));
}

uint32 BasaltEventMaker::firmwareUpdate(std::string& name, std::string& text, const HVariant& pin) {
    PairWriter w(name, text, "FirmwareUpdate");
    return result(w.digest("DATA", pin));
}

// The PIN digest comes last, so an absent PIN is noticed only after the four numbers have been
// written; the text then holds those pairs although the call returns kFail.
uint32 BasaltEventMaker::initialize(std::string& name, std::string& text, const HVariant& pin, uint32 ipSetting,
                                    uint32 deviceInfo, uint32 dante, uint32 storage) {
    PairWriter w(name, text, "Initialize");
    return result(w.dec("IPSETTING", ipSetting) && w.dec("DEVINFO", deviceInfo) && w.dec("DANTE", dante) &&
                  w.dec("STORAGE", storage) && w.digest("DATA", pin));
}

uint32 BasaltEventMaker::rebootRequest(std::string& name, std::string& text) { return nameOnly(name, text, "Reboot"); }

uint32 BasaltEventMaker::setNetworkSetting(std::string& name, std::string& text, uint32 unitId, const char* ipMode,
                                           const char* staticIp, const char* netmask, const char* gateway) {
    // The wide area raises the limit for each single pair to 512 bytes; the full text has no limit
    // of its own.
    PairWriter w(name, text, "SetNetworkSetting", kWideArea);
    return result(w.dec("UNITID", unitId) && w.text("KRVIPMODE", ipMode) && w.text("KRVSTAICIP", staticIp) &&
                  w.text("KRVNETMASK", netmask) && w.text("KRVGATEWAY", gateway));
}

uint32 BasaltEventMaker::setUnitID(std::string& name, std::string& text, uint32 unitId) {
    PairWriter w(name, text, "SetUnitID");
    return result(w.dec("UNITID", unitId));
}

// All fifteen pairs are required. A null in any of the thirteen text arguments fails the event and
// leaves only the pairs before it in the text.
uint32 BasaltEventMaker::setIPSetting(std::string& name, std::string& text, const char* krvIpMode,
                                      const char* krvStaticIp, const char* krvNetmask, const char* krvGateway,
                                      const char* krvDns, uint32 krvGatewayAuto, const char* deviceIpMode,
                                      const char* deviceStaticIp, const char* deviceNetmask,
                                      const char* deviceGateway, const char* deviceDns, uint32 deviceGatewayAuto,
                                      const char* danteIpMode, const char* danteStaticIp,
                                      const char* danteNetmask) {
    PairWriter w(name, text, "SetIPSetting", kWideArea);
    return result(w.text("KRVIPMODE", krvIpMode) && w.text("KRVSTAICIP", krvStaticIp) &&
                  w.text("KRVNETMASK", krvNetmask) && w.text("KRVGATEWAY", krvGateway) && w.text("KRVDNS", krvDns) &&
                  w.dec("KRVGWAUTO", krvGatewayAuto) && w.text("DEVICEIPMODE", deviceIpMode) &&
                  w.text("DEVICESTAICIP", deviceStaticIp) && w.text("DEVICENETMASK", deviceNetmask) &&
                  w.text("DEVICEGATEWAY", deviceGateway) && w.text("DEVICEDNS", deviceDns) &&
                  w.dec("DEVICEGWAUTO", deviceGatewayAuto) && w.text("DANTEIPMODE", danteIpMode) &&
                  w.text("DANTESTAICIP", danteStaticIp) && w.text("DANTENETMASK", danteNetmask));
}

uint32 BasaltEventMaker::getClockRequest(std::string& name, std::string& text) {
    return nameOnly(name, text, "GetClock");
}

// The time is not an argument: the event carries the UTC time at the moment it is built, so it
// should be built just before it is sent. The offset is signed, and -60 is written as -60.
uint32 BasaltEventMaker::setClockRequest(std::string& name, std::string& text, uint32 ntpOn, uint32 ntpType,
                                         const char* hostAddress, const char* ipAddress, const char* cityName,
                                         int32 offset) {
    PairWriter w(name, text, "SetClock");
    DateTime t;
    (void)OSSUPPORT::GetUTCDateTime(&t.year, &t.month, &t.day, &t.weekday, &t.hour, &t.minute, &t.second);
    return result(writeDateTime(w, t) && w.dec("NTPON", ntpOn) && w.dec("NTPTYPE", ntpType) &&
                  w.text("HOSTADDR", hostAddress) && w.text("IPADDR", ipAddress) && w.text("CITYNAME", cityName) &&
                  w.dec("OFFSET", offset));
}

uint32 BasaltEventMaker::setDSTRequest(std::string& name, std::string& text, const OSSUPPORT::DstInfo& dst) {
    // The order must match the indexes of dst.texts, as key and value are paired by position
    // alone: 0 to 5 are the start, 6 to 11 the end, 12 and 13 the offset. A new field needs its
    // key at the same index; if kFieldCount grows without one, the last entries are null pointers.
    static const char* const kKeys[OSSUPPORT::DstInfo::kFieldCount] = {
        "STARTMONTH", "STARTDAY",     "STARTDAYOFWEEK", "STARTWEEK", "STARTHOUR",  "STARTMINUTE",
        "ENDMONTH",   "ENDDAY",       "ENDDAYOFWEEK",   "ENDWEEK",   "ENDHOUR",    "ENDMINUTE",
        "OFFSETHOUR", "OFFSETMINUTE"};
    PairWriter w(name, text, "SetDST");
    if (!(w.dec("ENABLE", uint32(dst.enable ? 1 : 0)) && w.dec("TYPE", uint32(dst.type)))) return kFail;
    for (int i = 0; i < OSSUPPORT::DstInfo::kFieldCount; ++i)
        if (!w.text(kKeys[i], dst.texts[i].c_str())) return kFail;
    return 0;
}

uint32 BasaltEventMaker::recallSnapshotEvent(std::string& name, std::string& text, const char* handle,
                                             uint32 number) {
    PairWriter w(name, text, "RecallSnapshot");
    return result(w.text("HANDLE", handle) && w.dec("NUMBER", number));
}

uint32 BasaltEventMaker::notifySnapshotEvent(std::string& name, std::string& text, const char* operation,
                                             const char* handle, uint32 number) {
    PairWriter w(name, text, "NotifySnapshot");
    return result(w.text("OPERATION", operation) && w.text("HANDLE", handle) && w.dec("NUMBER", number));
}

uint32 BasaltEventMaker::recallPresetEvent(std::string& name, std::string& text, uint32 componentId,
                                           const char* presetType, uint32 number) {
    PairWriter w(name, text, "RecallPreset");
    return result(w.dec("COMPONENTID", componentId) && w.text("PRESETTYPE", presetType) && w.dec("NUMBER", number));
}

uint32 BasaltEventMaker::notifyPresetEvent(std::string& name, std::string& text, const char* operation,
                                           uint32 componentId, const char* presetType, uint32 number) {
    PairWriter w(name, text, "NotifyPreset");
    return result(w.text("OPERATION", operation) && w.dec("COMPONENTID", componentId) &&
                  w.text("PRESETTYPE", presetType) && w.dec("NUMBER", number));
}

// NUMBER is a text here, unlike in the snapshot and preset events, so a null number fails the
// event.
uint32 BasaltEventMaker::recallSceneNTVEvent(std::string& name, std::string& text, uint32 componentId,
                                             const char* category, const char* number) {
    PairWriter w(name, text, "RecallSceneNTV");
    return result(w.dec("COMPONENTID", componentId) && w.text("CATEGORY", category) && w.text("NUMBER", number));
}

uint32 BasaltEventMaker::setSDPlayEvent(std::string& name, std::string& text, const char* operation, uint32 number,
                                        bool stopForce) {
    // Play with number 0 is refused before a writer exists, and both strings are cleared, so not
    // even the event name remains. The null test must come first because a string_view cannot be
    // made from a null pointer; a null operation is refused later by text(), after the name has
    // been set. The comparison is exact, so "play" with 0 is not caught here.
    if (operation != nullptr && std::string_view(operation) == "Play" && number == 0) {
        name.clear();
        text.clear();
        return kFail;
    }
    PairWriter w(name, text, "SetSDPlay");
    return result(w.text("OPERATION", operation) && w.dec("NUMBER", number) &&
                  w.dec("STOPFOURCE", uint32(stopForce ? 1 : 0)));
}

// Direction, reason and result are sent as empty texts when they are not texts, so a wrong type
// there does not fail the event.
uint32 BasaltEventMaker::onSetClientType(std::string& name, std::string& text, const HVariant& direction,
                                         const HVariant& reason, const HVariant& result_, const HVariant& hash) {
    PairWriter w(name, text, "onSetClientType");
    if (!(w.textOrEmpty("SYNCDIR", direction) && w.textOrEmpty("REASON", reason) &&
          w.textOrEmpty("RESULT", result_)))
        return kFail;
    // The blank is written whether or not a hash follows, so without one the text ends in a blank.
    // With one, noSeparatorNext keeps the gap before HASH to a single blank.
    w.blank();
    w.noSeparatorNext();
    if (hash.isValid() && !w.binary("HASH", hash)) return kFail;
    return 0;
}

uint32 BasaltEventMaker::onApplyConfig(std::string& name, std::string& text, const HVariant& result_) {
    return textResult(name, text, "onApplyConfig", result_);
}

uint32 BasaltEventMaker::onSyncAborted(std::string& name, std::string& text) {
    return nameOnly(name, text, "onSyncAborted");
}

uint32 BasaltEventMaker::onSynchronized(std::string& name, std::string& text) {
    return nameOnly(name, text, "onSynchronized");
}

// The underscore in result_ keeps the parameter from hiding the helper result(), which the body
// calls.
uint32 BasaltEventMaker::reSetAdminPIN(std::string& name, std::string& text, const HVariant& result_) {
    PairWriter w(name, text, "Re:SetAdminPIN");
    return result(binaryResult(w, result_, __FILE__, __LINE__));
}

// RESULT must be binary and is tested first, so a wrong type leaves the text empty. SECURITY falls
// back to an empty text.
uint32 BasaltEventMaker::reGetAdminPIN(std::string& name, std::string& text, const HVariant& result_,
                                       const HVariant& security) {
    PairWriter w(name, text, "Re:GetAdminPIN");
    return result(binaryResult(w, result_, __FILE__, __LINE__) && w.textOrEmpty("SECURITY", security));
}

// The event name starts with Re: as in the other admin answers, although the method name starts
// with "on".
uint32 BasaltEventMaker::onCheckAdminPIN(std::string& name, std::string& text, const HVariant& result_) {
    PairWriter w(name, text, "Re:CheckAdminPIN");
    return result(binaryResult(w, result_, __FILE__, __LINE__));
}

uint32 BasaltEventMaker::reFirmwareUpdate(std::string& name, std::string& text, const HVariant& result_) {
    return textResult(name, text, "Re:FirmwareUpdate", result_);
}

uint32 BasaltEventMaker::firmwareUpdateStatus(std::string& name, std::string& text, const HVariant& result_) {
    return textResult(name, text, "FirmwareUpdateStatus", result_);
}

uint32 BasaltEventMaker::reInitialize(std::string& name, std::string& text, const HVariant& result_) {
    return textResult(name, text, "Re:Initialize", result_);
}

// Answers with the local time at the moment of the call, whereas setClockRequest sends UTC, so the
// two texts can differ by the zone offset for the same instant.
uint32 BasaltEventMaker::reGetClock(std::string& name, std::string& text) {
    PairWriter w(name, text, "Re:GetClock");
    DateTime t;
    (void)OSSUPPORT::GetLocalDateTime(&t.year, &t.month, &t.day, &t.weekday, &t.hour, &t.minute, &t.second);
    return result(writeDateTime(w, t));
}

uint32 BasaltEventMaker::reSetClock(std::string& name, std::string& text, const HVariant& result_) {
    return textResult(name, text, "Re:SetClock", result_);
}

uint32 BasaltEventMaker::reSetDST(std::string& name, std::string& text, const HVariant& result_) {
    return textResult(name, text, "Re:SetDST", result_);
}

uint32 BasaltEventMaker::onSetWarningMessage(std::string& name, std::string& text, const char* id, uint32 number,
                                             const char* message, const char* type, const char* url, uint32 onOff) {
    // This test runs before the writer is made, so a null id or message leaves name and text
    // exactly as the caller passed them, perhaps still holding an earlier event. A null type or
    // url is refused only later, when the new name and the first pairs are already in place.
    if (id == nullptr || message == nullptr) return kFail;
    PairWriter w(name, text, "onSetWarningMessage");
    return result(w.text("ID", id) && w.dec("NUMBER", number) && w.text("MESSAGE", message) && w.text("TYPE", type) &&
                  w.text("URL", url) && w.dec("ONOFF", onOff));
}

}  // namespace BASALT
