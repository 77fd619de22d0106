// Feeds arbitrary bytes to the parameter-set file reader and writes back whatever it accepted.
#include "info_BasaltProductInfo.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "prmset_ParameterSet.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// The info type, a "Component" database for the contents records, and the product the seeds carry.
bool setUp() {
    std::ifstream f(VELUM_PARAMSETINFO_DESCRIPTOR, std::ios::binary);
    const std::string json((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    (void)PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(json.c_str()));
    static PDB::ReadWriteMutex lock;
    (void)PDB::createPDB(1, "Component", &lock, 0);
    // The database outlives every run; it goes before the leak check at exit.
    std::atexit([] { (void)PDB::destroyPDB(1); });
    (void)BASALT::BasaltProductInfo::getInstance().setProductType(BASALT::PRODUCT_KRVA, false);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    (void)ready;
    static const std::string dir = "/tmp/prmset_fuzz_" + std::to_string(getpid());
    static PDB::ReadWriteMutex lock;
    static PRMSET::ParameterSet set;
    static const bool made = [] {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const PRMSET::ParameterSetHandle handle(std::string("00112233445566778899AABBCCDDEEFF"));
        return set.initialize(dir.c_str(), handle, 1, "fuzz", &lock) == 0;
    }();
    if (!made) {
        return 0;
    }
    const std::string path = dir + "/in.krvp";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    if (set.readFile(path) == 0) {
        (void)set.writeFile(dir + "/out.krvp");
    }
    std::remove(path.c_str());
    return 0;
}
