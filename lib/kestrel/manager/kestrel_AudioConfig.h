// The compiled audio configuration, its JSON reader and the process-wide store "AudioCfg".
#ifndef KESTREL_AUDIOCONFIG_H
#define KESTREL_AUDIOCONFIG_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "kestrel_Mutex.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace KESTREL {

// A component's or logic port connection; port numbers are those of the connection's kind.
struct AudioConnection {
    uint32 fromUniqID = 0;
    uint32 fromPortNo = 0;
    uint32 toUniqID = 0;
    uint32 toPortNo = 0;
};

struct AudioConfigDspSystem {
    // The sentinel of the fields that count as unknown until the compiler fills them.
    static constexpr uint32 kUnset = 0x80000000u;

    std::vector<uint8> originalConfigHash;
    uint32 syncVersion = 0;
    uint32 compilerVersion = 0;
    uint32 compileOption = 0;
    std::string compileStrategy;
    std::string name;
    uint32 capacity = 0;
    uint32 fsHz = 0;
    uint32 numSamplePerFrame = 0;
    uint32 renderSamples = 0;
    // Negative: the configuration is not compiled.
    int32 resultCode = static_cast<int32>(kUnset);
    uint32 numInsertedLoopbackPort = 0;
    uint32 numInsertedFrameDelayComponent = 0;
    uint32 accumulatedFrameDelay = 0;
    uint32 maxDspCoreProcessEndStep = 0;
    uint32 numProcessingCore = 0;
    uint32 numEProcessingCore = 0;
    uint8 subThread = 0;
};

struct AudioConfigComponent {
    uint32 uniqID = 0;
    std::string name;
    uint32 majorVersion = 0;
    uint32 numX = 0;
    uint32 numY = 0;
    uint32 accumulatedFrameDelay = 0;
    std::vector<uint32> frameDelayParameters;
};

struct AudioConfigDspAssignment {
    uint32 dspNo = 0;
    uint32 coreNo = 0;
    uint32 stepOffset = 0;
    uint32 stepSize = 0;
    uint32 uniqID = 0;
    uint32 preUniqID = 0;
};

class AudioConfig {
public:
    AudioConfig() = default;
    // Back to the state of a new configuration: not compiled, everything empty.
    uint32 clear();

    // Invalid until the owner sets the hash of the configuration text.
    HVariant configHash;
    AudioConfigDspSystem dspSystem;
    std::vector<AudioConfigComponent> components;
    std::vector<AudioConnection> connections;
    std::vector<AudioConfigDspAssignment> dspAssignments;
    std::vector<AudioConnection> logicConnections;
    std::vector<AudioConfigComponent> originalComponents;
    std::vector<AudioConnection> originalConnections;
};

// Never fails outward: any text gives a configuration, with its defaults where the text says
// nothing usable. Syntax errors print the parser's message and id on standard output; missing
// parts and unreadable list elements are reported through the debug print. A null text counts as
// empty.
AudioConfig parseAudioConfigJSON(char const* text);

// Fills config (cleared first) from a parsed document; never throws.
void from_json(nlohmann::json const& root, AudioConfig& config);

// The current configuration under the lock "AudioCfg"; callers always work on copies. Without a
// lock (before initialize, after finalize) every operation answers 0x80000000 and copies nothing.
class AudioConfigDB {
public:
    static AudioConfigDB& singleton();

    ~AudioConfigDB();
    AudioConfigDB(AudioConfigDB const&) = delete;
    AudioConfigDB& operator=(AudioConfigDB const&) = delete;

    // 0x80000000 when a lock exists already; the first stays.
    HLIB_NODISCARD uint32 initialize();
    // Drops the lock; the stored configuration stays for the next initialize.
    uint32 finalize();

    uint32 setAudioConfig(AudioConfig const& config);
    uint32 getAudioConfig(AudioConfig& config) const;
    uint32 clearAudioConfig();

private:
    AudioConfigDB() = default;

    KESTRELMutex* m_lock = nullptr;
    AudioConfig m_config;
};

} // namespace KESTREL

#endif // KESTREL_AUDIOCONFIG_H
