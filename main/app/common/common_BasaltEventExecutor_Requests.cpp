// The executor's handlers for the requests an editor sends to a unit. Nothing in this process
// dispatches them; they fix what a unit-side dispatch does with each request.
#include "common_BasaltEventExecutor.h"

#include "common_BasaltEventText.h"

#include "common_BasaltNetworkSettings.h"
#include "common_KRVAdminPin.h"
#include "hlib_WMSG.h"
#include "hlib_string.h"
#include "kestrel_MeterFunc.h"
#include "ossupport_DateTime.h"
#include "ossupport_IPv4Address.h"
#include "ossupport_System.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "preset_PresetFacadeCollection.h"
#include "prmset_KRVSDPlayFacade.h"
#include "tms_AbstractMessage.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace BASALT {

namespace {

using EventText::sendWaiting;
using EventText::userMessage;

// Passed as the last argument of the database writes and of the player calls below, so they all
// carry the same source value.
constexpr unsigned char kSetSource = 255;
constexpr const char* kStatus = "Status";
constexpr const char* kLocalSetup = "DLocalSetup";

// The id goes straight to the index operator. The callers here pass only kStatus and kLocalSetup;
// a new name must belong to a registered database.
PDB::IParameterDB& database(const char* name) {
    return PDB::gPDBCollection[PDB::gPDBCollection._instanceId(name)];
}

PDB::AddressId addressOf(PDB::IParameterDB& db, const char* address) {
    return db.getAddressId(PDB::UniqId(0), address);
}

// The status of the read is dropped, so a caller that needs a text has to test the type of what
// comes back. The x index selects one element of an array parameter, such as a slot's entry.
HVariant readValue(const char* dbName, const char* address, unsigned x = 0) {
    PDB::IParameterDB& db = database(dbName);
    HVariant value;
    (void)db.getVariant(value, addressOf(db, address), x, 0, nullptr, 0);
    return value;
}

// Read afresh at each call, and the handlers test it differently. A value of 1, as firmwareUpdate
// sets it, holds back the start of a synchronization, another update, an initialization and the
// network changes, but still lets through a new PIN, the clock and a reboot. A value of 2 holds
// back those three as well.
uint32 busyFlag() { return readValue(kStatus, "DeviceBusyFlag").toUInt32(); }

void addBytes(TMS::AbstractMessage& m, const char* key, const HVariant& value) {
    // Anything that is not binary, or is empty, leaves the key out, so the receiver finds no key
    // at all instead of one with no bytes.
    if (value.getType() == HVariant::BIN && value.getBinaryLength() > 0)
        (void)m.addData(key, value.toBinary(), value.getBinaryLength());
}

// Carries the result word in plain text. The PIN handlers must use answerSyncDigest instead,
// because the editor side accepts only a digest for those answers.
void answerSync(uint32 slot, const char* command, const char* result) {
    TMS::AbstractMessage m = userMessage(command);
    (void)m.addData("UnitId", slot);
    (void)m.addData("Result", result);
    sendWaiting(m, "Sync");
}

// The admin answers travel as the digest of the result word.
void answerSyncDigest(uint32 slot, const char* command, bool ok, const HVariant* security = nullptr) {
    TMS::AbstractMessage m = userMessage(command);
    (void)m.addData("UnitId", slot);
    // This is the counterpart of adminResultWord, which computes the digest of "OK" itself and
    // compares. Both ends need the same session key at that moment; otherwise a success is read as
    // "NG".
    addBytes(m, "Result", BasaltEventExecutor::scrambledHash(HVariant(ok ? "OK" : "NG")));
    // A null pointer leaves the Security key out, as the set and check answers do. A level that is
    // not a text is sent as an empty one.
    if (security != nullptr)
        (void)m.addData("Security", security->getType() == HVariant::STR ? security->toString() : "");
    sendWaiting(m, "Sync");
}


// How a handler takes a key's value.
enum class Form { TEXT, UNESCAPED, DEC, SDEC, HEX, HASH };

// A table of these is searched from the top, so the order of its entries decides which one a
// shortened key reaches.
struct Key {
    const char* name;
    Form form;
};

// One key's result; a key never given (or given empty) stays unset, its number 0.
struct Value {
    // Tells a key that was sent as 0 from one that was not sent. Only the member that belongs to
    // the key's form is filled: text for TEXT and UNESCAPED, number for DEC, signedNumber for
    // SDEC, binary for HEX and HASH.
    bool given = false;
    std::string text;
    uint32 number = 0;
    int32 signedNumber = 0;
    HVariant binary;
};

HVariant binaryOf(const std::string& bytes) {
    return HVariant(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

// Reads the keys the handler knows, in its order: a received key takes the first known key it
// is a leading part of; a value given empty leaves the key unset.
template <std::size_t N>
void readPairs(const char* text, const Key (&keys)[N], Value (&values)[N]) {
    EventText::forEachPair(text, [&](const EventText::Pair& pair) {
        std::size_t k = 0;
        // Each name is tried on its own, so a return of 0 means that this name matches. In
        // setClock's table a received "M" stops at MONTH and never gets to MINUTE.
        while (k < N && EventText::matchKey(pair.key, {keys[k].name}) != 0)
            ++k;
        // An unknown key or an empty value is passed over and the reading goes on, so a peer may
        // send extra keys without harm to the rest.
        if (k == N || pair.value.empty())
            return true;
        // A key sent twice overwrites the same entry, so the later value counts.
        Value& v = values[k];
        switch (keys[k].form) {
            case Form::TEXT:
                v.text.assign(pair.value);
                break;
            case Form::UNESCAPED:
                // A text that does not unescape ends the whole reading: this key is not marked as
                // given here, and the pairs after it are not read.
                if (!EventText::readUnescaped(pair.value, v.text))
                    return false;
                break;
            case Form::DEC:
                v.number = EventText::readUnsigned(pair.value);
                break;
            case Form::SDEC:
                v.signedNumber = EventText::readSigned(pair.value);
                break;
            case Form::HEX: {
                std::string bytes;
                // An undecodable value reads as missing.
                v.binary = EventText::readHex(pair.value, bytes, __FILE__, __LINE__) ? binaryOf(bytes) : HVariant();
                // For the binary forms the mark follows the decoded value, not the mere presence
                // of the key, which is why these two cases return before the common line at the
                // end.
                v.given = v.binary.isValid();
                return true;
            }
            case Form::HASH:
                v.binary = binaryOf(EventText::readHash(pair.value));
                v.given = v.binary.isValid();
                return true;
        }
        v.given = true;
        return true;
    });
}

// Only the slot's own command, or 0x80000000 for a user id outside the slots.
uint32 sendForSlot(uint32 userId, const char* command, const char* thread) {
    // Shared by the requests that need nothing from their text, setApplyConfig and getClock.
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return BasaltEventExecutor::kFailure;
    TMS::AbstractMessage m = userMessage(command);
    (void)m.addData("UnitId", slot);
    sendWaiting(m, thread);
    return 0;
}

// A new unit id always comes with a reboot.
void requestUnitId(uint32 unitId) {
    TMS::AbstractMessage m = userMessage("SetUnitID");
    (void)m.addData("Id", unitId);
    (void)m.addData("WithReboot", static_cast<int32>(1));
    sendWaiting(m, "DeviceControl");
}

// The words are those the sync messages use for their SyncDirection. Every other number, including
// the 0 that setClientType stores for an unknown direction, becomes "NULL".
const char* directionName(uint32 direction) {
    return direction == 1 ? "ClientToServer" : direction == 2 ? "ServerToClient" : "NULL";
}

// A server name the look-up may be given: a host name or a dotted address, nothing a shell
// could read as more than one word.
bool isPlainHostName(const std::string& name) {
    // 253 characters is the longest a DNS name can be in text form. An empty name is refused
    // because the look-up would then run without an argument.
    if (name.empty() || name.size() > 253)
        return false;
    for (const char c : name) {
        // The ranges are written out instead of calling isalnum, so the locale cannot widen them.
        // "time-1.lan" passes, while "a b" and "a;b" fail at their second character.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

OSSUPPORT::IPv4Address address(const Value& v) {
    return v.given ? OSSUPPORT::IPv4Address(v.text.c_str()) : OSSUPPORT::IPv4Address();
}

// One interface's request: mode, address, netmask, gateway, DNS and the DHCP DNS-auto flag.
void configureInterface(BasaltNetworkSettings::NetworkId id, const std::string& mode, unsigned char unitId,
                        const OSSUPPORT::IPv4Address& ip, const OSSUPPORT::IPv4Address& mask,
                        const OSSUPPORT::IPv4Address& gateway, const OSSUPPORT::IPv4Address& dns, bool dnsAuto,
                        bool noIPv4LinkLocal) {
    // The id selects the interface's settings object. SetIPSetting uses 0 for the KRV keys, 1 for
    // the DEVICE keys and 2 for the DANTE keys.
    BasaltNetworkSettings& settings = BasaltNetworkSettings::getInstance(id);
    // The mode decides which arguments count: "U" works from the unit id, "D" from DHCP with the
    // two flags, "S" from the given address and netmask. The comparison is exact, and any other
    // mode leaves the interface as it is without telling the caller.
    if (mode == "U")
        (void)settings.SetUnitIDConfig(unitId, gateway, dns, false);
    else if (mode == "D")
        (void)settings.SetDHCPConfig(gateway, dns, dnsAuto, noIPv4LinkLocal, false);
    else if (mode == "S")
        (void)settings.SetStaticIPConfig(ip, mask, gateway, dns, false);
}

}  // namespace

unsigned BasaltEventExecutor::multiAccessCheck(const HVariant& type) {
    // Ten characters reach past the end of "Editor", so the terminator is compared too and the
    // match is exact: "Editor2" differs at the seventh character and is not limited.
    constexpr uint32 kCompared = 10;
    if (type.getType() != HVariant::STR || hlib_strncmp(type.toString(), "Editor", kCompared) != 0)
        return 1;
    PDB::IParameterDB& db = database(kStatus);
    // Without the status database the registered clients cannot be counted, so a further editor is
    // turned away.
    if (!db.isValid())
        return 0;
    const PDB::AddressId id = addressOf(db, "CommSession/ClientType");
    const uint32 count = db.paramInfo(id).xSize();
    // The array holds one client type per slot, as setClientType writes it. Ask before the new
    // client is registered, or the search finds that client's own entry and answers 0.
    for (uint32 x = 0; x < count; ++x) {
        HVariant registered;
        (void)db.getVariant(registered, id, x, 0, nullptr, 0);
        if (registered.getType() == HVariant::STR && hlib_strncmp(registered.toString(), "Editor", kCompared) == 0)
            return 0;
    }
    return 1;
}

uint32 BasaltEventExecutor::setClientType(uint32 userId, const char* text, unsigned& slot, unsigned short& udpPort,
                                          unsigned& localId, unsigned& remoteId) {
    slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    // The enumerators index both the key table and the values, so their order must be the table's
    // order, and N sizes both. The same pattern is used in the handlers below: a new key needs an
    // enumerator and a table row at the same position.
    enum { TYPE, SYNCDIR, REASON, PIN, HASH, UDPPORT, IGNOREHASH, LOCALID, REMOTEID, ADDITIONALPIN, N };
    static const Key keys[N] = {{"TYPE", Form::TEXT},       {"SYNCDIR", Form::DEC},    {"REASON", Form::TEXT},
                                {"PIN", Form::HEX},         {"HASH", Form::HASH},      {"UDPPORT", Form::DEC},
                                {"IGNOREHASH", Form::DEC},  {"LOCALID", Form::DEC},    {"REMOTEID", Form::DEC},
                                {"ADDITIONALPIN", Form::TEXT}};
    Value v[N];
    readPairs(text, keys, v);
    // The two ids are written only when they were sent, and before the checks below. The caller's
    // variables thus keep their old contents without the key, and may have changed even when the
    // request is refused.
    if (v[LOCALID].given)
        localId = v[LOCALID].number;
    if (v[REMOTEID].given)
        remoteId = v[REMOTEID].number;
    // A missing direction reads as 0, so one comparison covers both a missing key and an explicit
    // 0.
    if (!v[TYPE].given || v[SYNCDIR].number == 0 || !v[REASON].given)
        return kFailure;
    const uint32 ignoreHash = v[IGNOREHASH].number;
    // The PIN digest is checked only when IGNOREHASH is 0 or missing. Otherwise the message below
    // carries the flag, the component id and the additional PIN on to "DeviceControl".
    if (ignoreHash == 0 && !KRV::KRVAdminPin::pincodeCheck(v[PIN].binary, HVariant("Synchro")))
        return kFailure;
    // Only 1 and 2 are stored as they are. A 3 is stored as 0, which abortSynchronize later
    // reports as "NULL".
    const uint32 direction = v[SYNCDIR].number >= 3 ? 0 : v[SYNCDIR].number;
    {
        // The client is registered before the busy test, so a client that connects to a busy unit
        // still takes its slot and shows up in multiAccessCheck.
        PDB::IParameterDB& db = database(kStatus);
        (void)db.setString(addressOf(db, "CommSession/ClientType"), slot, 0, v[TYPE].text.c_str(), kSetSource);
        (void)db.setUInt32(addressOf(db, "CommSession/SyncDirection"), slot, 0, direction, kSetSource);
    }
    udpPort = static_cast<unsigned short>(v[UDPPORT].number & 0xFFFFu);
    // Either of the two low bits stops the start of a synchronization. The answer is 0 all the
    // same: the registration stands and only the message to "DeviceControl" is left out.
    if ((busyFlag() & 3u) != 0)
        return 0;
    TMS::AbstractMessage m = userMessage("PrepareToSync");
    (void)m.addData("UnitId", static_cast<uint32>(slot));
    (void)m.addData("Reason", v[REASON].text.c_str());
    addBytes(m, "InputHash", v[PIN].binary);
    addBytes(m, "ConfigHash", v[HASH].binary);
    if (ignoreHash != 0) {
        (void)m.addData("IgnoreHash", ignoreHash);
        (void)m.addData("ComponentId", static_cast<uint32>(localId));
        (void)m.addData("AdditionalPIN", v[ADDITIONALPIN].text.c_str());
    }
    (void)m.addData("SyncDirection", v[SYNCDIR].number == 1 ? "ClientToServer" : "ServerToClient");
    sendWaiting(m, "DeviceControl");
    return 0;
}

uint32 BasaltEventExecutor::clearClientType(uint32 userId, const char* text) {
    (void)text;
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    // Resets what setClientType stored for the slot, so that multiAccessCheck no longer finds this
    // client's type there.
    PDB::IParameterDB& db = database(kStatus);
    (void)db.setDefault(addressOf(db, "CommSession/ClientType"), slot, 0, kSetSource);
    (void)db.setDefault(addressOf(db, "CommSession/SyncDirection"), slot, 0, kSetSource);
    return 0;
}

uint32 BasaltEventExecutor::abortSynchronize(uint32 userId, const char* text, unsigned& slot) {
    slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    // The direction has to be read before clearClientType resets it; the other way round the abort
    // would no longer name the running direction. The name points to a string literal, so it stays
    // valid after the reset.
    const char* name = directionName(readValue(kStatus, "CommSession/SyncDirection", slot).toUInt32());
    (void)clearClientType(userId, text);
    TMS::AbstractMessage m = userMessage("SyncAbort");
    (void)m.addData("UnitId", static_cast<uint32>(slot));
    (void)m.addData("SyncDirection", name);
    sendWaiting(m, "DeviceControl");
    return 0;
}

uint32 BasaltEventExecutor::setApplyConfig(uint32 userId, const char* text) {
    (void)text;
    return sendForSlot(userId, "ApplyConfig", "DeviceControl");
}

uint32 BasaltEventExecutor::meterRequest(uint32 userId, const char* text, unsigned& slot, unsigned short& component,
                                         unsigned char& cycle) {
    // Nothing is started here: the handler only hands slot, component and cycle back to its
    // caller. Component and cycle stay untouched when the user id has no slot.
    slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { CYCLE, COMPONENT, N };
    static const Key keys[N] = {{"CYCLE", Form::DEC}, {"COMPONENT", Form::DEC}};
    Value v[N];
    readPairs(text, keys, v);
    // Only the low byte is kept, so a cycle of 300 becomes 44 (300 - 256). The component is cut to
    // 16 bits in the same way, and a missing key gives 0 for either.
    cycle = static_cast<unsigned char>(v[CYCLE].number & 0xFFu);
    component = static_cast<unsigned short>(v[COMPONENT].number & 0xFFFFu);
    return 0;
}

uint32 BasaltEventExecutor::resetPeakHold(uint32 userId, const char* text) {
    (void)userId;
    (void)text;
    (void)KESTREL::MeterFunc::resetAllPeakHoldMeters();
    return 0;
}

uint32 BasaltEventExecutor::setAdminPIN(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { OLD, NEW, SECURITY, N };
    static const Key keys[N] = {{"OLD", Form::HEX}, {"NEW", Form::HEX}, {"SECURITY", Form::TEXT}};
    Value v[N];
    readPairs(text, keys, v);
    // A missing SECURITY is passed as an unset value rather than an empty text, so the PIN code
    // can tell "not sent" from a level.
    const HVariant security = v[SECURITY].given ? HVariant(v[SECURITY].text) : HVariant();
    // The busy test comes first and short-circuits, so the stored PIN is not touched while bit 1
    // is set. Both a busy unit and a refused change are answered with "NG", and the handler
    // returns 0.
    const bool ok = (busyFlag() & 2u) == 0 &&
                    !HLIB_FAILED(KRV::KRVAdminPin::setNewSecurity(v[OLD].binary, v[NEW].binary, security));
    answerSyncDigest(slot, "Re:SetAdminPIN", ok);
    return 0;
}

uint32 BasaltEventExecutor::getAdminPIN(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { DATA, N };
    static const Key keys[N] = {{"DATA", Form::HEX}};
    Value v[N];
    readPairs(text, keys, v);
    HVariant level;
    const bool ok = !HLIB_FAILED(KRV::KRVAdminPin::getSecurityLevel(v[DATA].binary, level));
    // A failed look-up replaces whatever the call may have left in level with an empty text, so no
    // level goes out together with an "NG".
    if (!ok)
        level = HVariant("");
    answerSyncDigest(slot, "Re:GetAdminPIN", ok, &level);
    return 0;
}

uint32 BasaltEventExecutor::checkAdminPIN(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { DATA, ACTION, N };
    static const Key keys[N] = {{"DATA", Form::HEX}, {"ACTION", Form::TEXT}};
    Value v[N];
    readPairs(text, keys, v);
    // The action says what the PIN is wanted for. Here the peer names it, whereas setClientType,
    // firmwareUpdate and initialize pass a fixed word of their own.
    const HVariant action = v[ACTION].given ? HVariant(v[ACTION].text) : HVariant();
    const bool ok = KRV::KRVAdminPin::pincodeCheck(v[DATA].binary, action);
    // A failed check also raises a warning message in addition to the "NG" that goes back through
    // "Sync".
    if (!ok)
        (void)WMSG::requestWarningMessage("ALRT_NO_DEVINFO_AUTHENTICATION_FAILED_SYNC");
    answerSyncDigest(slot, "Re:CheckAdminPIN", ok);
    return 0;
}

uint32 BasaltEventExecutor::identifyFromClient(uint32 userId, const char* text) {
    (void)userId;
    // The whole text is the number of seconds, without any key, which is why readPairs is not used
    // and null is handled here.
    const std::string seconds = text != nullptr ? text : "";
    // Starting from "not empty" makes an empty text fail as well. "15" is passed on as it is,
    // while "15s", "-5" and an empty text all become "-1".
    bool digits = !seconds.empty();
    for (const char c : seconds)
        digits = digits && c >= '0' && c <= '9';
    TMS::AbstractMessage m = userMessage("Identify");
    (void)m.addData("IdentifyTimeSec", digits ? seconds.c_str() : "-1");
    sendWaiting(m, "HUI");
    return 0;
}

uint32 BasaltEventExecutor::luxIdentify(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { LUX, N };
    static const Key keys[N] = {{"LUX", Form::DEC}};
    Value v[N];
    readPairs(text, keys, v);
    // The slot is checked but not sent on: the message holds only the LUX id, which is 0 when the
    // key is missing.
    TMS::AbstractMessage m = userMessage("LUXIdentify");
    (void)m.addData("LUXId", v[LUX].number);
    (void)m.send("ExtCtrl");
    return 0;
}

uint32 BasaltEventExecutor::simulation(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { TYPE, CH, VALUE, N };
    static const Key keys[N] = {{"TYPE", Form::TEXT}, {"CH", Form::DEC}, {"VALUE", Form::DEC}};
    Value v[N];
    readPairs(text, keys, v);
    // Sixteen characters cover the terminator of "GPIOUT", so the match is exact. Another type is
    // accepted with 0 and has no effect, because a peer may ask for a simulation that is not
    // handled here.
    if (!v[TYPE].given || hlib_strncmp(v[TYPE].text.c_str(), "GPIOUT", 16) != 0)
        return 0;
    TMS::AbstractMessage m = userMessage("SimulateGpiOutActive");
    (void)m.addData("OutNo", v[CH].number);
    (void)m.addData("Active", v[VALUE].number);
    (void)m.send("ExtCtrl");
    return 0;
}

uint32 BasaltEventExecutor::firmwareUpdate(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { DATA, N };
    static const Key keys[N] = {{"DATA", Form::HEX}};
    Value v[N];
    readPairs(text, keys, v);
    // The PIN is checked before the busy flag, and both failures give the same "NG", so the answer
    // does not tell which of them it was. Any non-zero flag refuses the update.
    if (KRV::KRVAdminPin::pincodeCheck(v[DATA].binary, HVariant("FirmwareUpdate")) && busyFlag() == 0) {
        PDB::IParameterDB& db = database(kStatus);
        (void)db.setUInt32(addressOf(db, "DeviceBusyFlag"), 0, 0, 1u, kSetSource);
        // The flag is set before the message is sent, so that a request arriving while the update
        // thread starts already finds the unit busy. On this path no answer is sent from here.
        TMS::AbstractMessage m = userMessage("FirmwareUpdate");
        (void)m.addData("UnitId", slot);
        sendWaiting(m, "FirmwareUpdate");
    } else {
        answerSync(slot, "Re:FirmwareUpdate", "NG");
    }
    return 0;
}

uint32 BasaltEventExecutor::initialize(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { IPSETTING, DEVINFO, DANTE, STORAGE, DATA, N };
    // The order matters for shortened keys: "DA" is a leading part of both DANTE and DATA and
    // reaches DANTE, so a peer has to send at least "DAT" for the PIN digest.
    static const Key keys[N] = {{"IPSETTING", Form::DEC}, {"DEVINFO", Form::DEC}, {"DANTE", Form::DEC},
                                {"STORAGE", Form::DEC},   {"DATA", Form::HEX}};
    Value v[N];
    readPairs(text, keys, v);
    // Same conditions as for a firmware update, but the busy flag is only read here, not set.
    if (KRV::KRVAdminPin::pincodeCheck(v[DATA].binary, HVariant("Initialize")) && busyFlag() == 0) {
        TMS::AbstractMessage m = userMessage("Initialize");
        (void)m.addData("UnitId", slot);
        (void)m.addData("Reason", "InitSetting");
        // The digest travels along as InputPIN although it was already checked. The four selectors
        // are sent in any case, as 0 when their key is missing, so the receiver always finds them.
        addBytes(m, "InputPIN", v[DATA].binary);
        (void)m.addData("InitIPSetting", v[IPSETTING].number);
        (void)m.addData("InitDeviceInfo", v[DEVINFO].number);
        (void)m.addData("InitDante", v[DANTE].number);
        (void)m.addData("InitStoredFiles", v[STORAGE].number);
        sendWaiting(m, "DeviceControl");
    } else {
        answerSync(slot, "Re:Initialize", "NG");
    }
    return 0;
}

uint32 BasaltEventExecutor::reboot(uint32 userId, const char* text) {
    (void)userId;
    (void)text;
    // A flag of 1 does not hold back a reboot; 2 and above do, and then the peer gets no answer.
    // The request itself is made by releasing the "System" thread, not by a message.
    if (busyFlag() >= 2)
        return kFailure;
    (void)TMS::getThreadByName("System").release();
    return 0;
}

uint32 BasaltEventExecutor::SetNetworkSetting(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { UNITID, KRVIPMODE, KRVSTAICIP, KRVNETMASK, KRVGATEWAY, N };
    static const Key keys[N] = {{"UNITID", Form::DEC},
                                {"KRVIPMODE", Form::TEXT},
                                {"KRVSTAICIP", Form::TEXT},
                                {"KRVNETMASK", Form::TEXT},
                                {"KRVGATEWAY", Form::TEXT}};
    Value v[N];
    readPairs(text, keys, v);
    // A refusal returns the failure value without any message, unlike setClock, which answers
    // "NG". The unit id must not be 0 and the mode must be present, since both are used below.
    if (busyFlag() != 0 || v[UNITID].number == 0 || !v[KRVIPMODE].given)
        return kFailure;
    // The request has no keys for DNS and the automatic flag, so both are taken from the stored
    // setup. This keeps them as they are while the rest of the interface changes.
    const HVariant dnsText = readValue(kLocalSetup, "Network/KRVControlPort/DNSServer");
    PDB::IParameterDB& local = database(kLocalSetup);
    const bool gatewayAuto =
        local.getBool(addressOf(local, "Network/KRVControlPort/GatewayAuto"), 0, 0, nullptr, 0, nullptr);
    // A null text is passed when the stored value is not a string, so a value of another type is
    // never read as one.
    const OSSUPPORT::IPv4Address dns(dnsText.getType() == HVariant::STR ? dnsText.toString() : nullptr);
    configureInterface(0, v[KRVIPMODE].text, static_cast<unsigned char>(v[UNITID].number & 0xFFu),
                       address(v[KRVSTAICIP]), address(v[KRVNETMASK]), address(v[KRVGATEWAY]), dns, gatewayAuto, true);
    // Comes last because the unit id change carries the reboot: the interface must have its new
    // settings before that is requested.
    requestUnitId(v[UNITID].number);
    return 0;
}

uint32 BasaltEventExecutor::SetUnitID(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { UNITID, N };
    static const Key keys[N] = {{"UNITID", Form::DEC}};
    Value v[N];
    readPairs(text, keys, v);
    // The same rule as in SetNetworkSetting: nothing is changed on a busy unit, and 0, which is
    // also what a missing key reads as, is not taken as a unit id.
    if (busyFlag() != 0 || v[UNITID].number == 0)
        return kFailure;
    requestUnitId(v[UNITID].number);
    return 0;
}

uint32 BasaltEventExecutor::SetIPSetting(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    // Three groups, one per interface. DANTE has neither gateway, DNS nor an automatic flag, so
    // its group is shorter.
    enum {
        KRVIPMODE, KRVSTAICIP, KRVNETMASK, KRVGATEWAY, KRVDNS, KRVGWAUTO,
        DEVICEIPMODE, DEVICESTAICIP, DEVICENETMASK, DEVICEGATEWAY, DEVICEDNS, DEVICEGWAUTO,
        DANTEIPMODE, DANTESTAICIP, DANTENETMASK, N
    };
    static const Key keys[N] = {
        {"KRVIPMODE", Form::TEXT},     {"KRVSTAICIP", Form::TEXT},    {"KRVNETMASK", Form::TEXT},
        {"KRVGATEWAY", Form::TEXT},    {"KRVDNS", Form::TEXT},        {"KRVGWAUTO", Form::DEC},
        {"DEVICEIPMODE", Form::TEXT},  {"DEVICESTAICIP", Form::TEXT}, {"DEVICENETMASK", Form::TEXT},
        {"DEVICEGATEWAY", Form::TEXT}, {"DEVICEDNS", Form::TEXT},     {"DEVICEGWAUTO", Form::DEC},
        {"DANTEIPMODE", Form::TEXT},   {"DANTESTAICIP", Form::TEXT},  {"DANTENETMASK", Form::TEXT}};
    Value v[N];
    readPairs(text, keys, v);
    if (busyFlag() != 0)
        return kFailure;
    // The request carries no unit id, so mode "U" works from the stored one, cut to its low byte.
    const unsigned char unitId = static_cast<unsigned char>(readValue(kLocalSetup, "UnitID").toUInt32() & 0xFFu);
    // Each interface is configured only when its own mode was sent, so a request may change one
    // and leave the other two alone. No unit id is requested here, and with it no reboot.
    if (v[KRVIPMODE].given)
        configureInterface(0, v[KRVIPMODE].text, unitId, address(v[KRVSTAICIP]), address(v[KRVNETMASK]),
                           address(v[KRVGATEWAY]), address(v[KRVDNS]), v[KRVGWAUTO].number != 0, true);
    if (v[DEVICEIPMODE].given)
        configureInterface(1, v[DEVICEIPMODE].text, unitId, address(v[DEVICESTAICIP]), address(v[DEVICENETMASK]),
                           address(v[DEVICEGATEWAY]), address(v[DEVICEDNS]), v[DEVICEGWAUTO].number != 0, false);
    if (v[DANTEIPMODE].given) {
        // Stands in for the gateway and the DNS server that the DANTE keys cannot give.
        const OSSUPPORT::IPv4Address none("0.0.0.0");
        configureInterface(2, v[DANTEIPMODE].text, unitId, address(v[DANTESTAICIP]), address(v[DANTENETMASK]), none,
                           none, true, false);
    }
    return 0;
}

uint32 BasaltEventExecutor::getClock(uint32 userId, const char* text) {
    (void)text;
    // The message holds only the slot, not the time; supplying that is left to the receiver.
    return sendForSlot(userId, "Re:GetClock", "Sync");
}

uint32 BasaltEventExecutor::setClock(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    enum { YEAR, MONTH, DAY, HOUR, MINUTE, SECONDE, NTPON, NTPTYPE, HOSTADDR, IPADDR, CITYNAME, OFFSET, N };
    static const Key keys[N] = {{"YEAR", Form::DEC},     {"MONTH", Form::DEC},       {"DAY", Form::DEC},
                                {"HOUR", Form::DEC},     {"MINUTE", Form::DEC},      {"SECONDE", Form::DEC},
                                {"NTPON", Form::DEC},    {"NTPTYPE", Form::DEC},     {"HOSTADDR", Form::TEXT},
                                {"IPADDR", Form::TEXT},  {"CITYNAME", Form::UNESCAPED}, {"OFFSET", Form::SDEC}};
    Value v[N];
    readPairs(text, keys, v);
    const bool ntp = v[NTPON].number != 0;
    // NTP without any server is refused before anything is written. Only bit 1 of the busy flag
    // counts here, so the clock can still be set while the flag is 1.
    if ((busyFlag() & 2u) != 0 || (ntp && !v[HOSTADDR].given && !v[IPADDR].given)) {
        answerSync(slot, "Re:SetClock", "NG");
        return 0;
    }
    // Both databases get the same values, so the stored setup and the status agree. Each is locked
    // only for its own pass, and the lock ends with the loop body, so the two are never held
    // together.
    for (const char* name : {kLocalSetup, kStatus}) {
        PDB::IParameterDB& db = database(name);
        PDB::MutexWriteLocker lock(db);
        (void)db.setBool(addressOf(db, "Clock/NTP/On"), 0, 0, ntp, kSetSource);
        // With NTP off the stored type and server stay as they were. City name and time zone are
        // written in both cases, as an empty text and 0 when they were not sent.
        if (ntp) {
            (void)db.setUInt32(addressOf(db, "Clock/NTP/Type"), 0, 0, v[NTPTYPE].number, kSetSource);
            (void)db.setString(addressOf(db, "Clock/NTP/HostAddress"), 0, 0, v[HOSTADDR].text.c_str(), kSetSource);
            (void)db.setString(addressOf(db, "Clock/NTP/IPAddress"), 0, 0, v[IPADDR].text.c_str(), kSetSource);
        }
        (void)db.setString(addressOf(db, "Clock/CityName"), 0, 0, v[CITYNAME].text.c_str(), kSetSource);
        (void)db.setSInt32(addressOf(db, "Clock/TimeZone"), 0, 0, v[OFFSET].signedNumber, kSetSource);
    }
    (void)OSSUPPORT::SetTimeZone(v[OFFSET].signedNumber);
    // The time zone has been set by now in either case. Without NTP the given time is set and the
    // NTP configuration is cleared with null; with NTP the time fields of the request are not
    // used.
    if (!ntp) {
        (void)OSSUPPORT::SetUTCDateTime(v[YEAR].number, v[MONTH].number, v[DAY].number, v[HOUR].number,
                                        v[MINUTE].number, v[SECONDE].number);
        (void)OSSUPPORT::SetNTPConfig(nullptr);
    } else {
        // The host name takes precedence; the IP address is used only when no name was sent.
        const std::string& server = v[HOSTADDR].given ? v[HOSTADDR].text : v[IPADDR].text;
        (void)OSSUPPORT::SetNTPConfig(server.c_str());
        bool resolved = false;
        // The server comes from the peer: only a plain host name may reach the command line.
        if (isPlainHostName(server)) {
            // The output of nslookup is thrown away and only its exit status is echoed, so a
            // successful look-up leaves "0" in the output. That is the character searched for
            // below.
            std::string command = "nslookup " + server + " > /dev/null 2>&1; echo $?";
            std::string output;
            resolved = !HLIB_FAILED(OSSUPPORT::ExecuteSystemCommand(command, output)) &&
                       output.find('0') != std::string::npos;
        }
        // A failed look-up only warns: the server stays configured and the request is still
        // answered with "OK".
        if (!resolved)
            (void)WMSG::requestWarningMessage("ALRT_NO_DEVNG_SNTP_SRVR_RSLV_ERR");
    }
    (void)WMSG::requestWarningMessage("ALRT_NO_DEVINFO_CLOCK_SET");
    answerSync(slot, "Re:SetClock", "OK");
    return 0;
}

uint32 BasaltEventExecutor::setDST(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot))
        return kFailure;
    using Dst = OSSUPPORT::DstInfo;
    // The rule keys follow ENABLE and TYPE, in the record's order.
    enum { ENABLE, TYPE, RULE, N = RULE + Dst::kFieldCount };
    // STARTDAY has to stand before STARTDAYOFWEEK, and ENDDAY before ENDDAYOFWEEK. The received
    // "STARTDAY" is a leading part of both names and takes the first; in the other order it would
    // land in the day of the week.
    static const Key keys[N] = {
        {"ENABLE", Form::TEXT},         {"TYPE", Form::DEC},
        {"STARTMONTH", Form::TEXT},     {"STARTDAY", Form::TEXT},     {"STARTDAYOFWEEK", Form::TEXT},
        {"STARTWEEK", Form::TEXT},      {"STARTHOUR", Form::TEXT},    {"STARTMINUTE", Form::TEXT},
        {"ENDMONTH", Form::TEXT},       {"ENDDAY", Form::TEXT},       {"ENDDAYOFWEEK", Form::TEXT},
        {"ENDWEEK", Form::TEXT},        {"ENDHOUR", Form::TEXT},      {"ENDMINUTE", Form::TEXT},
        {"OFFSETHOUR", Form::TEXT},     {"OFFSETMINUTE", Form::TEXT}};
    Value v[N];
    readPairs(text, keys, v);
    Dst rule;
    // Only the exact text "1" switches it on; "01" or "true" count as off. For the type any number
    // other than 0 becomes 1.
    rule.enable = v[ENABLE].text == "1";
    rule.type = v[TYPE].number != 0 ? 1 : 0;
    rule.typeValue = rule.type;
    for (int f = 0; f < Dst::kFieldCount; ++f) {
        rule.texts[f] = v[RULE + f].text;
        const char* s = rule.texts[f].c_str();
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // otherwise reject a good number.
        errno = 0;
        const long n = std::strtol(s, &end, 10);
        // A missing key leaves an empty text, where strtol stops at its start, so all rule fields
        // must be sent even when the rule is switched off. The explicit bounds are needed where
        // long has 64 bits: 3000000000 would fit there but not in an int32.
        if (end == s || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) {
            answerSync(slot, "Re:SetDST", "NG");
            return 0;
        }
        rule.values[f] = static_cast<int32>(n);
    }
    // The system takes the rule before it is stored, so one it refuses leaves both databases
    // unchanged.
    if (HLIB_FAILED(OSSUPPORT::SetDST(rule))) {
        answerSync(slot, "Re:SetDST", "NG");
        return 0;
    }
    // Runs parallel to the rule keys above and to the fields of DstInfo: entry f is the address
    // for values[f].
    static const char* const kAddresses[Dst::kFieldCount] = {
        "DST/StartMonth", "DST/StartDay", "DST/StartDayOfWeek", "DST/StartWeek", "DST/StartHour",
        "DST/StartMinute", "DST/EndMonth", "DST/EndDay", "DST/EndDayOfWeek", "DST/EndWeek", "DST/EndHour",
        "DST/EndMinute", "DST/OffsetHour", "DST/OffsetMinute"};
    for (const char* name : {kLocalSetup, kStatus}) {
        PDB::IParameterDB& db = database(name);
        PDB::MutexWriteLocker lock(db);
        (void)db.setBool(addressOf(db, "DST/Enable"), 0, 0, rule.enable, kSetSource);
        (void)db.setUInt32(addressOf(db, "DST/Type"), 0, 0, rule.typeValue, kSetSource);
        for (int f = 0; f < Dst::kFieldCount; ++f) {
            const PDB::AddressId id = addressOf(db, kAddresses[f]);
            // The hour offset is the one field stored as a signed number, so a negative offset
            // keeps its sign.
            if (f == Dst::kOffsetHour)
                (void)db.setSInt32(id, 0, 0, rule.values[f], kSetSource);
            else
                (void)db.setUInt32(id, 0, 0, static_cast<uint32>(rule.values[f]), kSetSource);
        }
    }
    (void)WMSG::requestWarningMessage("ALRT_NO_DEVINFO_DST_SET");
    answerSync(slot, "Re:SetDST", "OK");
    return 0;
}

uint32 BasaltEventExecutor::notifySnapshot(uint32 userId, const char* text) {
    (void)userId;
    enum { OPERATION, HANDLE, NUMBER, N };
    static const Key keys[N] = {{"OPERATION", Form::TEXT}, {"HANDLE", Form::TEXT}, {"NUMBER", Form::DEC}};
    Value v[N];
    readPairs(text, keys, v);
    // Only the two exact words raise a warning; any other or missing operation is accepted without
    // effect.
    if (v[OPERATION].text == "Store")
        (void)WMSG::requestWarningMessage("ALRT_NO_AMPINFO_SNAPSHOT_STORED");
    else if (v[OPERATION].text == "Edit")
        (void)WMSG::requestWarningMessage("ALRT_NO_AMPINFO_SNAPSHOT_EDITED");
    return 0;
}

uint32 BasaltEventExecutor::recallPreset(uint32 userId, const char* text) {
    enum { COMPONENTID, PRESETTYPE, NUMBER, N };
    static const Key keys[N] = {{"COMPONENTID", Form::DEC}, {"PRESETTYPE", Form::TEXT}, {"NUMBER", Form::DEC}};
    Value v[N];
    readPairs(text, keys, v);
    // The user id is not checked against the slots; its low byte is passed on with the recall.
    // Missing keys select component 0, an empty type and number 0, and the result of the recall is
    // returned as it is.
    return KRV::PresetFacadeCollection::getInstance()
        .get(v[COMPONENTID].number, v[PRESETTYPE].text)
        .recall(v[NUMBER].number, static_cast<uint8>(userId & 0xFFu));
}

uint32 BasaltEventExecutor::notifyPreset(uint32 userId, const char* text) {
    (void)userId;
    enum { OPERATION, COMPONENTID, PRESETTYPE, NUMBER, N };
    static const Key keys[N] = {{"OPERATION", Form::TEXT}, {"COMPONENTID", Form::DEC}, {"PRESETTYPE", Form::TEXT},
                                {"NUMBER", Form::DEC}};
    Value v[N];
    readPairs(text, keys, v);
    return 0;
}

uint32 BasaltEventExecutor::recallSceneNTV(uint32 userId, const char* text) {
    enum { COMPONENTID, CATEGORY, NUMBER, N };
    // NUMBER is taken as text here, unlike in recallPreset, because it is passed on as the text
    // Index. A missing one goes out as an empty text rather than as 0.
    static const Key keys[N] = {{"COMPONENTID", Form::DEC}, {"CATEGORY", Form::TEXT}, {"NUMBER", Form::TEXT}};
    Value v[N];
    readPairs(text, keys, v);
    TMS::AbstractMessage m = userMessage("VelumScene");
    (void)m.addData("Operation", "Recall");
    (void)m.addData("Status", "Start");
    (void)m.addData("ComponentId", v[COMPONENTID].number);
    (void)m.addData("Category", v[CATEGORY].text.c_str());
    (void)m.addData("Index", v[NUMBER].text.c_str());
    (void)m.addData("Factor", userId);
    sendWaiting(m, "VelumOscServer");
    return 0;
}

uint32 BasaltEventExecutor::setSDPlay(uint32 userId, const char* text) {
    (void)userId;
    enum { OPERATION, NUMBER, STOPFOURCE, N };
    static const Key keys[N] = {{"OPERATION", Form::TEXT}, {"NUMBER", Form::DEC}, {"STOPFOURCE", Form::DEC}};
    Value v[N];
    readPairs(text, keys, v);
    KRVSDPlayFacade& player = KRVSDPlayFacade::getInstance();
    // The words are compared exactly. In contrast to notifySnapshot, an unknown or missing
    // operation returns the failure value, so the peer gets no answer.
    const std::string& operation = v[OPERATION].text;
    if (operation == "Play")
        (void)player.play(v[NUMBER].number, kSetSource);
    else if (operation == "Stop")
        (void)player.stop(v[STOPFOURCE].number != 0, kSetSource);
    else if (operation == "Pause")
        (void)player.pause(kSetSource);
    else
        return kFailure;
    return 0;
}

}  // namespace BASALT
