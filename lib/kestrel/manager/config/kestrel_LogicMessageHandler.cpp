/*
 * Splits a command text into comma-separated fields, matches the first one exactly and passes the
 * work on: to the status database, the event transmitters or the song player, or as a user message
 * sent to a named receiver. Numbers arrive outside the text, in x and value. The two address ids
 * below are shared state: initializeLogicComponentMessageHandler has to fill them first, because
 * gpiOut skips a write whose address is not cached.
 */
#include "kestrel_LogicMessageHandler.h"

#include "KRVExternalEventTxCollection.h"
#include "hlib_cfg.h"
#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_UniqId.h"
#include "prmset_KRVSDPlayFacade.h"
#include "prmset_ParameterSetHandle.h"
#include "tms_AbstractMessage.h"

#include <string>
#include <vector>

namespace KESTREL {

PDB::AddressId gPDBAddressIdGPIOutputLogicNormalizedValue;
PDB::AddressId gPDBAddressIdGPIOutputLogicTriggerCount;

namespace {

constexpr const char* kSource = "lib/kestrel/manager/config/kestrel_LogicMessageHandler";
constexpr uint32 kStatusInstance = 1;
constexpr uint8 kDirectFactor = 255;

PDB::IParameterDB& statusDB() { return PDB::gPDBCollection[kStatusInstance]; }

// Every "," ends a field, so n commas give n + 1 fields, empty ones included.
std::vector<std::string> splitFields(const char* text) {
    // Starting with one empty field means fields[0] exists even for an empty text, so the caller
    // reads it unchecked. Spaces are kept: "a, b" gives "a" and " b".
    std::vector<std::string> fields(1);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ',') {
            fields.emplace_back();
        } else {
            fields.back().push_back(*p);
        }
    }
    return fields;
}

// The two addresses are tested separately, so a missing one does not stop the other. The count
// goes up with each command, so a repeat of the same value still leaves a change to see; it wraps
// to 0 after 0xFFFFFFFF.
void gpiOut(uint32 port, uint32 value) {
    PDB::IParameterDB& db = statusDB();
    uint32 normalized = gPDBAddressIdGPIOutputLogicNormalizedValue.addressIndex();
    uint32 count = gPDBAddressIdGPIOutputLogicTriggerCount.addressIndex();
    if (normalized != PDB::AddressId::kNotCached) (void)db.setUInt32(0, normalized, port, 0, value, kDirectFactor);
    if (count != PDB::AddressId::kNotCached) {
        uint32 n = db.getUInt32(0, count, port, 0, nullptr, 0, nullptr);
        (void)db.setUInt32(0, count, port, 0, n + 1, kDirectFactor);
    }
}

TMS::AbstractMessage userMessage(const char* command) {
    TMS::AbstractMessage m;
    (void)m.initialize(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", command);
    return m;
}

// Any non-zero value asks for an inverse pulse: 5 is sent as Inverse 1.
void gpiOutPulse(uint32 outNo, uint32 value) {
    TMS::AbstractMessage m = userMessage("RequestGpiOutPulse");
    (void)m.addData("OutNo", outNo);
    (void)m.addData("Inverse", static_cast<uint32>(value != 0 ? 1 : 0));
    (void)m.sendWithWaiting("ExtCtrl");
}

// The handle travels as its raw uuid bytes, not as the text it was made from.
void recallSnapshot(uint32 uniqID, const std::string& handleText, uint32 number) {
    // A short handle text leaves the handle all zero; the recall is sent all the same.
    PRMSET::ParameterSetHandle handle(handleText);
    TMS::AbstractMessage m = userMessage("recallSnapshot");
    (void)m.addData("Handle", handle.uuid(), handle.uuidSize());
    (void)m.addData("Number", number);
    (void)m.addData("Factor", static_cast<uint32>(0));
    (void)m.addData("UniqID", uniqID);
    (void)m.sendWithWaiting("DeviceControl");
}

} // namespace

// The lookups are not checked here; gpiOut tests both ids each time it uses them.
uint32 initializeLogicComponentMessageHandler() {
    PDB::IParameterDB& db = statusDB();
    gPDBAddressIdGPIOutputLogicNormalizedValue = db.getAddressId(PDB::UniqId(0), "GPI/Output/LogicNormalizedValue");
    gPDBAddressIdGPIOutputLogicTriggerCount = db.getAddressId(PDB::UniqId(0), "GPI/Output/LogicTriggerCount");
    return HLIB_OK;
}

uint32 handleLogicComponentMessage(uint32 uniqID, const char* message, uint32 x, uint32 /*y*/,
                                   VariantType const& value) {
    const char* text = message != nullptr ? message : "";
    std::vector<std::string> fields = splitFields(text);
    hlib_cfg_devicelog_head(kSource, __LINE__);
    hlib_cfg_devicelog_msg("[i] KESTREL::handleLogicComponentMessage [UniqID:%d] \"%s\"\n", (int)uniqID, text);

    const std::string& command = fields[0];
    KRV::ExternalEventTxCollection& events = KRV::ExternalEventTxCollection::singleton();
    BASALT::KRVSDPlayFacade& player = BASALT::KRVSDPlayFacade::getInstance();
    if (command == "ExtControl:GPIOut") {
        gpiOut(x, value.toUInt32());
    } else if (command == "ExtControl:GPIOutPulse") {
        gpiOutPulse(x, value.toUInt32());
    } else if (command == "ExtEventTx:initialize") {
        (void)events.addComponent(uniqID);
    } else if (command == "ExtEventTx:finalize") {
        (void)events.removeComponent(uniqID);
    } else if (command == "ExtEventTx:setInputValue") {
        (void)events.setInputValue(uniqID, x, value.toUInt32() != 0);
    } else if (command == "Snapshot:recall") {
        // "Snapshot:recall" alone has one field and is dropped silently; "Snapshot:recall," has
        // two, the second empty, and is sent. Fields after the second are ignored.
        if (fields.size() >= 2) recallSnapshot(uniqID, fields[1], value.toUInt32());
    } else if (command == "SDCard:play") {
        (void)player.play(value.toUInt32(), kDirectFactor);
    } else if (command == "SDCard:stop") {
        (void)player.stop(false, kDirectFactor);
    } else if (command == "SDCard:pause") {
        (void)player.pause(kDirectFactor);
    }
    return HLIB_OK;
}

} // namespace KESTREL
