// Feeds arbitrary preset and snapshot records to both readers, as files and units hand them over:
// the first byte picks the reader and whether values are read, the rest is the record. A record
// that was read with values is written again from the item and read back.
#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_PresetContentsList.h"
#include "pdb_SnapshotContentsList.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace PDB;

namespace {

ReadWriteMutex gLock;

// One address of each of five value kinds, so records can name fixed-size, string and binary
// parameters. S8 alone lacks RECALLABLE, which gives the import attributes both sorts to act on.
ComponentInfo typeT() {
    ComponentInfo t;
    (void)t.initialize("T", 1, 1, 1, 4, 2, nullptr, nullptr, nullptr);
    ParamAttr const attr(ParamAttr::RECALLABLE | ParamAttr::NON_VOLATILE, 0);
    (void)t.addAddressUINT16("A", 4, 2, nullptr, nullptr, 0, 65535, 7, 0, 1, 1, attr, nullptr, nullptr, nullptr);
    (void)t.addAddressSINT8("S8", 4, 2, nullptr, nullptr, -100, 100, 0, 0, 1, 1, ParamAttr(0, 0), nullptr, nullptr,
                            nullptr);
    (void)t.addAddressFLOAT("F", 4, 2, nullptr, nullptr, -10.f, 10.f, 0.f, 0.f, 1.f, 1, attr, nullptr, nullptr,
                            nullptr);
    (void)t.addAddressSTRING("Str", 4, 2, nullptr, nullptr, 8, "ab", attr, nullptr, nullptr, nullptr);
    (void)t.addAddressBINARY("Bin", 4, 2, nullptr, nullptr, 4, attr, nullptr, nullptr, nullptr);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)getComponentInfoRepository().addComponentInfo(typeT());
    // Runs once per process: the database and its instances 5 and 9 are shared by every input, and
    // the preset branch below picks between those two ids.
    if (createPDB(10, "Component", &gLock, 0) == 0) {
        IParameterDB& db = gPDBCollection[10];
        (void)db.addComponent(UniqId(5), "T", 1, 0, 0, 0);
        (void)db.addComponent(UniqId(9), "T", 1, 0, 0, 0);
        // Registered after gLock is constructed, so at exit the database is destroyed before the
        // lock it was given.
        std::atexit([] { (void)destroyPDB(10); });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The selector byte must exist before data[0] is read; a one-byte input is still used, as an
    // empty record.
    if (size < 1 || size > 0x100000) {
        return 0;
    }
    IParameterDB& db = gPDBCollection[10];
    // Bit 0 asks for values, bit 1 picks the snapshot reader, and bit 2 picks instance 9 for
    // presets: 0x05 reads a preset with values for instance 9, 0x03 a snapshot with values.
    bool const values = (data[0] & 1) != 0;
    // An exact-size copy: any read past the record is a sanitizer failure.
    std::vector<uint8_t> record(data + 1, data + size);
    uint32_t const n = static_cast<uint32_t>(record.size());
    // data() of an empty vector may be null or not, so null is passed explicitly.
    void const* p = record.empty() ? nullptr : record.data();
    if ((data[0] & 2) != 0) {
        SnapshotContentsItem item;
        if (item.importBinary(p, n, values, ImportAttr(ImportAttr::NON_RECALLABLE)) == 0 && item.isValid()) {
            // Size and export take the same values flag, so the buffer fits the form being
            // written.
            std::vector<uint8_t> out(item.exportBinarySize(values));
            if (!out.empty() && item.exportBinary(out.data(), static_cast<uint32_t>(out.size()), 0, values) == 0) {
                SnapshotContentsItem again;
                (void)again.importBinary(out.data(), static_cast<uint32_t>(out.size()), false, ImportAttr());
            }
        }
    } else {
        // Unlike the snapshot item, a preset item needs the database and an instance id, and the
        // same pair must serve import, export and reading back.
        PresetContentsItem item;
        UniqId const uid((data[0] & 4) != 0 ? 9u : 5u);
        if (item.importBinary(db, uid, p, n, values, ImportAttr(), false) == 0 && item.isValid()) {
            std::vector<uint8_t> out(item.exportBinarySize(db, uid, values));
            if (!out.empty() && item.exportBinary(db, uid, out.data(), static_cast<uint32_t>(out.size()), 0, values) == 0) {
                PresetContentsItem again;
                (void)again.importBinary(db, uid, out.data(), static_cast<uint32_t>(out.size()), false, ImportAttr(),
                                         true);
            }
        }
    }
    // Rejected records also end in 0, since a failed import is an ordinary outcome here.
    return 0;
}
