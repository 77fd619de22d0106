// The real object component (id 1, its type read from the built plug-in) in the "Component"
// database with its link set and the parameter memory service, for the benchmarks that write
// through the object layer.
#ifndef BENCH_VELUM_COMPONENT_H
#define BENCH_VELUM_COMPONENT_H

#include "kestrel_IFunction.h"
#include "oak_OakOscParameter.h"
#include "oak_OakPDB.h"
#include "oak_OakThreadCommon.h"
#include "oak_OakXwProtoMemory.h"
#include "oak_PDBLink.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <dlfcn.h>

#include <string>

struct VelumComponent {
    PDB::ReadWriteMutex lock;
    OAK::PDBLink link;
    OAK::PDBLinkRegistry links;
    OAK::OakOscParameter model;
    bool ok = false;

    VelumComponent() {
        std::string json;
        if (void* handle = dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {
            auto* create = reinterpret_cast<KESTREL::IParamInfoFunction_V1* (*)()>(
                dlsym(handle, "createParamInfoFunction"));
            if (KESTREL::IParamInfoFunction_V1* info = create != nullptr ? create() : nullptr) {
                json = info->getParamDescripterJSON();
                (void)info->release();
            }
            dlclose(handle);
        }
        (void)PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(json.c_str()));
        ok = !json.empty() && PDB::createPDB(10, "Component", &lock, 0) == 0 &&
             OAK::getOakPDB().addComponent(PDB::UniqId(1), "Velum", 1, 128, 64, 0) == 0;
        (void)link.initialize(1);
        links[1] = &link;
        (void)OAK::pdb_setLink(&links);
        (void)OAK::OakThreadCommon::getInstance()->initialize();
        ok = ok && OAK::OakXwProtoMemory::getInstance()->initialize() == 0;
    }
    ~VelumComponent() {
        (void)OAK::pdb_setLink(nullptr);
        (void)PDB::destroyPDB(10);
    }
};

#endif // BENCH_VELUM_COMPONENT_H
