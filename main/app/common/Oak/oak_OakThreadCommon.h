// Settings of the object-audio layer, read once from "SystemSettingForNTV.ini", and the
// conversion between the editor's preset numbers and snapshot indexes.
#ifndef OAK_OAKTHREADCOMMON_H
#define OAK_OAKTHREADCOMMON_H

#include "fcache_IniFile.h"
#include "hlib_defs.h"

#include <string>

namespace TMS {
class TMSMutex;
}

namespace OAK {

class OakThreadCommon {
public:
    static OakThreadCommon* getInstance();

    // Loads once per mutex lifetime; 0 even when the file could not be read.
    uint32 initialize();
    // 0x80000000 with every setting kept when the file cannot be bound or read.
    HLIB_NODISCARD uint32 load();
    // The settings keep their values; a later initialize loads again.
    uint32 finalize();

    std::string elmServerAddress() const;
    std::string etherInterfaceName() const;
    uint32 oscTxPort() const;
    uint32 oscRxPort() const;
    std::string dataPath() const;
    bool IsSyncFromPlugin() const;
    bool debugOutLink() const;
    bool emitAllHOSCNotify() const;
    uint32 obaNum() const;
    bool HOSCWritable() const;

    // 1 to 50.
    static int presetNoToSnapshotIndex(int presetNo);
    static int snapshotIndexToPresetNo(int snapshotIndex);
    // 0x80000000 for a null output, or (with 0 written) for an index of 0 or less.
    static uint32 snapshotIndexToPresetNo(int snapshotIndex, int* presetNo);

    OakThreadCommon(OakThreadCommon const&) = delete;
    OakThreadCommon& operator=(OakThreadCommon const&) = delete;

private:
    class Guard;

    OakThreadCommon() = default;
    ~OakThreadCommon();

    TMS::TMSMutex* m_mutex = nullptr;
    FILECACHE::IniFile m_ini;
    std::string m_elmServerAddress;
    std::string m_etherInterfaceName;
    uint32 m_oscTxPort = 0;
    uint32 m_oscRxPort = 0;
    std::string m_dataPath;
    bool m_syncFromPlugin = false;
    bool m_debugOutLink = false;
    bool m_emitAllHOSCNotify = false;
    uint32 m_obaNum = 0;
    bool m_HOSCWritable = false;
};

}  // namespace OAK

#endif  // OAK_OAKTHREADCOMMON_H
