#include "oak_OakOscDeviceController.h"

#include "oak_OakOscAddress.h"
#include "oak_OakSendMessageFunc.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <cstring>

namespace OAK {

namespace {

constexpr uint32 kFailBit = 0x80000000u;
constexpr uint32 kUnsupported = 0x80000002u;
constexpr uint32 kInvalidArgument = 0x80000004u;
constexpr uint32 kUnknownEvent = 0x80000006u;
constexpr char const* kShutdownAddress = "PROC:Command/Shutdown";

struct DeviceInfo {
    char const* key;
    char const* value;
};

constexpr DeviceInfo kDeviceInfo[] = {
    {"protocolver", "1.0.0"},
    {"paramsetver", "XW:1.0.0"},
    {"version", ""},
    {"productname", "XW"},
    {"manufacturer", "Orvell Corporation"},
    {"serialno", ""},
    {"category", ""},
    {"devicename", ""},
    {"description", ""},
};

// The arguments of an event, read as the table row says.
struct EventArgs {
    std::vector<HVariant> const& list;
    char const* text(size_t i) const { return list[i].toString(); }
    uint32 number(size_t i) const { return list[i].toUInt32(); }
};

typedef uint32 (*EventAction)(uint32 componentId, EventArgs const& args, std::string const& eventName,
                              uint8 factor);

struct EventRow {
    char const* name;
    bool refusedWhenServer;
    int argCount; // -1: any count, none read
    char const* eventName;
    EventAction action;
};

constexpr EventRow kEvents[] = {
    {"Command/Sync/UpdateComponentInfos", true, 1, "Sync/UpdateComponentInfos",
     [](uint32 id, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessageUpdateComponentInfos(id, a.number(0), ev, f);
     }},
    {"Command/Sync/GoOnline", true, 3, "Sync/GoOnline",
     [](uint32, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessageGoOnline(a.text(0), a.number(1), a.text(2), ev, f);
     }},
    {"Command/Sync/GoOffline", true, 0, "Sync/GoOffline",
     [](uint32 id, EventArgs const&, std::string const& ev, uint8 f) {
         return sendMessageGoOffline(id, ev, f);
     }},
    {"Command/Scene/Store", false, 3, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessageStore(id, a.text(0), a.text(1), a.text(2), f);
     }},
    {"Command/Scene/UpdateUndo", false, 0, "",
     [](uint32 id, EventArgs const&, std::string const&, uint8 f) { return sendMessageUpdateUndo(id, f); }},
    {"Command/Scene/Recall", false, 1, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessageRecall(id, a.text(0), f);
     }},
    {"Command/Scene/RecallUndo", false, 0, "",
     [](uint32 id, EventArgs const&, std::string const&, uint8 f) { return sendMessageRecallUndo(id, f); }},
    {"Command/Scene/Delete", true, 1, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessageDelete(id, a.text(0), f);
     }},
    {"Command/Scene/Duplicate", true, 4, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessageDuplicate(id, a.text(0), a.text(1), a.text(2), a.text(3), f);
     }},
    {"Command/Scene/FileUndo", true, 0, "",
     [](uint32 id, EventArgs const&, std::string const&, uint8 f) { return sendMessageFileUndo(id, f); }},
    {"Command/Scene/Protect", true, 2, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessageProtect(id, a.text(0), a.number(1), f);
     }},
    {"Command/Scene/Title", true, 2, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessageTitle(id, a.text(0), a.text(1), f);
     }},
    {"Command/Scene/Comment", true, 2, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessageComment(id, a.text(0), a.text(1), f);
     }},
    {"Command/Preset/Save", true, 3, "Preset/Save",
     [](uint32 id, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessagePresetSave(id, a.text(0), a.number(1), a.text(2), ev, f);
     }},
    {"Command/Preset/Load", true, 3, "Preset/Load",
     [](uint32 id, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessagePresetLoad(id, a.text(0), a.number(1), a.text(2), ev, f);
     }},
    {"Command/Preset/Copy", true, 2, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessagePresetCopy(id, a.text(0), a.number(1), f);
     }},
    {"Command/Preset/Paste", true, 2, "",
     [](uint32 id, EventArgs const& a, std::string const&, uint8 f) {
         return sendMessagePresetPaste(id, a.text(0), a.number(1), f);
     }},
    {"Command/Initialization", true, 2, "Initialization",
     [](uint32 id, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessageInitialization(id, a.text(0), a.text(1), ev, f);
     }},
    {"Command/SpeakerPosition/Import", true, 1, "SpeakerPosition/Import",
     [](uint32 id, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessageSpeakerPositionImport(id, a.text(0), ev, f);
     }},
    {"Command/SpeakerPosition/Export", true, 1, "SpeakerPosition/Export",
     [](uint32 id, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessageSpeakerPositionExport(id, a.text(0), ev, f);
     }},
    {"Command/Project/Save", true, 1, "Project/Save",
     [](uint32 id, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessageProjectSave(id, a.text(0), ev, f);
     }},
    {"Command/Project/Load", true, 1, "Project/Load",
     [](uint32 id, EventArgs const& a, std::string const& ev, uint8 f) {
         return sendMessageProjectLoad(id, a.text(0), ev, f);
     }},
    {"Command/Solo/Clear", false, -1, "",
     [](uint32 id, EventArgs const&, std::string const&, uint8 f) { return sendMessageSoloClear(id, f); }},
    {"Command/Scene/TestRecallSpeed", false, 3, "",
     [](uint32, EventArgs const& a, std::string const&, uint8) {
         return sendMessageTestRecallSpeed(a.number(0), a.number(1), a.number(2));
     }},
    {"Command/Scene/CreateMinScene", false, -1, "",
     [](uint32, EventArgs const&, std::string const&, uint8) { return sendMessageCreateMinScene(); }},
    {"Command/Scene/CreateMaxScene", false, -1, "",
     [](uint32, EventArgs const&, std::string const&, uint8) { return sendMessageCreateMaxScene(); }},
    {"Command/Scene/CreateAllScene", false, -1, "",
     [](uint32, EventArgs const&, std::string const&, uint8) { return sendMessageCreateAllScene(); }},
};

} // namespace

