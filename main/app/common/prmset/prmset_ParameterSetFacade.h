// The parameter sets with their snapshots, as the device control thread drives them.
// Stand-in: there is no parameter set to act on yet, so set-up, tear-down and the fade copies
// do nothing and succeed; the facade over the parameter-set and snapshot folders replaces it here.
#ifndef PRMSET_PARAMETERSETFACADE_H
#define PRMSET_PARAMETERSETFACADE_H

#include "hlib_defs.h"
#include "prmset_ParameterSetAction.h"
#include "prmset_ParameterSetHandle.h"

#include <string>

namespace PRMSET {

// Told of changes to parameter sets and snapshots. The handle is invalid when the file belongs to
// no known set or the whole folder was rescanned. Results are not read.
class IParameterSetObserver {
public:
    virtual uint32 onParameterSetOperated(const ParameterSetHandle& handle, PRMSET_ACTION action, uint32 factor) = 0;
    virtual uint32 onSnapshotOperated(const ParameterSetHandle& handle, uint32 number, PRMSET_ACTION action,
                                      uint32 factor) = 0;
    virtual ~IParameterSetObserver() {}
};

class ParameterSetFacade {
public:
    static ParameterSetFacade& getInstance();

    // Keeps the folders and the observer; 0.
    uint32 initialize(const std::string& parameterSetFolder, const std::string& snapshotFolder,
                      IParameterSetObserver* observer);
    uint32 finalize();
    uint32 refreshFadeTimeDataAll();
    uint32 reflectAllToFadingParameters();

    bool isInitialized() const { return m_initialized; }
    const std::string& parameterSetFolder() const { return m_parameterSetFolder; }
    const std::string& snapshotFolder() const { return m_snapshotFolder; }

private:
    ParameterSetFacade();

    bool m_initialized;
    std::string m_parameterSetFolder;
    std::string m_snapshotFolder;
    IParameterSetObserver* m_observer;
};

}  // namespace PRMSET

#endif  // PRMSET_PARAMETERSETFACADE_H
