// The send filter of one synchronised directory: only files of the directory's extension go to
// the unit.
#ifndef VELUM_BASALTDIRSYNCSTRATEGY_H
#define VELUM_BASALTDIRSYNCSTRATEGY_H

#include "comctrl_DirectorySynchronizer.h"
#include "hlib_defs.h"

#include <string>

namespace ComControl {
class IFileAccessor;
}

namespace BASALT {

class BasaltDirSyncStrategy final : public ComControl::IDirSyncStrategy {
public:
    // A null extension filters nothing. Always 0.
    uint32 set(ComControl::IFileAccessor* accessor, const char* extension);
    // True for a null name, and, with an extension set, for a name whose part after its last "."
    // differs from it in more than ASCII letter case (or that has no ".").
    bool isSendFiltered(const char* fileName) override;

    ComControl::IFileAccessor* accessor() const { return m_accessor; }
    const std::string& extension() const { return m_extension; }

private:
    ComControl::IFileAccessor* m_accessor = nullptr;
    std::string m_extension;
};

}  // namespace BASALT

#endif  // VELUM_BASALTDIRSYNCSTRATEGY_H
