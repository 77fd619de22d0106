#include "oak_OakSendMessageFunc.h"

#include "oak_OakValueHelpers.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "tms_AbstractMessage.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <initializer_list>

namespace OAK {

char const* const HOSCCategory = "PROC:Component/";

namespace {

constexpr char const* kThread = "VelumOscServer";
constexpr uint32 kFail = 0x80000000u;

bool anyNull(std::initializer_list<char const*> texts) {
    for (char const* t : texts) {
        if (t == nullptr) {
            return true;
        }
    }
    return false;
}

// One user message (id 0) to the OSC thread.
class Request {
public:
    explicit Request(char const* command, char const* operation = nullptr, char const* status = nullptr) {
        (void)m_message.initialize(kThread, TMS::MESSAGE_USER, 0);
        (void)m_message.addData("CommandName", command);
        if (operation != nullptr) {
            (void)m_message.addData("Operation", operation);
        }
        if (status != nullptr) {
            (void)m_message.addData("Status", status);
        }
    }
    Request& text(char const* key, char const* value) {
        (void)m_message.addData(key, value);
        return *this;
    }
    Request& text(char const* key, std::string const& value) { return text(key, value.c_str()); }
    Request& number(char const* key, uint32 value) {
        (void)m_message.addData(key, value);
        return *this;
    }
    Request& factor(uint8 value) {
        (void)m_message.addData("Factor", static_cast<int32>(value));
        return *this;
    }
    Request& componentId(uint32 value) { return number("ComponentId", value); }
    Request& eventName(std::string const& value) { return text("EventName", value); }

