// Feeds arbitrary bytes to the speaker-data reader and writes back whatever it accepted.
#include "oak_OakSpeakerData.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/oak_speaker_fuzz_" + std::to_string(getpid());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    OAK::SpeakerDataList list;
    if (OAK::OakSpeakerData::fromFile(path.c_str(), list) == 0) {
        (void)OAK::OakSpeakerData::toFile(path.c_str(), list);
    }
    std::remove(path.c_str());
    return 0;
}
