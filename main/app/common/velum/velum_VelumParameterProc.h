// Mirrors writes of the object-audio component's parameters into the internal DSP components
// through the link table, per object component; also gives each object component its scene
// presets and its meter copies.
#ifndef VELUM_VELUMPARAMETERPROC_H
#define VELUM_VELUMPARAMETERPROC_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_PresetContentsList.h"
#include "velum_LinkProc.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace KRV {

// The index and the component list change on the device-control thread while every writing
// thread reads them in its link run: each change holds the "Component" database's write lock,
// which the link run holds too.
class VelumParameterProc {
public:
    static VelumParameterProc& getInstance();

    VelumParameterProc();
    ~VelumParameterProc();
    VelumParameterProc(VelumParameterProc const&) = delete;
    VelumParameterProc& operator=(VelumParameterProc const&) = delete;

    uint32 initialize();
    uint32 finalize();
    // Removes every object component: links, scene facade and meter copies.
    uint32 clear();
    // Rebuilds everything from the "Velum" components the database holds now.
    uint32 update();
    uint32 add(uint32 uniqID, uint32 numX);
    uint32 remove(uint32 uniqID);

    // The link row of one written element; the OR of its procedures' results, 0 without a row.
    uint32 linkParameterProc(uint32 componentIndex, uint32 addressIndex, uint32 x, uint32 y,
                             HVariant const& value, uint8 setSource);
    bool hasLinkParameterProc(uint32 componentIndex, uint32 addressIndex) const;
    // Runs the links of the listed parameters (duplicates too) with their current values.
    uint32 reflectParameter(uint32 uniqID, PDB::PresetContentsList const& list);
    // Runs the links of every link source of the component with their current values.
    uint32 reflectParameterAll(uint32 uniqID);

    // Snapshots, under the database's read lock.
    uint32 linkIndexSize() const;
    std::vector<uint32> componentList() const;

private:
    uint32 runLinks(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x, uint32 y,
                    HVariant const& value, uint8 setSource);
    uint32 reflect(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex);

    // The link run finds its row by the written element's indexes; the entry remembers whose
    // element that was, so that a component rebuilt at the same index is not taken for it.
    struct ByIndexes {
        uint32 uniqID;
        int32 generation;
        LinkProc const* row;
    };
    static uint64 indexKey(uint32 componentIndex, uint32 addressIndex) {
        return (uint64(componentIndex) << 32) | addressIndex;
    }

    std::map<PDB::AddressId, LinkProc const*> m_linkIndex;
    std::unordered_map<uint64, ByIndexes> m_byIndexes;
    std::vector<uint32> m_components;
};

} // namespace KRV

#endif // VELUM_VELUMPARAMETERPROC_H
