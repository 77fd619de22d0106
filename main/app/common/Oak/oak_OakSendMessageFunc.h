// Requests to the component's OSC thread ("VelumOscServer"): one user message per operation, posted
// from any thread; on that thread itself the message is handled inside the posting call.
#ifndef OAK_OAKSENDMESSAGEFUNC_H
#define OAK_OAKSENDMESSAGEFUNC_H

#include "hlib_defs.h"

#include <string>

namespace OAK {

// The OSC category of a component's scenes is this text, the component id and "/".
extern char const* const HOSCCategory;
std::string getHOSCCategory(uint32 componentId);

// Posting functions: 0 whatever the post gives; 0x80000000, with nothing posted, when a text
// argument they need is null.
uint32 sendMessageShutdown();
uint32 sendMessageUpdateComponentInfos(uint32 componentId, uint32 deviceNo, std::string const& eventName,
                                       uint8 factor);
uint32 sendMessageGoOnline(char const* to, uint32 remoteComponentId, char const* direction,
                           std::string const& eventName, uint8 factor);
uint32 sendMessageGoOffline(uint32 componentId, std::string const& eventName, uint8 factor);
uint32 sendMessageStore(uint32 componentId, char const* index, char const* title, char const* comment,
                        uint8 factor);
uint32 sendMessageRecall(uint32 componentId, char const* index, uint8 factor);
uint32 sendMessageTestRecallSpeed(uint32 componentId, uint32 testNum, uint32 withRecallSafe);
uint32 sendMessageCreateAllScene();
uint32 sendMessageDelete(uint32 componentId, char const* snapshotNo, uint8 factor);
uint32 sendMessageDuplicate(uint32 componentId, char const* src, char const* dest, char const* title,
                            char const* comment, uint8 factor);
uint32 sendMessageRecallUndo(uint32 componentId, uint8 factor);
uint32 sendMessageUpdateUndo(uint32 componentId, uint8 factor);
uint32 sendMessageDuplicateUndo(uint32 componentId, uint8 factor);
uint32 sendMessageDeleteUndo(uint32 componentId, uint8 factor);
uint32 sendMessageFileUndo(uint32 componentId, uint8 factor);
uint32 sendMessageProtect(uint32 componentId, char const* snapshotNo, uint32 onOff, uint8 factor);
uint32 sendMessageTitle(uint32 componentId, char const* snapshotNo, char const* text, uint8 factor);
uint32 sendMessageComment(uint32 componentId, char const* snapshotNo, char const* text, uint8 factor);
uint32 sendMessageSpeakerPositionImport(uint32 componentId, char const* filePath,
                                        std::string const& eventName, uint8 factor);
uint32 sendMessageSpeakerPositionExport(uint32 componentId, char const* filePath,
                                        std::string const& eventName, uint8 factor);
uint32 sendMessageProjectSave(uint32 componentId, char const* filePath, std::string const& eventName,
                              uint8 factor);
uint32 sendMessageProjectLoad(uint32 componentId, char const* filePath, std::string const& eventName,
                              uint8 factor);
uint32 sendMessagePresetSave(uint32 componentId, char const* type, uint32 chNo, char const* filePath,
                             std::string const& eventName, uint8 factor);
uint32 sendMessagePresetLoad(uint32 componentId, char const* type, uint32 chNo, char const* filePath,
                             std::string const& eventName, uint8 factor);
uint32 sendMessagePresetCopy(uint32 componentId, char const* type, uint32 chNo, uint8 factor);
uint32 sendMessagePresetPaste(uint32 componentId, char const* type, uint32 chNo, uint8 factor);
uint32 sendMessageInitialization(uint32 componentId, char const* componentName,
                                 char const* withInitialization, std::string const& eventName, uint8 factor);

// Direct operations, no message.
uint32 sendMessageCreateRandomScene(char const* name);
uint32 sendMessageCreateMinScene();
uint32 sendMessageCreateMaxScene();
uint32 sendMessageSetRecallSafe(uint32 componentId, uint32 value);
uint32 sendMessageSoloClear(uint32 componentId, uint8 factor);
// Releases the thread "System" at once, which ends the process; 0.
uint32 sendMessageShutdown(uint8 factor);

} // namespace OAK

#endif // OAK_OAKSENDMESSAGEFUNC_H
