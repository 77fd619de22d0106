/*
 * Turns the parameter text a unit sends into work for the application: a message to one of its
 * threads, a record in the parameter database or a call on the snapshot facade. The handlers keep
 * no state of their own. A per-slot handler maps the user id to a slot first, then collects the
 * pairs it knows, then builds and sends its message. For the forwarded answers a refusal by the
 * unit travels inside that message, so the handler still returns 0. Admin PIN answers take a
 * longer path: their result word arrives as a digest and is checked by computing the same digest
 * here under the current session key.
 */
#include "common_BasaltEventExecutor.h"

#include "common_BasaltEventText.h"
#include "hlib_md5.h"
#include "pdb_ParameterDBCollection.h"
#include "prmset_ParameterSetFacade.h"
#include "prmset_ParameterSetHandle.h"
#include "tms_AbstractMessage.h"
#include "velum_SyncStatusInfo.h"

#include <cstring>

namespace BASALT {

std::string BasaltEventExecutor::convertToBinary(const HVariant& value) {
    switch (value.getType()) {
        case HVariant::SINT: {
            // The bytes are copied as they lie in memory, so a digest over a number depends on the
            // host's byte order: 1 becomes 01 00 00 00 on a little-endian machine and 00 00 00 01
            // on a big-endian one.
            const int32 v = value.toInt32();
            return std::string(reinterpret_cast<const char*>(&v), sizeof v);
        }
        case HVariant::UINT: {
            const uint32 v = value.toUInt32();
            return std::string(reinterpret_cast<const char*>(&v), sizeof v);
        }
        case HVariant::FLT: {
            const float v = value.toFloat();
            return std::string(reinterpret_cast<const char*>(&v), sizeof v);
        }
        case HVariant::STR:
            // The explicit length leaves out the terminator, so "OK" gives exactly two bytes. A
            // digest of a text therefore never covers a trailing zero.
            return std::string(value.toString(), value.getStringLength());
        case HVariant::BIN:
            return std::string(reinterpret_cast<const char*>(value.toBinary()), value.getBinaryLength());
        default:
            return std::string();
    }
}

HVariant BasaltEventExecutor::scrambledHash(const HVariant& value) {
    std::string data = convertToBinary(value);
    const uint32 profile = PDB::gPDBCollection._instanceId("Profile");
    // The id is compared with the collection's size before it is used as an index, so without a
    // "Profile" database the digest simply covers the value alone.
    if (profile < PDB::gPDBCollection.size()) {
        PDB::IParameterDB& db = PDB::gPDBCollection[profile];
        const PDB::AddressId key = db.getAddressId(PDB::UniqId(0), "Specification/SessionKey");
        HVariant sessionKey;
        // The key's bytes go after the value's, and that order is part of the digest: swapping
        // them would make it differ from what a peer using this same function computes.
        if (HLIB_SUCCEEDED(db.getVariant(sessionKey, key, 0, 0, nullptr, 0)) && sessionKey.isValid())
            data += convertToBinary(sessionKey);
    }
    T_MD5_CTX context;
    hlib_MD5Init(&context);
    hlib_MD5Update(&context, reinterpret_cast<const uint8*>(data.data()), static_cast<uint32>(data.size()));
    uint8 digest[16];
    hlib_MD5Final(digest, &context);
    return HVariant(static_cast<const unsigned char*>(digest), 16u);
}

namespace {

using EventText::Pair;
constexpr uint32 kFail = BasaltEventExecutor::kFailure;

// An admin answer is the digest of the result word under the current session key; only that
// of "OK" is taken as "OK". Absent, undecodable or any other bytes are "NG".
const char* adminResultWord(const char* text, const char* file, unsigned line) {
    std::string result;
    bool have = false;
    EventText::forEachPair(text, [&](const Pair& p) {
        // A repeated RESULT replaces the earlier one, and its decoding outcome replaces the
        // earlier outcome too. A good digest followed by an undecodable one therefore ends as
        // "NG".
        if (EventText::matchKey(p.key, {"RESULT"}) == 0 && !p.value.empty())
            have = EventText::readHex(p.value, result, file, line);
        return true;
    });
    if (!have) return "NG";
    // The digest cannot be turned back into a word, so the expected one is built from "OK" and
    // compared byte for byte. If the session key changed after the unit answered, the two differ
    // and the answer counts as "NG".
    return BasaltEventExecutor::convertToBinary(BasaltEventExecutor::scrambledHash(HVariant("OK"))) == result ? "OK"
                                                                                                             : "NG";
}

// The text of RESULT as written (escapes kept), empty when missing.
std::string readResultText(const char* text) {
    std::string result;
    EventText::forEachPair(text, [&](const Pair& p) {
        // With several RESULT pairs the last one that is not empty wins; an empty one does not
        // erase what was read before it.
        if (EventText::matchKey(p.key, {"RESULT"}) == 0 && !p.value.empty()) result.assign(p.value);
        return true;
    });
    return result;
}

// A value that does not unescape ends the reading and leaves the target as it was.
bool unescapeInto(std::string_view value, std::string& target) {
    std::string plain;
    if (!EventText::readUnescaped(value, plain)) return false;
    // The swap comes only after a successful decode, which is what keeps a partly decoded text out
    // of the target.
    target.swap(plain);
    return true;
}

// Returns 0 for an "NG" as well, since the verdict is in the message to "Sync". Only a user id
// without a slot gives the failure value, and then nothing is sent.
uint32 forwardAdminAnswer(uint32 userId, const char* text, const char* commandName, const char* file,
                          unsigned line) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot)) return kFail;
    TMS::AbstractMessage m = EventText::userMessage(commandName);
    (void)m.addData("Result", adminResultWord(text, file, line));
    EventText::sendWaiting(m, "Sync");
    return 0;
}

