/*
 * Scans the command line for two options and keeps the results in one process-wide object: set()
 * fills the members and get() wraps them as variants, giving zeros before any set().
 */
#include "common_BasaltStartupOption.h"

#include "hlib_cfg.h"
#include "hlib_strntol.h"

#include <cstring>

namespace BASALT {

namespace {
const char kSourceFile[] = "main/app/common/common_BasaltStartupOption";
}

BasaltStartupOption& BasaltStartupOption::getInstance() {
    static BasaltStartupOption option;
    return option;
}

BasaltStartupOption::BasaltStartupOption() : m_value((int32)0), m_updated(false) {}

uint32 BasaltStartupOption::set(int argc, const char** argv) {
    // Tested before argv, so a call without arguments succeeds even with a null argv and leaves
    // earlier results unchanged.
    if (argc < 2) return HLIB_OK;
    if (!argv) return HLIB_E_FAIL;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (std::strcmp(arg, "--updated") == 0) {
            m_updated = true;
        } else if (std::strcmp(arg, "-c") == 0) {
            if (i == argc - 1 || !argv[i + 1]) {
                m_value = HVariant((int32)0);
                hlib_cfg_devicelog_head(kSourceFile, __LINE__);
                hlib_cfg_devicelog_msg("[E] Invalid \"-c\" Option value\n");
                continue;
            }
            // The index stays on "-c", so the next pass looks at the value too; a later "-c"
            // replaces an earlier one.
            int32 value = 0;
            uint32 r = hlib_strntol(&value, argv[i + 1], nullptr, 10, 11);
            // Text that fails to convert counts as 0.
            m_value = HVariant(HLIB_FAILED(r) ? (int32)0 : value);
        }
    }
    return HLIB_OK;
}

HVariant BasaltStartupOption::get(OPTTION_TYPE type) const {
    switch (type) {
        case OPTION_C:
            return m_value;
        case OPTION_UPDATED:
            return HVariant((uint32)(m_updated ? 1u : 0u));
    }
    return HVariant((int32)0);
}

}  // namespace BASALT
