// One endpoint of a console-network-protocol connection: the port multiplexer and a fixed set
// of protocol components, addressed by the owner through their index in their kind.
#ifndef COMCTRL_ABSTRACTUNIT_H
#define COMCTRL_ABSTRACTUNIT_H

#include "VComSocketAddress.h"
#include "comctrl_DirectorySynchronizer.h"
#include "comctrl_ESP.h"
#include "comctrl_EventMessenger.h"
#include "comctrl_FileTransferer.h"
#include "comctrl_MmsSynchronizer.h"
#include "comctrl_PdbSynchronizer.h"
#include "comctrl_UnitComponent.h"
#include "hlib_defs.h"

#include <utility>
#include <vector>

namespace ComControl {

// Unit API results beyond the components' own.
inline constexpr uint32 UNIT_E_NOTINIT = 0x80000003u;
inline constexpr uint32 UNIT_E_NOMEM = 0x80000005u;
inline constexpr uint32 UNIT_E_OTHER = 0x8000000Fu;

struct T_PROGRESS_VALUE {
    const char* fileName;
    unsigned done;
    unsigned total;
    SyncDirection direction;
};

// Test seam: the millisecond source of the receive and send times; null reads the OS tick.
using UnitTickSource = uint32 (*)();
void setUnitTickSourceForTest(UnitTickSource source);
// The millisecond count the receive and send times are taken from.
[[nodiscard]] uint32 unitTick();

class AbstractUnit : protected IUnitComponentObserver {
public:
    enum VALID_DATABASE : unsigned { DATABASE_MMS = 0, DATABASE_PDB = 1 };

    AbstractUnit();
    virtual ~AbstractUnit();
    AbstractUnit(const AbstractUnit&) = delete;
    AbstractUnit& operator=(const AbstractUnit&) = delete;

    [[nodiscard]] virtual bool isServerUnit() const = 0;
    virtual uint32 disconnect() = 0;

    uint32 selectDatabse(VALID_DATABASE kind);
    uint32 initialize(int unitId, unsigned events, unsigned databases, unsigned files, unsigned directories,
                      IUnitConnectObserver& observer, unsigned bufferSize);
    uint32 setUsage(const char* text);

    uint32 setEventPortName(unsigned n, const char* name);
    uint32 registEventExecutor(unsigned n, const char* name, IEventExecutor& executor, unsigned userId);
    [[nodiscard]] IEventExecutor* getEventExecutor(unsigned n) const;
    uint32 sendEvent(unsigned n, unsigned tag, const char* name, const char* parameters);

    uint32 setMmsPortName(unsigned n, const char* name);
    uint32 registMms(unsigned n, const char* name, DeviceControl::IFacade* facade, const void* filter,
                     unsigned filterSize, unsigned userId);
    [[nodiscard]] DeviceControl::IFacade* getMms(unsigned n) const;
    uint32 synchronizeMms(unsigned n, SyncDirection d);
    uint32 synchronizeMmsWithoutDump(unsigned n);
    uint32 asynchronizeMms(unsigned n);
    uint32 analyzeMms(unsigned n);
    uint32 transferAllParamMms(unsigned n);
    uint32 isSynchronizedMms(unsigned n);
    uint32 mmsSyncStatus(unsigned n, MMSSyncStatus* out);
    uint32 isMmsMatched(unsigned n);

    uint32 setPdbPortName(unsigned n, const char* name);
    uint32 registPdb(unsigned n, unsigned subscriberId, unsigned userId);
    uint32 registSyncFilterPDB(unsigned n, const std::vector<std::pair<unsigned, unsigned>>& pairs);
    uint32 synchronizePdb(unsigned n, SyncDirection d);
    uint32 asynchronizePdb(unsigned n);
    uint32 pdbSyncStatus(unsigned n, PDBSyncStatus* out);
    uint32 extendBufferSize(unsigned n);
    // Where the database synchronizers find their databases (the process-wide collection unless
    // given); kept for synchronizers that initialize creates later.
    void setPdbDirectory(const PdbDirectory& dbs);
    // Synchronizer n, or null; for tests that look inside one end.
    [[nodiscard]] PdbSynchronizer* pdbSynchronizer(unsigned n);
    // Directory synchronizer n, or null; for tests that look inside one end.
    [[nodiscard]] const DirectorySynchronizer* directorySynchronizer(unsigned n) const;

