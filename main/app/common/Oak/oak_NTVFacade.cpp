#include "oak_NTVFacade.h"

#include "oak_PDBLink.h"
#include "oak_PDBLinkXw.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <new>

namespace OAK {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kEditorOnline = 10;

char const* reasonOf(uint32 code) {
    switch (code) {
    case NotifyPINRequired:
        return "reason=PINRequired";
    case NotifyConnectionLimit:
        return "reason=ConnectionLimit";
    case NotifyNoNTVComponents:
        return "reason=NoNTVComponents";
    case NotifyDeviceIsNotDiscovered:
        return "reason=DeviceIsNotDiscovered";
    case NotifyAlreadyStarted:
        return "reason=AlreadyStarted";
    case NotifyGoOfflineFirst:
        return "reason=GoOfflineFirst";
    case NotifySomeoneAlreadyConnected:
        return "reason=SomeoneAlreadyConnected";
    case NotifyVersionMismatch:
        return "reason=VersionMismatch";
    case NotifyIOError:
        return "reason=IOError";
    case NotifyDiskFull:
        return "reason=DiskFull";
    case NotifyCorrupted:
        return "reason=Corrupted";
    case NotifyIncompatibleVersion:
        return "reason=IncompatibleVersion";
    default:
        return nullptr;
    }
}

} // namespace

std::vector<std::string> getNotifyEventMessage(NotifyMessage code) {
    return getNotifyEventMessage(static_cast<unsigned int>(code));
}

std::vector<std::string> getNotifyEventMessage(unsigned int code) {
    if (code == 0) {
        return {"executed=OK"};
    }
    std::vector<std::string> texts{"executed=NG"};
    if (char const* reason = reasonOf(code)) {
        texts.emplace_back(reason);
    }
    return texts;
}

bool isOnlineClientInternal(bool serverSide) {
    if (serverSide) {
        return false;
    }
    HVariant state;
    if (HLIB_FAILED(TMS::getCurrentThread().getSysParam(state, "EditorState", 0))) {
        return false;
    }
    bool ok = false;
    uint32 const value = state.toUInt32(&ok);
    return ok && value == kEditorOnline;
}

NTVFacade::NTVFacade(bool serverSide) : m_serverSide(serverSide) {}

NTVFacade::~NTVFacade() {
    for (auto& entry : m_linkSets) {
        delete entry.second;
    }
}

void NTVFacade::onMBDFProgressChanged(ProgressType, unsigned, unsigned, char const*, char const*, bool) {}

void NTVFacade::onMBDFErrorOccurred(ProgressType, char const*, unsigned) {}

uint32 NTVFacade::setOSCServer(HOSC::IOscServer* server) {
    m_oscServer = server;
    return 0;
}

uint32 NTVFacade::onInitialize() {
    return pdb_setLink(&m_linkSets);
}

bool NTVFacade::isOnlineClient() const {
    return isOnlineClientInternal(m_serverSide);
}

uint32 NTVFacade::addComponent(uint32 componentId, uint32, uint32) {
    auto const found = m_linkSets.find(componentId);
    if (found != m_linkSets.end() && found->second != nullptr) {
        return kFail;
    }
    if (PDBLink* link = new (std::nothrow) PDBLinkXw) {
        (void)link->initialize(componentId);
        m_linkSets[componentId] = link;
    }
    // Without the size check there is no step whose result to return; the write's is not one.
    (void)pdb_setParam(componentId, "TargetDevice/ComponentID", 0, 0, HVariant(componentId), kInternalFactor);
    return 0;
}

uint32 NTVFacade::initializeNTVFor(uint32 componentId) {
    // The refresh that ends the set-up: every derived parameter of the component from the stored ones.
    PDBLink* link = getLink(componentId);
    if (link == nullptr) {
        return 0;
    }
    uint32 const locked = pdb_lock();
    (void)link->update(Refresh, false);
    if (!HLIB_FAILED(locked)) {
        (void)pdb_unlock();
    }
    return 0;
}

bool NTVFacade::isProjectSaving(uint32*) const {
    return false;
}

bool NTVFacade::isProjectLoading(uint32*) const {
    return false;
}

PDBLink* NTVFacade::getLink(uint32 componentId) const {
    auto const found = m_linkSets.find(componentId);
    return found != m_linkSets.end() ? found->second : nullptr;
}

uint32 NTVFacade::refresh(uint32, bool) {
    return 0;
}

} // namespace OAK
