// Feeds arbitrary link-group records to their reader and to the contents-list builder, against a
// bound link-group component of 4 groups by 8 slots whose group 0 holds two members.
#include "linkgroup_LinkGroupAPI.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_LinkGroupContentsItem.h"
#include "pdb_LinkGroupTypes.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace PDB;

namespace {

ReadWriteMutex gLock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)getComponentInfoRepository().addComponentInfo(pdb_test::linkGroupType(4, 8));
    (void)getComponentInfoRepository().addComponentInfo(pdb_test::memberType());
    if (createPDB(10, "Component", &gLock, 0) == 0) {
        IParameterDB& db = gPDBCollection[10];
        (void)db.addComponent(UniqId(61701), pdb_test::linkGroupType(4, 8));
        (void)db.addComponent(UniqId(500), pdb_test::memberType());
        KRV::LinkGroupAPI& api = KRV::LinkGroupAPI::getInstance();
        (void)api.onLinkGroupComponentAdded();
        (void)api.createLinkGroup(0);
        (void)db.setString(api.addressRef(KRV::LINKGROUP_TYPE), 0, 0, "Gain", 255);
        (void)api.addLinkParameter(0, 500, "Gain", 0, 0);
        (void)api.addLinkParameter(0, 500, "Gain", 1, 0);
        std::atexit([] {
            (void)KRV::LinkGroupAPI::getInstance().clear();
            (void)destroyPDB(10);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) {
        return 0;
    }
    // An exact-size copy: any read past the record is a sanitizer failure.
    std::vector<uint8_t> record(data, data + size);
    uint32_t const n = static_cast<uint32_t>(record.size());
    void const* p = record.empty() ? nullptr : record.data();
    (void)LinkGroupContentsItem().importBinary(p, n, ImportAttr());
    SnapshotContentsList list;
    (void)LinkGroupContentsItem::exportContentsList(p, n, list);
    uint32 g = 0;
    (void)LinkGroupContentsItem::exportLinkGroupIndex(p, n, &g);
    return 0;
}
