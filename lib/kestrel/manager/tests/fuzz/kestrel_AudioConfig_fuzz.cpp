// Feeds arbitrary text to the audio-configuration reader as a configuration file would arrive; the
// reader must always answer a configuration, and one read twice must read the same.
#include "hlib_TestHooks.h"
#include "kestrel_AudioConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000)
        return 0;
    // The recording hooks keep every debug break; forgotten each run so memory stays flat.
    hlib_test::resetHooks();
    std::string const text(reinterpret_cast<char const*>(data), size);
    KESTREL::AudioConfig const a = KESTREL::parseAudioConfigJSON(text.c_str());
    KESTREL::AudioConfig const b = KESTREL::parseAudioConfigJSON(text.c_str());
    if (a.components.size() != b.components.size() || a.dspSystem.fsHz != b.dspSystem.fsHz ||
        a.dspSystem.resultCode != b.dspSystem.resultCode ||
        a.dspSystem.originalConfigHash != b.dspSystem.originalConfigHash)
        std::abort();
    return 0;
}
