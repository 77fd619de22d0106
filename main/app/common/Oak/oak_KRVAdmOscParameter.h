// The ADM-OSC parameter model of the object component "Velum": values by memory index through the
// object layer's own OSC parameter binding, and the change-source codes of both sides.
#ifndef OAK_KRVADMOSCPARAMETER_H
#define OAK_KRVADMOSCPARAMETER_H

#include "admosc_AdmOscParameter.h"
#include "hlib_defs.h"
#include "oak_OakOscParameter.h"
#include "pdb_IParameterDB.h"
#include "tms_TMSMutex.h"

namespace BASALT {

class KRVAdmOscFactorConverter {
public:
    virtual ~KRVAdmOscFactorConverter() {}
    // (f + 144) mod 256.
    [[nodiscard]] uint8 adm2pdb(uint8 f) const;
    // g = (f + 112) mod 256: g below 15, else 159.
    [[nodiscard]] uint8 pdb2adm(uint8 f) const;
};

class KRVAdmOscParameter : public ADMOSC::AdmOscParameter {
public:
    static constexpr uint32 kNoComponent = 0xFFFFFFFFu;

    explicit KRVAdmOscParameter(KRVAdmOscFactorConverter& converter);
    ~KRVAdmOscParameter() override {}

    // Stores the callback, then looks for the component.
    uint32 initialize(ADMOSC::IAdmOscParameterCallback* callback) override;
    uint32 getIndexFromAddress(uint32& index, std::string const& address) const override;
    uint32 getAddress(std::string& address, uint32 index) const override;
    uint32 getAddressNum() const override;
    uint32 setAddressNum(int count) override;
    // The whole element list of memory index for object x, the factor passed on as it is;
    // 0 or 0x80000000.
    uint32 setValue(uint8 factor, uint32 index, uint32 x, uint32 y,
                    std::vector<HVariant> const& values) override;
    uint32 setRatio(uint8 factor, uint32 index, uint32 x, uint32 y, std::vector<HVariant> const& values,
                    uint32 resolution) override;
    uint32 incDec(uint8 factor, uint32 index, uint32 x, uint32 y, std::vector<HVariant> const& values, uint32,
                  uint32) override;
    uint32 setText(uint8 factor, uint32 index, uint32 x, uint32 y,
                   std::vector<HVariant> const& values) override;
    uint32 setAttrib(std::vector<ADMOSC::AdmOscAddressAttrib>& attribs, uint32 index) override;
    uint32 getValue(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                    uint32 y) const override;
    // Reads only the elements the write keeps, straight from the component.
    uint32 getValueForWrite(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x, uint32 y,
                            uint32 first, uint32 count) const override;
    // Reads the kept elements, fills and writes under one hold of the database.
    uint32 setValueFilled(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x, uint32 y, uint32 first,
                          uint32 count, ADMOSC::AdmOscElementFill const& fill) override;
    uint32 getRatio(std::vector<HVariant>& values, uint32 resolution, uint8 factor, uint32 index, uint32 x,
                    uint32 y) const override;
    uint32 getText(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                   uint32 y) const override;
    uint32 getAttrib(std::vector<ADMOSC::AdmOscAddressAttrib>& attribs, uint32 index) const override;
    uint32 checkDirty(uint32& index) override;
    uint32 getSnapshotNum(std::string const& category) const override;
    uint32 setSnapshotNum(std::string const& category, uint32 count) override;
    uint32 getSnapshotAttrib(ADMOSC::AdmOscSnapshotAttrib& attrib, std::string const& category,
                             uint32 index) const override;
    uint32 setSnapshotAttrib(ADMOSC::AdmOscSnapshotAttrib& attrib, std::string const& category,
                             uint32 index) override;
    uint32 getCurrentSnapshot(uint32& index, bool& modified, std::string const& category) const override;
    uint32 setCurrentSnapshot(uint32& index, bool modified, uint8 factor,
                              std::string const& category) override;
    uint32 recallSnapshot(uint8 factor, std::string const& category, uint32 index) override;
    uint32 updateSnapshot(uint8 factor, std::string const& category, uint32 index) override;
    uint32 getVelumComponentId(uint32& componentId) const override;
    // The memory service's lock and then the component database's write lock, the order every
    // access takes them, held from the first set of a run to its end: each set takes both again,
    // nested, and subscribers are told once, at the end.
    void beginSets() override;
    void endSets() override;
    // Looks for the component again; 0.
    uint32 onChangeAudioComponentConfig() override;
    uint32 getSnapshotAttrib(ADMOSC::AdmOscSnapshotAttrib& attrib, std::string const& category,
                             std::string const& name) const override;
    uint32 setSnapshotAttrib(ADMOSC::AdmOscSnapshotAttrib& attrib, std::string const& category,
                             std::string const& name) override;
    uint32 getCurrentSnapshot(std::string& name, bool& modified, std::string const& category) const override;
    uint32 setCurrentSnapshot(std::string& name, bool modified, uint8 factor,
                              std::string const& category) override;
    uint32 recallSnapshot(uint8 factor, std::string const& category, std::string const& name) override;
    uint32 updateSnapshot(uint8 factor, std::string const& category, std::string const& name) override;

    // The smallest unique id of the components named "Velum", kNoComponent when none; 0. While
    // look-ups are not allowed it leaves the id as it is.
    uint32 updateVelumComponentId();
    // Off while the databases may still be being made: their collection is filled without a lock.
    void allowLookUp(bool allowed) { m_lookUpAllowed = allowed; }
    KRVAdmOscFactorConverter& factorConverter() const { return m_factorConverter; }

private:
    // Never initialised and bound to no server: it sends no OSC notifications.
    OAK::OakOscParameter m_oscParameter;
    uint32 m_velumComponentId;
    bool m_lookUpAllowed;
    KRVAdmOscFactorConverter& m_factorConverter;
    // What beginSets took, for endSets to give back.
    TMS::TMSMutex const* m_runMutex = nullptr;
    PDB::IParameterDB* m_runDb = nullptr;
};

} // namespace BASALT

#endif // OAK_KRVADMOSCPARAMETER_H
