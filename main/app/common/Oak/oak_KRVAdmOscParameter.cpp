/*
 * Connects ADM-OSC value access to the component named "Velum" in the parameter database.
 * updateVelumComponentId stores that component's id, and the value methods join it to the memory
 * index they are given, pass the call to m_oscParameter and cut its result down to one bit. A run
 * of sets can be bracketed by beginSets and endSets, which hold the memory service's mutex and the
 * database write lock throughout. The address, ratio, text, attribute and snapshot methods have no
 * data behind them: they report success or a count of zero and give back empty results.
 */
#include "oak_KRVAdmOscParameter.h"

#include "oak_OakOscAddress.h"
#include "oak_OakPDB.h"
#include "oak_OakXwProtoMemory.h"
#include "pdb_IParameterDB.h"

#include <algorithm>

namespace BASALT {

namespace {

constexpr char const* kComponentName = "Velum";

// Reduces a detailed result code to success or plain failure: 0x80000005 becomes 0x80000000, and
// 0x00000005 becomes 0. Callers of the value methods therefore cannot learn the reason for a
// failure.
uint32 topBit(uint32 r) {
    return r & 0x80000000u;
}

} // namespace

// The cast keeps the low eight bits, so the sum wraps: 0 gives 144, 14 gives 158, and 112 gives 0.
uint8 KRVAdmOscFactorConverter::adm2pdb(uint8 f) const {
    return static_cast<uint8>(f + 144u);
}

// Undoes adm2pdb for 0 to 14, because 144 + 112 is 256 and wraps to 0: 144 gives 0 and 158 gives
// 14. Any other input falls back to 159, for instance 159 (g = 15) or 0 (g = 112), so the two
// conversions are not inverses over the full range.
uint8 KRVAdmOscFactorConverter::pdb2adm(uint8 f) const {
    const uint8 g = static_cast<uint8>(f + 112u);
    return g < 15 ? g : 159;
}

KRVAdmOscParameter::KRVAdmOscParameter(KRVAdmOscFactorConverter& converter)
    : m_velumComponentId(0), m_lookUpAllowed(true), m_factorConverter(converter) {}

// The result is the base class's alone; finding no component does not make initialisation fail.
uint32 KRVAdmOscParameter::initialize(ADMOSC::IAdmOscParameterCallback* callback) {
    const uint32 r = ADMOSC::AdmOscParameter::initialize(callback);
    (void)updateVelumComponentId();
    return r;
}

uint32 KRVAdmOscParameter::updateVelumComponentId() {
    if (!m_lookUpAllowed)
        return HLIB_OK;
    PDB::IParameterDB& db = OAK::getOakPDB();
    // Starting from the largest uint32 lets std::min accept any id found and leaves kNoComponent
    // when no name matches. With matches of id 7 and then 3 the result is 3, whatever order the
    // database lists them in.
    uint32 found = kNoComponent;
    const uint32 count = db.componentIndexNum();
    for (uint32 c = 0; c < count; ++c) {
        if (db.componentName(c) != kComponentName)
            continue;
        found = std::min(found, db.uniqId(c).value());
    }
    m_velumComponentId = found;
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getVelumComponentId(uint32& componentId) const {
    componentId = m_velumComponentId;
    return HLIB_OK;
}

// Does nothing while either lock of an earlier call is still held. Calls are not counted, so after
// two beginSets the first endSets releases everything.
void KRVAdmOscParameter::beginSets() {
    if (m_runDb != nullptr || m_runMutex != nullptr)
        return;
    TMS::TMSMutex const* mutex = OAK::OakXwProtoMemory::getInstance()->protoMutex();
    // Each lock is remembered only if it was really taken, so endSets never releases one that was
    // refused. A missing or refused mutex does not stop the attempt on the database lock.
    if (mutex != nullptr && HLIB_SUCCEEDED(mutex->begin()))
        m_runMutex = mutex;
    PDB::IParameterDB& db = OAK::getOakPDB();
    if (HLIB_SUCCEEDED(db.writeLock()))
        m_runDb = &db;
}

// Releases in the reverse of the order taken, the database first and then the mutex. Clearing both
// pointers makes a second call harmless and lets the next beginSets start a new run.
void KRVAdmOscParameter::endSets() {
    if (m_runDb != nullptr)
        (void)m_runDb->writeUnlock();
    if (m_runMutex != nullptr)
        (void)m_runMutex->end();
    m_runDb = nullptr;
    m_runMutex = nullptr;
}

uint32 KRVAdmOscParameter::onChangeAudioComponentConfig() {
    return updateVelumComponentId();
}

uint32 KRVAdmOscParameter::setValue(uint8 factor, uint32 index, uint32 x, uint32 y,
                                    std::vector<HVariant> const& values) {
    uint32 componentId = kNoComponent;
    const uint32 r = getVelumComponentId(componentId);
    if (HLIB_FAILED(r))
        return r;
    // The id is joined to the index on each call, so a component change takes effect with the next
    // access. With no component found, kNoComponent goes into the packed index, and the outcome is
    // left to m_oscParameter.
    const uint32 packed = OAK::toMemoryIndexWithComponentId(index, componentId);
    return topBit(m_oscParameter.setValueByMemoryIndex(factor, packed, x, y, values));
}

uint32 KRVAdmOscParameter::getValue(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                                    uint32 y) const {
    uint32 componentId = kNoComponent;
    const uint32 r = getVelumComponentId(componentId);
    if (HLIB_FAILED(r))
        return r;
    const uint32 packed = OAK::toMemoryIndexWithComponentId(index, componentId);
    return topBit(m_oscParameter.getValueByMemoryIndex(values, factor, packed, x, y));
}

uint32 KRVAdmOscParameter::getValueForWrite(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                                            uint32 y, uint32 first, uint32 count) const {
    uint32 componentId = kNoComponent;
    const uint32 r = getVelumComponentId(componentId);
    if (HLIB_FAILED(r))
        return r;
    const uint32 packed = OAK::toMemoryIndexWithComponentId(index, componentId);
    return topBit(m_oscParameter.getValueForWriteByMemoryIndex(values, factor, packed, x, y, first, count));
}

uint32 KRVAdmOscParameter::setValueFilled(std::vector<HVariant>& values, uint8 factor, uint32 index, uint32 x,
                                          uint32 y, uint32 first, uint32 count,
                                          ADMOSC::AdmOscElementFill const& fill) {
    uint32 componentId = kNoComponent;
    const uint32 r = getVelumComponentId(componentId);
    if (HLIB_FAILED(r))
        return r;
    const uint32 packed = OAK::toMemoryIndexWithComponentId(index, componentId);
    // The lambda captures nothing and reaches the caller's fill through the context pointer. The
    // const_cast is needed because the context is a plain void*; the lambda casts it back to
    // const, so fill is not modified. The pointer refers to the caller's object and must not be
    // used after this call returns.
    const OAK::OakOscParameter::ValueFill steps{
        [](void* context, std::vector<HVariant>& list) -> uint32 {
            return (*static_cast<ADMOSC::AdmOscElementFill const*>(context))(list);
        },
        const_cast<void*>(static_cast<void const*>(&fill))};
    return topBit(m_oscParameter.setValueFilledByMemoryIndex(values, factor, packed, x, y, first, count, steps));
}

// Any address is answered with index 0 and success, so the result does not show that the address
// exists; getAddressNum reports none.
uint32 KRVAdmOscParameter::getIndexFromAddress(uint32& index, std::string const&) const {
    index = 0;
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getAddress(std::string& address, uint32) const {
    address.clear();
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getAddressNum() const {
    return 0;
}
uint32 KRVAdmOscParameter::setAddressNum(int) {
    return HLIB_OK;
}
uint32 KRVAdmOscParameter::setRatio(uint8, uint32, uint32, uint32, std::vector<HVariant> const&, uint32) {
    return HLIB_OK;
}
uint32 KRVAdmOscParameter::incDec(uint8, uint32, uint32, uint32, std::vector<HVariant> const&, uint32,
                                  uint32) {
    return HLIB_OK;
}
uint32 KRVAdmOscParameter::setText(uint8, uint32, uint32, uint32, std::vector<HVariant> const&) {
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::setAttrib(std::vector<ADMOSC::AdmOscAddressAttrib>& attribs, uint32) {
    attribs.clear();
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getRatio(std::vector<HVariant>& values, uint32, uint8, uint32, uint32,
                                    uint32) const {
    values.clear();
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getText(std::vector<HVariant>& values, uint8, uint32, uint32, uint32) const {
    values.clear();
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getAttrib(std::vector<ADMOSC::AdmOscAddressAttrib>& attribs, uint32) const {
    attribs.clear();
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::checkDirty(uint32& index) {
    index = 0;
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getSnapshotNum(std::string const&) const {
    return 0;
}
uint32 KRVAdmOscParameter::setSnapshotNum(std::string const&, uint32) {
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getSnapshotAttrib(ADMOSC::AdmOscSnapshotAttrib& attrib, std::string const&,
                                             uint32) const {
    attrib.clear();
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::setSnapshotAttrib(ADMOSC::AdmOscSnapshotAttrib&, std::string const&, uint32) {
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getCurrentSnapshot(uint32& index, bool& modified, std::string const&) const {
    index = 0;
    modified = false;
    return HLIB_OK;
}

// Resets the caller's index to 0 whatever was asked for, whereas the overload taking a name leaves
// its argument untouched.
uint32 KRVAdmOscParameter::setCurrentSnapshot(uint32& index, bool, uint8, std::string const&) {
    index = 0;
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::recallSnapshot(uint8, std::string const&, uint32) {
    return HLIB_OK;
}
uint32 KRVAdmOscParameter::updateSnapshot(uint8, std::string const&, uint32) {
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getSnapshotAttrib(ADMOSC::AdmOscSnapshotAttrib& attrib, std::string const&,
                                             std::string const&) const {
    attrib.clear();
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::setSnapshotAttrib(ADMOSC::AdmOscSnapshotAttrib&, std::string const&,
                                             std::string const&) {
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::getCurrentSnapshot(std::string& name, bool& modified, std::string const&) const {
    name.clear();
    modified = false;
    return HLIB_OK;
}

uint32 KRVAdmOscParameter::setCurrentSnapshot(std::string&, bool, uint8, std::string const&) {
    return HLIB_OK;
}
uint32 KRVAdmOscParameter::recallSnapshot(uint8, std::string const&, std::string const&) {
    return HLIB_OK;
}
uint32 KRVAdmOscParameter::updateSnapshot(uint8, std::string const&, std::string const&) {
    return HLIB_OK;
}

} // namespace BASALT