// Unlike the admin answers, this one names the slot as UnitId and passes the result on unchecked,
// so a missing RESULT reaches "Sync" as an empty text.
uint32 forwardResult(uint32 userId, const char* text, const char* commandName) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot)) return kFail;
    const std::string result = readResultText(text);
    TMS::AbstractMessage m = EventText::userMessage(commandName);
    (void)m.addData("UnitId", uint32(slot));
    (void)m.addData("Result", result.c_str());
    EventText::sendWaiting(m, "Sync");
    return 0;
}

}  // namespace

uint32 BasaltEventExecutor::keepAlive(uint32 userId, const char* text, bool server) {
    (void)userId;
    (void)text;
    (void)server;
    return 0;
}

uint32 BasaltEventExecutor::notifyDirSyncStatus(uint32 userId, const char* text, bool server) {
    (void)server;
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot)) return kFail;
    SyncStatusInfo info;
    EventText::forEachPair(text, [&](const Pair& p) {
        // A key is read by position: three letters of group, one separator of any kind, three
        // letters of count. Seven characters are thus the least that fills both parts, and the
        // check also keeps substr from starting past the end of a shorter key.
        if (p.key.size() < 7 || p.value.empty()) return true;
        const std::string_view group = p.key.substr(0, 3), count = p.key.substr(4, 3);
        int base = -1;
        if (group == "SCN") base = SyncStatusInfo::SNAPSHOT_INIT;
        else if (group == "PRS") base = SyncStatusInfo::PARAMETERSET_INIT;
        else if (group == "FST") base = SyncStatusInfo::FILESTORAGE_INIT;
        // The offset is added to the group's INIT index, so each group's requested count must
        // directly follow its INIT entry in SyncStatusInfo. For example "PRS_REQ" gives
        // PARAMETERSET_INIT + 1. An unknown group or count leaves base or offset at -1, and the
        // pair is skipped.
        int offset = -1;
        if (count == "INI") offset = 0;
        else if (count == "REQ") offset = 1;
        if (base >= 0 && offset >= 0)
            info.setCount(static_cast<unsigned>(base + offset), EventText::readUnsigned(p.value));
        return true;
    });
    (void)info.setToPDB(slot, true);
    return 0;
}

uint32 BasaltEventExecutor::reSetAdminPIN(uint32 userId, const char* text) {
    return forwardAdminAnswer(userId, text, "Re:SetAdminPIN", __FILE__, __LINE__);
}

