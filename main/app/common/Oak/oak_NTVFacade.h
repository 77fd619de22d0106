// The operations facade of the component's OSC thread: link sets per component, result texts of
// editor operations, and (later) scenes, presets, projects and initialisation.
// Stand-in: each added component gets the object link table, bound to it and registered for the
// linked writes, and "TargetDevice/ComponentID" holds the component's id; the set-up after
// "DidAddedVelum" runs the table's full refresh pass. Still missing: scene lists, presets, project
// operations, the size check and the system initialisation; `refresh` answers 0 without touching
// the links. The whole facade takes its place in this file.
#ifndef OAK_NTVFACADE_H
#define OAK_NTVFACADE_H

#include "fcache_MBDF.h"
#include "hlib_defs.h"
#include "oak_OakPDB.h"

#include <string>
#include <vector>

namespace HOSC {
class IOscServer;
}

namespace OAK {

// Result codes of editor operations; each has its texts in getNotifyEventMessage.
enum NotifyMessage : uint32 {
    NotifyOK = 0,
    NotifyNG = 0x80000000u,
    NotifyPINRequired = 0x80000001u,
    NotifyConnectionLimit = 0x80000002u,
    NotifyNoNTVComponents = 0x80000003u,
    NotifyDeviceIsNotDiscovered = 0x80000004u,
    NotifyAlreadyStarted = 0x80000005u,
    NotifyGoOfflineFirst = 0x80000006u,
    NotifySomeoneAlreadyConnected = 0x80000008u,
    NotifyVersionMismatch = 0x80000009u,
    NotifyIOError = 0x8000000Au,
    NotifyDiskFull = 0x8000000Bu,
    NotifyCorrupted = 0x8000000Cu,
    NotifyIncompatibleVersion = 0x8000000Du,
};

// "executed=OK" for 0; "executed=NG" and, for the codes that have one, a "reason=" text.
std::vector<std::string> getNotifyEventMessage(NotifyMessage code);
std::vector<std::string> getNotifyEventMessage(unsigned int code);
// A server-side facade never counts as online; else online while "EditorState" reads 10.
bool isOnlineClientInternal(bool serverSide);

class NTVFacade : public FILECACHE::IMBDFObserver {
public:
    explicit NTVFacade(bool serverSide);
    ~NTVFacade() override;
    NTVFacade(NTVFacade const&) = delete;
    NTVFacade& operator=(NTVFacade const&) = delete;

    void onMBDFProgressChanged(ProgressType type, unsigned pos, unsigned total, char const* path,
                               char const* message, bool final) override;
    void onMBDFErrorOccurred(ProgressType type, char const* path, unsigned error) override;

    uint32 setOSCServer(HOSC::IOscServer* server);
    // Registers the link sets with the linked writes; the registration's result.
    uint32 onInitialize();
    bool isOnlineClient() const;

    // 0x80000000 when the component already has a link set.
    uint32 addComponent(uint32 componentId, uint32 numX, uint32 numY);
    // Runs the component's link refresh under the component database's write lock; 0.
    uint32 initializeNTVFor(uint32 componentId);
    // Reloads the component's views after its parameters arrived from a unit; nothing yet: 0.
    uint32 refresh(uint32 componentId, bool all);
    bool isProjectSaving(uint32* componentId) const;
    bool isProjectLoading(uint32* componentId) const;

    PDBLink* getLink(uint32 componentId) const;
    HOSC::IOscServer* oscServer() const { return m_oscServer; }

private:
    bool m_serverSide;
    HOSC::IOscServer* m_oscServer = nullptr;
    PDBLinkRegistry m_linkSets;
};

} // namespace OAK

#endif // OAK_NTVFACADE_H