uint32 OakOscDeviceController::getDeviceInfo(std::string& value, std::string const& key) const {
    value.clear();
    for (DeviceInfo const& row : kDeviceInfo) {
        if (key == row.key) {
            value = row.value;
            return 0;
        }
    }
    return kInvalidArgument;
}

uint32 OakOscDeviceController::getDeviceStatus(std::string& value, std::string const& key) const {
    value.clear();
    if (key != "runmode") {
        return kInvalidArgument;
    }
    HVariant state;
    if (HLIB_SUCCEEDED(TMS::getCurrentThread().getSysParam(state, "ProductState", 0)) && state.isValid()) {
        uint32 const s = state.toUInt32();
        value = s == 0 ? "booting" : s == 1 ? "normal" : "????";
    }
    return 0;
}

uint32 OakOscDeviceController::changeDeviceMode(std::string const& mode) {
    if (mode != "normal") {
        return kInvalidArgument;
    }
    if (HOSC::IOscDeviceCallback* cb = callback()) {
        (void)cb->onDeviceStatusChanged("runmode", mode.c_str());
    }
    return 0;
}

uint32 OakOscDeviceController::runEvent(std::string const& address, std::vector<HVariant> const& args,
                                        SCP::ScpSessionParam&, std::vector<HVariant>*, uint8 factor) {
    std::string const name = getAddressWithoutPrefix(address);
    uint32 const componentId = getComponentId(address);
    for (EventRow const& row : kEvents) {
        if (name != row.name) {
            continue;
        }
        if (row.refusedWhenServer && m_isServer) {
            return kUnsupported;
        }
        if (row.argCount >= 0 && args.size() != static_cast<size_t>(row.argCount)) {
            return kInvalidArgument;
        }
        return row.action(componentId, EventArgs{args}, row.eventName, factor) & kFailBit;
    }
    if (address != kShutdownAddress) {
        return kUnknownEvent;
    }
    if (m_isServer) {
        return kUnsupported;
    }
    if (!args.empty()) {
        return kInvalidArgument;
    }
    return sendMessageShutdown() & kFailBit;
}

uint32 OakOscDeviceController::getListItemNum(std::string const&, uint32&, uint32&, uint32&) {
    return kUnknownEvent;
}

uint32 OakOscDeviceController::getListItem(std::string const&, uint32, HVariant&, bool&) {
    return kUnknownEvent;
}

uint32 OakOscDeviceController::runIdentify(uint32) {
    return kUnknownEvent;
}

uint32 OakOscDeviceController::setIsServer(bool isServer) {
    m_isServer = isServer;
    return 0;
}

} // namespace OAK
