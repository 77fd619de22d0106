// Stand-in for the directory synchronizer until its own issue replaces it: the interface the
// unit calls, every operation answering 0x8000000B, and its transferers (one sending, one
// receiving per count), which the unit binds to ports of their own.
#ifndef COMCTRL_DIRECTORYSYNCHRONIZER_H
#define COMCTRL_DIRECTORYSYNCHRONIZER_H

#include "comctrl_FileTransferer.h"
#include "comctrl_UnitComponent.h"
#include "hlib_defs.h"

namespace ComControl {

class IDirSyncStrategy;
class IVDirFactory;

enum DirSyncStatus : unsigned { DIR_SYNC_STATUS_NONE = 0 };
// 0 the sending transferers, 1 the receiving ones.
enum E_DUPLEX_DIRECTION : unsigned { DUPLEX_SEND = 0, DUPLEX_RECEIVE = 1 };

struct T_DIRECTORY_INITIALIZE_OPTION {
    bool timeStamp;
    IDirSyncStrategy* filter;
    IVDirFactory* factory;
};

class DirectorySynchronizer final : public UnitComponent {
public:
    DirectorySynchronizer() = default;
    ~DirectorySynchronizer() override;

    uint32 initialize(bool serverSide, IUnitComponentObserver& observer, int id, unsigned count);
    uint32 registDirectory(const char* name, const char* root, unsigned maxFiles, unsigned option, bool timeStamp,
                           IDirSyncStrategy* filter, IVDirFactory* factory);
    uint32 setUsage(const char* text);
    uint32 start(bool take);
    uint32 stop();
    [[nodiscard]] DirSyncStatus getStatus() const { return DIR_SYNC_STATUS_NONE; }
    [[nodiscard]] unsigned getRequestedFileNum(bool initial) const;
    uint32 getTransferringFileInfo(const char** name, bool* receiving, unsigned* done, unsigned* total) const;
    uint32 periodicHandle(unsigned elapsedMs);
    [[nodiscard]] bool hasSendingFiles() const { return false; }
    [[nodiscard]] bool hasTemporaryFiles() const { return false; }
    [[nodiscard]] FileTransferer* transferer(E_DUPLEX_DIRECTION d, unsigned k);
    [[nodiscard]] unsigned transfererCount() const { return m_count; }

private:
    FileTransferer* m_sending = nullptr;
    FileTransferer* m_receiving = nullptr;
    unsigned m_count = 0;
};

}  // namespace ComControl

#endif  // COMCTRL_DIRECTORYSYNCHRONIZER_H