uint32 BasaltEventExecutor::reCheckAdminPIN(uint32 userId, const char* text) {
    return forwardAdminAnswer(userId, text, "Re:CheckAdminPIN", __FILE__, __LINE__);
}

uint32 BasaltEventExecutor::reGetAdminPIN(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot)) return kFail;
    std::string security;
    EventText::forEachPair(text, [&](const Pair& p) {
        // The level is sent on as written, with any escapes kept, while the RESULT in the same
        // text is read separately by adminResultWord.
        if (EventText::matchKey(p.key, {"RESULT", "SECURITY"}) == 1 && !p.value.empty()) security.assign(p.value);
        return true;
    });
    TMS::AbstractMessage m = EventText::userMessage("Re:GetAdminPIN");
    (void)m.addData("Result", adminResultWord(text, __FILE__, __LINE__));
    (void)m.addData("Security", security.c_str());
    EventText::sendWaiting(m, "Sync");
    return 0;
}

uint32 BasaltEventExecutor::resultSetClientType(uint32 userId, const char* text, bool& noHash,
                                                std::string_view announcedReason) {
    (void)userId;
    std::string direction, reason, result, hash;
    EventText::forEachPair(text, [&](const Pair& p) {
        if (p.value.empty()) return true;
        switch (EventText::matchKey(p.key, {"SYNCDIR", "REASON", "RESULT", "HASH"})) {
            case 0: direction.assign(p.value); break;
            case 1: reason.assign(p.value); break;
            case 2: result.assign(p.value); break;
            case 3: hash = EventText::readHash(p.value); break;
            default: break;
        }
        return true;
    });
    // Set before the checks below, so the caller learns whether a hash came even when the answer
    // is refused. The reason is compared in escaped form because the received value was stored
    // without unescaping.
    noHash = hash.empty();
    // The reason chooses which of DeviceControl's executions runs: only the one announced may.
    if (result != "OK" || reason != EventText::escaped(announcedReason)) return kFail;
    TMS::AbstractMessage m = EventText::userMessage("Re:PrepareToSync");
    (void)m.addData("SyncDirection", direction.c_str());
    (void)m.addData("Reason", reason.c_str());
    (void)m.addData("Result", result.c_str());
    // The hash is binary and may hold zero bytes, so it goes with its length. Without one the key
    // is left out altogether rather than sent empty.
    if (!hash.empty())
        (void)m.addData("ConfigHash", reinterpret_cast<const uint8*>(hash.data()), static_cast<uint32>(hash.size()));
    EventText::sendWaiting(m, "DeviceControl");
    return 0;
}

uint32 BasaltEventExecutor::resultApplyConfig(uint32 userId, const char* text, bool& ok) {
    (void)userId;
    const std::string result = readResultText(text);
    // An answer without RESULT counts as success here, in contrast to reFirmwareUpdate, where an
    // empty result is not "OK". The verdict reaches the caller only through the flag, since the
    // return value is 0 either way.
    ok = result.empty() || result == "OK";
    return 0;
}

uint32 BasaltEventExecutor::identifyFromServer(uint32 userId, const char* text) {
    (void)text;
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot)) return kFail;
    TMS::AbstractMessage m = EventText::userMessage("Identify");
    (void)m.addData("UnitId", uint32(slot));
    EventText::sendWaiting(m, "VDProtocol");
    return 0;
}

uint32 BasaltEventExecutor::reFirmwareUpdate(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot)) return kFail;
    // "OK" means the unit is ready to receive, so the transfer is started and no result is
    // reported yet. Anything else goes out under the same command that firmwareUpdateStatus uses
    // for its reports.
    if (readResultText(text) != "OK") return forwardResult(userId, text, "Re:FirmwareUpdate");
    TMS::AbstractMessage m = EventText::userMessage("UpdateTransferer");
    (void)m.addData("UnitId", uint32(slot));
    EventText::sendWaiting(m, "Sync");
    return 0;
}

