// The detached component: a copy of a component's type and values in detached arrays, without
// subscribers, dirty or import-safe flags, strategy or owner.
#ifndef PDB_LOCALCOMPONENT_H
#define PDB_LOCALCOMPONENT_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "pdb_AbstractComponent.h"
#include "pdb_LocalParameterArray.h"

#include <vector>

namespace PDB {

class LocalComponent : public AbstractComponent {
public:
    LocalComponent() {}
    // A copy of the type and every value of source.
    explicit LocalComponent(IComponent const& source);
    LocalComponent(LocalComponent const& source);
    LocalComponent& operator=(IComponent const& source);
    LocalComponent& operator=(LocalComponent const& source);
    ~LocalComponent() override;

    // One zeroed detached array per address; PDB_E_ARG for a type without addresses.
    HLIB_NODISCARD uint32 initialize(ComponentInfo const& info);
    // Frees the arrays; the instance copy stays.
    uint32 clear() override;
    uint32 resizeComponent(uint32 numX, uint32 numY, bool keep, uint8 factor) override;
    uint32 recreate(IParameterDB& db, uint32 componentIndex, ComponentInfo const& info,
                    HLIB::HeapId heap) override;

    IParameterArray& params(uint32 a) override;
    IParameterArray const& params(uint32 a) const override;
    IFlagArray const& recallSafeFlags(uint32 a) const override;
    uint32 callbackOnSetParam() override { return 0; }

    // Detached components have no subscribers and no import-safe flags.
    uint32 resizeDirtyFlag(uint32 subscribers) override;
    uint32 setImportSafeFlag(uint32 a, uint32 x, uint32 y, bool safe) override;
    uint32 setAllImportSafeFlag(bool safe) override;
    uint32 setDirty(uint32 a, uint32 x, uint32 y, uint8 factor) override;
    bool getImportSafeFlag(uint32 a, uint32 x, uint32 y) const override;
    bool getDirty(int sub, uint32 a, uint32 x, uint32 y) const override;
    uint32 clearAllDirty(int sub) override;
    uint32 captureDirtyFlag(int sub) override;
    uint32 checkNextDirty(int sub, uint32& a, uint32& x, uint32& y) override;

private:
    void freeArrays();

    std::vector<LocalParameterArray*> m_arrays;
};

}  // namespace PDB

#endif  // PDB_LOCALCOMPONENT_H
