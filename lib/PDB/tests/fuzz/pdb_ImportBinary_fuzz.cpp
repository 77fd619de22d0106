// Feeds arbitrary #CT1 images to a live database as a unit's image would arrive: the first byte
// picks the import attribute, the rest is the image; a successful import is exported and read back.
#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"

#include <cstdint>
#include <vector>

using namespace PDB;

namespace {

ComponentInfo typeT() {
    ComponentInfo t;
    (void)t.initialize("T", 1, 1, 1, 4, 4, nullptr, nullptr, nullptr);
    ParamAttr const attr(ParamAttr::RECALLABLE | ParamAttr::NON_VOLATILE, 0);
    (void)t.addAddressUINT8("A", 1, 1, nullptr, nullptr, 0, 255, 7, 0, 1, 1, attr, nullptr, nullptr, nullptr);
    (void)t.addAddressSINT16("G", 0x10000001, 0x10000001, nullptr, nullptr, -100, 100, 0, 0, 1, 1, attr,
                             nullptr, nullptr, nullptr);
    (void)t.addAddressSTRING("S", 1, 1, nullptr, nullptr, 8, "hi", ParamAttr(0, 0), nullptr, nullptr,
                             nullptr);
    (void)t.addAddressBOOL("B", 0x20000002, 1, nullptr, nullptr, 0, 1, 0, attr, nullptr, nullptr, nullptr);
    return t;
}

// Imports by the unit's synchroniser and by backups and snapshots.
uint8_t const kAttrs[] = {0, 1, 2, 8, 9, 10, 24};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)getComponentInfoRepository().addComponentInfo(typeT());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) {
        return 0;
    }
    ReadWriteMutex lock;
    ParameterDB db;
    if (db.initialize(10, "Component", &lock) != 0) {
        return 0;
    }
    (void)db.addComponent(UniqId(5), "T", 1, 2, 3, 0);
    (void)db.addComponent(UniqId(9), "T", 1, 0, 0, 0);
    ImportAttr const attr(kAttrs[data[0] % sizeof(kAttrs)]);
    // An exact-size copy: any read past the image is a sanitizer failure.
    std::vector<uint8_t> image(data + 1, data + size);
    uint32_t const r = db.importBinary(image.empty() ? nullptr : image.data(),
                                       static_cast<uint32_t>(image.size()), attr, 255);
    if (r == 0) {
        std::vector<uint8_t> out(db.exportBinarySize());
        if (db.exportBinary(out.data(), static_cast<uint32_t>(out.size()), 0) == 0) {
            (void)db.importBinary(out.data(), static_cast<uint32_t>(out.size()),
                                  ImportAttr(ImportAttr::REBUILD), 255);
        }
    }
    return 0;
}