    // The caller's answer does not depend on the post.
    uint32 post() const {
        (void)TMS::getThreadByName(kThread).sendMessageWithWaiting(m_message);
        return 0;
    }
    uint32 postNoWait() const { return TMS::getThreadByName(kThread).sendMessage(m_message); }

private:
    TMS::AbstractMessage m_message;
};

uint32 sceneDo(char const* operation, uint32 componentId, uint8 factor) {
    return Request("VelumScene", operation, "Do").componentId(componentId).factor(factor).post();
}

} // namespace

std::string getHOSCCategory(uint32 componentId) {
    return std::string(HOSCCategory) + std::to_string(componentId) + "/";
}

uint32 sendMessageShutdown() {
    return Request("Shutdown").postNoWait();
}

uint32 sendMessageUpdateComponentInfos(uint32 componentId, uint32 deviceNo, std::string const& eventName,
                                       uint8 factor) {
    return Request("UpdateComponentInfos")
        .componentId(componentId)
        .number("DeviceNo", deviceNo)
        .eventName(eventName)
        .factor(factor)
        .post();
}

uint32 sendMessageGoOnline(char const* to, uint32 remoteComponentId, char const* direction,
                           std::string const& eventName, uint8 factor) {
    return Request("GoOnline")
        .text("To", to)
        .number("RemoteComponentId", remoteComponentId)
        .text("Direction", direction)
        .eventName(eventName)
        .factor(factor)
        .post();
}

uint32 sendMessageGoOffline(uint32 componentId, std::string const& eventName, uint8 factor) {
    return Request("GoOffline").componentId(componentId).eventName(eventName).factor(factor).post();
}

uint32 sendMessageStore(uint32 componentId, char const* index, char const* title, char const* comment,
                        uint8 factor) {
    if (anyNull({index, title, comment})) {
        return kFail;
    }
    return Request("VelumScene", "Store", "Start")
        .text("Index", index)
        .text("Category", getHOSCCategory(componentId))
        .componentId(componentId)
        .text("Title", title)
        .text("Comment", comment)
        .factor(factor)
        .post();
}

uint32 sendMessageRecall(uint32 componentId, char const* index, uint8 factor) {
    if (index == nullptr) {
        return kFail;
    }
    dbg_startRecall();
    return Request("VelumScene", "Recall", "Start")
        .text("Index", index)
        .text("Category", getHOSCCategory(componentId))
        .componentId(componentId)
        .factor(factor)
        .post();
}

uint32 sendMessageTestRecallSpeed(uint32 componentId, uint32 testNum, uint32 withRecallSafe) {
    return Request("VelumScene", "TestRecallSpeed", "Start")
        .componentId(componentId)
        .number("TestNum", testNum)
        .number("WithRecallSafe", withRecallSafe)
        .post();
}

uint32 sendMessageCreateAllScene() {
    return Request("VelumScene", "CreateAllScene").post();
}

uint32 sendMessageDelete(uint32 componentId, char const* snapshotNo, uint8 factor) {
    if (snapshotNo == nullptr) {
        return kFail;
    }
    return Request("VelumScene", "Delete", "Do")
        .text("SnapshotNo", snapshotNo)
        .componentId(componentId)
        .factor(factor)
        .post();
}

uint32 sendMessageDuplicate(uint32 componentId, char const* src, char const* dest, char const* title,
                            char const* comment, uint8 factor) {
    if (anyNull({src, dest, title, comment})) {
        return kFail;
    }
    return Request("VelumScene", "Duplicate", "Do")
        .text("Src", src)
        .text("Dest", dest)
        .text("Title", title)
        .text("Comment", comment)
        .componentId(componentId)
        .factor(factor)
        .post();
}

uint32 sendMessageRecallUndo(uint32 componentId, uint8 factor) {
    return sceneDo("RecallUndo", componentId, factor);
}
uint32 sendMessageUpdateUndo(uint32 componentId, uint8 factor) {
    return sceneDo("UpdateUndo", componentId, factor);
}
uint32 sendMessageDuplicateUndo(uint32 componentId, uint8 factor) {
    return sceneDo("DuplicateUndo", componentId, factor);
}
uint32 sendMessageDeleteUndo(uint32 componentId, uint8 factor) {
    return sceneDo("DeleteUndo", componentId, factor);
}
uint32 sendMessageFileUndo(uint32 componentId, uint8 factor) {
    return sceneDo("FileUndo", componentId, factor);
}

uint32 sendMessageProtect(uint32 componentId, char const* snapshotNo, uint32 onOff, uint8 factor) {
    if (snapshotNo == nullptr) {
        return kFail;
    }
    return Request("VelumScene", "Protect", "Do")
        .text("SnapshotNo", snapshotNo)
        .number("OnOff", onOff)
        .componentId(componentId)
        .factor(factor)
        .post();
}

namespace {

uint32 sceneText(char const* operation, uint32 componentId, char const* snapshotNo, char const* text,
                 uint8 factor) {
    if (anyNull({snapshotNo, text})) {
        return kFail;
    }
    return Request("VelumScene", operation, "Do")
        .text("SnapshotNo", snapshotNo)
        .text("String", text)
        .componentId(componentId)
        .factor(factor)
        .post();
}

uint32 fileRequest(char const* command, char const* operation, char const* status, uint32 componentId,
                   char const* filePath, std::string const& eventName, uint8 factor) {
    if (filePath == nullptr) {
        return kFail;
    }
    return Request(command, operation, status)
        .componentId(componentId)
        .text("FilePath", filePath)
        .eventName(eventName)
        .factor(factor)
        .post();
}

uint32 presetFile(char const* operation, uint32 componentId, char const* type, uint32 chNo,
                  char const* filePath, std::string const& eventName, uint8 factor) {
    if (anyNull({type, filePath})) {
        return kFail;
    }
    return Request("VelumPreset", operation, "Do")
        .componentId(componentId)
        .text("Type", type)
        .number("ChNo", chNo)
        .text("FilePath", filePath)
        .eventName(eventName)
        .factor(factor)
        .post();
}

uint32 presetClipboard(char const* operation, uint32 componentId, char const* type, uint32 chNo,
                       uint8 factor) {
    if (type == nullptr) {
        return kFail;
    }
    return Request("VelumPreset", operation, "Do")
        .componentId(componentId)
        .text("Type", type)
        .number("ChNo", chNo)
        .factor(factor)
        .post();
}

} // namespace

uint32 sendMessageTitle(uint32 componentId, char const* snapshotNo, char const* text, uint8 factor) {
    return sceneText("Title", componentId, snapshotNo, text, factor);
}

uint32 sendMessageComment(uint32 componentId, char const* snapshotNo, char const* text, uint8 factor) {
    return sceneText("Comment", componentId, snapshotNo, text, factor);
}

uint32 sendMessageSpeakerPositionImport(uint32 componentId, char const* filePath,
                                        std::string const& eventName, uint8 factor) {
    return fileRequest("VelumSP", "Import", "Do", componentId, filePath, eventName, factor);
}

uint32 sendMessageSpeakerPositionExport(uint32 componentId, char const* filePath,
                                        std::string const& eventName, uint8 factor) {
    return fileRequest("VelumSP", "Export", "Do", componentId, filePath, eventName, factor);
}

uint32 sendMessageProjectSave(uint32 componentId, char const* filePath, std::string const& eventName,
                              uint8 factor) {
    return fileRequest("VelumProject", "Save", "Prepare", componentId, filePath, eventName, factor);
}

uint32 sendMessageProjectLoad(uint32 componentId, char const* filePath, std::string const& eventName,
                              uint8 factor) {
    return fileRequest("VelumProject", "Load", "Do", componentId, filePath, eventName, factor);
}

uint32 sendMessagePresetSave(uint32 componentId, char const* type, uint32 chNo, char const* filePath,
                             std::string const& eventName, uint8 factor) {
    return presetFile("Save", componentId, type, chNo, filePath, eventName, factor);
}

uint32 sendMessagePresetLoad(uint32 componentId, char const* type, uint32 chNo, char const* filePath,
                             std::string const& eventName, uint8 factor) {
    return presetFile("Load", componentId, type, chNo, filePath, eventName, factor);
}

uint32 sendMessagePresetCopy(uint32 componentId, char const* type, uint32 chNo, uint8 factor) {
    return presetClipboard("Copy", componentId, type, chNo, factor);
}

uint32 sendMessagePresetPaste(uint32 componentId, char const* type, uint32 chNo, uint8 factor) {
    return presetClipboard("Paste", componentId, type, chNo, factor);
}

uint32 sendMessageInitialization(uint32 componentId, char const* componentName,
                                 char const* withInitialization, std::string const& eventName, uint8 factor) {
    if (anyNull({componentName, withInitialization})) {
        return kFail;
    }
    return Request("VelumInit", "Initialization", "Do")
        .componentId(componentId)
        .text("ComponentName", componentName)
        .text("WithInitialization", withInitialization)
        .eventName(eventName)
        .factor(factor)
        .post();
}

uint32 sendMessageCreateRandomScene(char const* name) {
    return createRandomScene(name);
}
uint32 sendMessageCreateMinScene() {
    return createScene(CreateSceneMin);
}
uint32 sendMessageCreateMaxScene() {
    return createScene(CreateSceneMax);
}
uint32 sendMessageSetRecallSafe(uint32 componentId, uint32 value) {
    return setRecallSafe(componentId, value);
}
uint32 sendMessageSoloClear(uint32 componentId, uint8) {
    return soloClear(componentId);
}

uint32 sendMessageShutdown(uint8) {
    (void)TMS::getThreadByName("System").release();
    return 0;
}

} // namespace OAK