uint32 BasaltEventExecutor::firmwareUpdateStatus(uint32 userId, const char* text) {
    return forwardResult(userId, text, "Re:FirmwareUpdate");
}

uint32 BasaltEventExecutor::reInitialize(uint32 userId, const char* text) {
    return forwardResult(userId, text, "Re:Initialize");
}

uint32 BasaltEventExecutor::reSetClock(uint32 userId, const char* text) {
    return forwardResult(userId, text, "Re:SetClock");
}

uint32 BasaltEventExecutor::reSetDST(uint32 userId, const char* text) {
    return forwardResult(userId, text, "Re:SetDST");
}

uint32 BasaltEventExecutor::reGetClock(uint32 userId, const char* text) {
    unsigned slot = 0;
    if (!EventText::slotOf(userId, slot)) return kFail;
    uint32 fields[6] = {};
    EventText::forEachPair(text, [&](const Pair& p) {
        // The position in this list is the index into fields and must match kKeys below. "SECONDE"
        // is the spelling on the wire, which setClock uses as well. Fields that were not sent stay
        // 0.
        const int k = EventText::matchKey(p.key, {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECONDE"});
        if (k >= 0 && !p.value.empty()) fields[k] = EventText::readUnsigned(p.value);
        return true;
    });
    TMS::AbstractMessage m = EventText::userMessage("Re:GetClock");
    (void)m.addData("UnitId", uint32(slot));
    static const char* const kKeys[6] = {"year", "month", "day", "hour", "minute", "second"};
    for (int i = 0; i < 6; ++i) (void)m.addData(kKeys[i], fields[i]);
    EventText::sendWaiting(m, "VDProtocol");
    return 0;
}

uint32 BasaltEventExecutor::recallSnapshot(uint32 userId, const char* text) {
    PRMSET::ParameterSetHandle handle;
    uint32 number = 0;
    EventText::forEachPair(text, [&](const Pair& p) {
        if (p.value.empty()) return true;
        switch (EventText::matchKey(p.key, {"HANDLE", "NUMBER"})) {
            case 0: (void)handle.set(std::string(p.value)); break;
            case 1: number = EventText::readUnsigned(p.value); break;
            default: break;
        }
        return true;
    });
    // No slot is needed here. The facade gets the low byte of the user id, so user 18 is passed as
    // 18, and a request without HANDLE or NUMBER is passed on with the handle as constructed and
    // number 0.
    return PRMSET::ParameterSetFacade::getInstance().recallSnapshot(handle, number, static_cast<uint8>(userId & 0xFF));
}

uint32 BasaltEventExecutor::onSetWarningMessage(uint32 userId, const char* text) {
    (void)userId;
    std::string id, message, type, url;
    uint32 number = 0, onOff = 0;
    // Returning false ends the walk through the pairs. If MESSAGE does not unescape, it stays
    // empty and the request is refused below. If only URL fails after ID, MESSAGE and TYPE were
    // read, the message still goes out with an empty URL.
    EventText::forEachPair(text, [&](const Pair& p) {
        if (p.value.empty()) return true;
        switch (EventText::matchKey(p.key, {"ID", "NUMBER", "MESSAGE", "TYPE", "URL", "ONOFF"})) {
            case 0: id.assign(p.value); return true;
            case 1: number = EventText::readUnsigned(p.value); return true;
            case 2: return unescapeInto(p.value, message);
            case 3: return unescapeInto(p.value, type);
            case 4: return unescapeInto(p.value, url);
            case 5: onOff = EventText::readUnsigned(p.value); return true;
            default: return true;
        }
    });
    if (id.empty() || message.empty() || type.empty()) return kFail;
    TMS::AbstractMessage m = EventText::userMessage("WarningMessage");
    (void)m.addData("MessageID", id.c_str());
    (void)m.addData("MessageNo", number);
    (void)m.addData("Message", message.c_str());
    (void)m.addData("MessageType", type.c_str());
    (void)m.addData("MessageURL", url.c_str());
    (void)m.addData("WarningOn", onOff);
    EventText::sendWaiting(m, "VDProtocol");
    return 0;
}

}  // namespace BASALT