    uint32 setFilePortName(unsigned n, const char* name);
    uint32 registFileAccessor(unsigned n, const char* name, IFileAccessor& accessor, unsigned option);
    [[nodiscard]] IFileAccessor* getFileAccessor(unsigned n) const;
    uint32 registFileMonitor(unsigned n, IProgressMonitor* monitor);
    uint32 startFileTransfer(unsigned n, const char* path, SyncDirection d);
    uint32 getFileStatus(FileTransStatus* out, unsigned n);
    uint32 getFileProgress(T_PROGRESS_VALUE* out, unsigned n);
    uint32 cancelFileTransfer(unsigned n);

    uint32 setDirectoryPortName(unsigned n, const char* name);
    uint32 registDirectory(unsigned n, const char* name, const char* rootPath, unsigned maxFiles,
                           IFileAccessor* accessors[2], unsigned option, const T_DIRECTORY_INITIALIZE_OPTION* extra);
    [[nodiscard]] IFileAccessor* getDirectoryFileAccessor(unsigned n, E_DUPLEX_DIRECTION d, unsigned k) const;
    uint32 startVDirSync(unsigned n, SyncDirection d);
    uint32 getVDirSyncStatus(DirSyncStatus* out, unsigned n);
    uint32 getVDirSyncRequestedFileNum(unsigned* first, unsigned* second, unsigned n);
    uint32 getVDirSyncFileProgress(T_PROGRESS_VALUE* out, unsigned n);
    uint32 stopVDirSync(unsigned n);
    [[nodiscard]] bool hasVDirSyncSendingFiles(unsigned n) const;

    [[nodiscard]] bool hasAnyVDirSyncSendingFiles() const;
    [[nodiscard]] bool hasAnyTemporaryFiles() const;
    uint32 notifyPrmChanged();
    uint32 periodicHandle(unsigned elapsedMs);
    [[nodiscard]] uint32 receivingElapsedTime() const;
    [[nodiscard]] uint32 sendingElapsedTime() const;
    // Whether anything arrived on the present connection.
    [[nodiscard]] bool hasReceived() const { return m_receivedOnce; }
    [[nodiscard]] static uint32 diffTime(uint32 a, uint32 b) { return a - b; }
    [[nodiscard]] unsigned getComponentNum() const { return m_portCount; }
    [[nodiscard]] UnitComponent* component(unsigned i) const;
    [[nodiscard]] int unitId() const { return m_unitId; }
    [[nodiscard]] bool isInitialized() const { return m_initialized; }

    // Whether this side takes the peer's data in direction d, and back.
    [[nodiscard]] bool getFromTarget(SyncDirection d) const;
    [[nodiscard]] SyncDirection getDirection(bool receives) const;

    [[nodiscard]] static uint32 fromUnitComponentErr(uint32 result);
    [[nodiscard]] static uint32 fromVComErr(uint32 result);
    [[nodiscard]] static uint32 selectError(uint32 a, uint32 b);

protected:
    uint32 notify(const UnitComponent& component) override;

    uint32 connectedAction();
    uint32 disconnectedAction();
    // A link is up on socket: binds every component and tells the owner. Ports that cannot all
    // be bound close the socket, whose disconnection then unbinds them.
    uint32 linkUp(VCOM::IVCom* socket);
    void clearTimes();
    void markReceived();
    void markSent();
    // A flush that lost bytes leaves the peer reading from the middle of a frame: the link is
    // closed as for any broken link.
    void closeOnBrokenStream();
    [[nodiscard]] ESP* multiplexer() const { return m_esp; }
    [[nodiscard]] IUnitConnectObserver* connectObserver() const { return m_observer; }
    VCOM::VComSocketAddress& peerAddress() { return m_peerAddress; }

private:
    // The unit result of a component call on index n of a kind with count components.
    [[nodiscard]] uint32 checkIndex(unsigned n, unsigned count) const;
    static uint32 namePort(UnitComponent& component, char letter, const char* name);

    bool m_initialized;
    int m_unitId;
    VCOM::VComSocketAddress m_peerAddress;
    IUnitConnectObserver* m_observer;
    ESP* m_esp;
    bool m_receivedOnce;
    uint32 m_lastReceive;
    bool m_sentOnce;
    uint32 m_lastSend;
    VALID_DATABASE m_database;
    EventMessenger* m_events;
    MmsSynchronizer* m_mms;
    PdbSynchronizer* m_pdbs;
    const PdbDirectory* m_pdbDirectory;
    FileTransferer* m_files;
    DirectorySynchronizer* m_directories;
    uint32 m_portCount;
    uint32 m_eventCount;
    uint32 m_mmsCount;
    uint32 m_pdbCount;
    uint32 m_fileCount;
    uint32 m_directoryCount;
    char m_usage[4];
};

}  // namespace ComControl

#endif  // COMCTRL_ABSTRACTUNIT_H
