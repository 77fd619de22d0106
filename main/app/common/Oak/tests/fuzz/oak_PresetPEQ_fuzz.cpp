// Feeds arbitrary bytes to the equaliser-preset reader and writes back whatever it accepted.
#include "oak_OakXwPresetPEQ.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id keeps fuzzers running in parallel from overwriting each other's file; the
    // path is built once per process.
    static const std::string path = "/tmp/oak_preset_fuzz_" + std::to_string(getpid());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    OAK::PEQParams params;
    // Only input the reader accepts with 0 goes on to the name update and the writer, which reuses
    // the same path.
    if (OAK::fromFile(path.c_str(), params) == 0) {
        (void)OAK::updateParamNames(params);
        (void)OAK::toFile(path.c_str(), params);
    }
    std::remove(path.c_str());
    return 0;
}
