// The older start-up options "--updated" and "-c <number>"; kept for callers, not read at start-up.
#ifndef COMMON_BASALTSTARTUPOPTION_H
#define COMMON_BASALTSTARTUPOPTION_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

namespace BASALT {

class BasaltStartupOption {
public:
    enum OPTTION_TYPE : uint32 { OPTION_C = 0, OPTION_UPDATED = 1 };

    static BasaltStartupOption& getInstance();

    // 0; 0x80000000 when argc is at least 2 and argv is null.
    uint32 set(int argc, const char** argv);
    // OPTION_C: the "-c" value (signed); OPTION_UPDATED: unsigned 1 or 0; any other type: signed 0.
    HVariant get(OPTTION_TYPE type) const;

protected:
    // Only getInstance() makes the process's instance; tests may make their own.
    BasaltStartupOption();

private:
    HVariant m_value;
    bool m_updated;
};

}  // namespace BASALT

#endif  // COMMON_BASALTSTARTUPOPTION_H
