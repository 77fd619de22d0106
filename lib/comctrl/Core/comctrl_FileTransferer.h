// Stand-in for the file transferer until its own issue replaces it: the interface the unit
// and the directory synchronizer call, every operation answering 0x8000000B.
#ifndef COMCTRL_FILETRANSFERER_H
#define COMCTRL_FILETRANSFERER_H

#include "comctrl_UnitComponent.h"
#include "hlib_defs.h"

namespace ComControl {

class IFileAccessor;
class IProgressMonitor;

enum FileTransStatus : unsigned { FILE_TRANS_STATUS_IDLE = 0 };

class FileTransferer final : public UnitComponent {
public:
    uint32 initialize(bool serverSide, IUnitComponentObserver& observer, int id);
    uint32 setAccessor(const char* name, IFileAccessor* accessor, unsigned tag);
    [[nodiscard]] IFileAccessor* getAccessor() const { return nullptr; }
    uint32 setProgressMonitor(IProgressMonitor* monitor);
    uint32 setUsage(const char* text);
    uint32 transfer(bool receive, const char* name);
    uint32 cancel();
    [[nodiscard]] FileTransStatus getStatus() const { return FILE_TRANS_STATUS_IDLE; }
    uint32 getProgress(bool* receiving, unsigned* done, unsigned* total) const;
    [[nodiscard]] const char* fileName() const { return ""; }
    uint32 periodicHandle(unsigned elapsedMs);
    [[nodiscard]] bool hasTemporaryFiles() const { return false; }
};

}  // namespace ComControl

#endif  // COMCTRL_FILETRANSFERER_H
