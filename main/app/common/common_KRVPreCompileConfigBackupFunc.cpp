/*
 * Saves the pre-compile configuration as a scrambled container file. The folder and name are
 * stored first; the backup, which refuses to run without a name, then fetches the JSON text,
 * computes its hash, hands both to the container writer and logs the outcome.
 */
#include "common_KRVPreCompileConfigBackupFunc.h"

#include "common_KRVCompilerFunc.h"
#include "common_KRVCompilerMbdfFunc.h"
#include "hlib_HVariant.h"
#include "hlib_cfg.h"

namespace KRV {

namespace {

const char kSource[] = "main/app/common/common_KRVPreCompileConfigBackupFunc";

} // namespace

KRVPreCompileConfigBackupFunc::KRVPreCompileConfigBackupFunc() {}

KRVPreCompileConfigBackupFunc::~KRVPreCompileConfigBackupFunc() {}

uint32 KRVPreCompileConfigBackupFunc::initialize(const char* dir, const char* name) {
    if (name == nullptr)
        return 0x80000000u;
    m_directory = dir != nullptr ? dir : "";
    m_fileName = name;
    return 0;
}

uint32 KRVPreCompileConfigBackupFunc::backup() {
    if (m_fileName.empty())
        return 0x80000000u;
    // Fetched once and used for both the hash and the contents, so that the two belong to the same
    // text.
    const std::string json = KRVCompilerFunc::getPreCompileConfigJsonString();
    HVariant hash;
    (void)KRVCompilerFunc::calcConfigHash(json, hash);
    bool ok = false;
    const unsigned char* bytes = hash.toBinary(&ok);
    const uint32 length = ok ? hash.getBinaryLength(&ok) : 0;
    // Without a usable hash the container is still written, with a null pointer and length 0 in
    // its place.
    const uint32 r = KRVCompilerMbdfFunc::createScrambledMbdfFile(
        m_directory.c_str(), m_fileName.c_str(), json, ok ? bytes : nullptr, ok ? length : 0);
    hlib_cfg_devicelog_head(kSource, __LINE__);
    if (HLIB_FAILED(r)) {
        hlib_cfg_devicelog_msg("[E] KRVPreCompileConfigBackupFunc::backup - failed. [%s]\n",
                               m_fileName.c_str());
        return 0x80000000u;
    }
    hlib_cfg_devicelog_msg("[i] KRVPreCompileConfigBackupFunc::backup - saved. [%s]\n", m_fileName.c_str());
    return 0;
}

} // namespace KRV
