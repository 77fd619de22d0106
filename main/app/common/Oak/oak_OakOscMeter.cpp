#include "oak_OakOscMeter.h"

#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "oak_OakOscAddress.h"
#include "parray_ArrayAccessorForServer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace OAK {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kUnknownAddress = 0x80000005u;

constexpr MeterItem kMeters[] = {
    {"Current/AuxOut/OutputLevel", 1, 0, 3},
    {"Current/OBA/InputLevel", 128, 0, 0},
    {"Current/SpeakerOut/OutputLevel", 64, 0, 1},
    {"Current/SubwooferOut/OutputLevel", 16, 0, 2},
};
constexpr uint32 kMeterNum = sizeof kMeters / sizeof kMeters[0];

uint32 rowOf(uint32 index) {
    return index & 0xFFFFu;
}
uint32 componentOf(uint32 index) {
    return index >> 16;
}

// The current meter values of the component's audio component, as the calling thread sees the
// collection; null when it has none.
PARRAY::ArrayAccessorForServer const* meterArraysOf(uint32 componentId) {
    KESTREL::AudioComponent* component = KESTREL::AudioComponentCollection::singleton().component(componentId);
    return component != nullptr ? &component->meterPool.currentMeterArrays() : nullptr;
}

} // namespace

MeterItem const* getMeterItem(uint32 n) {
    return n < kMeterNum ? &kMeters[n] : nullptr;
}

OakOscMeter::~OakOscMeter() {
    delete[] m_buffer;
}

uint32 OakOscMeter::initialize() {
    // The server initialises its models again on every start: one buffer serves them all.
    if (m_buffer == nullptr) {
        m_buffer = new (std::nothrow) uint8[kBufferSize]();
        m_bufferSize = m_buffer != nullptr ? kBufferSize : 0;
    }
    return 0;
}

uint32 OakOscMeter::getIndexFromAddress(uint32& index, std::string const& address) const {
    index = 0;
    std::string const name = getAddressWithoutPrefix(address);
    uint32 const componentId = getComponentId(address);
    for (uint32 row = 0; row < kMeterNum; ++row) {
        if (name == kMeters[row].name) {
            index = componentId << 16 | row;
            return 0;
        }
    }
    return kUnknownAddress;
}

uint32 OakOscMeter::getAddress(std::string& address, uint32 index) const {
    MeterItem const* row = getMeterItem(rowOf(index));
    if (row == nullptr) {
        address.clear();
        return kUnknownAddress;
    }
    address = pdbToOsc(row->name, componentOf(index));
    return 0;
}

uint32 OakOscMeter::getAddressNum() const {
    return kMeterNum;
}

uint32 OakOscMeter::getMeters(uint8 const*& data, uint32& length, uint32 index) const {
    return getMetersFrom(meterArraysOf(componentOf(index)), data, length, index);
}

uint32 OakOscMeter::getMetersFrom(PARRAY::ArrayAccessorForServer const* arrays, uint8 const*& data,
                                  uint32& length, uint32 index) const {
    data = nullptr;
    length = 0;
    if (m_buffer == nullptr) {
        return kFail;
    }
    MeterItem const* row = getMeterItem(rowOf(index));
    if (row == nullptr || arrays == nullptr) {
        return kUnknownAddress;
    }
    void* source = nullptr;
    unsigned int size = 0;
    if (HLIB_FAILED(arrays->getArrayPointer(source, size, row->componentMeter)) || source == nullptr) {
        return kFail;
    }
    uint32 const n = std::min({row->count, static_cast<uint32>(size), m_bufferSize});
    std::memcpy(m_buffer, source, n);
    data = m_buffer;
    length = n;
    return 0;
}

uint32 OakOscMeter::getAttrib(HOSC::OscMeterAttrib& attrib, uint32 index) const {
    MeterItem const* row = getMeterItem(rowOf(index));
    if (row == nullptr) {
        (void)attrib.clear();
        return kUnknownAddress;
    }
    attrib.name = row->name;
    attrib.num = row->count;
    attrib.type = static_cast<HOSC::OscMeterAttrib::Type>(row->type);
    return 0;
}

} // namespace OAK
