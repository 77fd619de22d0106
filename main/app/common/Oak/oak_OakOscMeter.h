// The object component's meter model for its OSC control server: four meter addresses, each a
// block of one byte per meter copied from the component's meter arrays.
#ifndef OAK_OAKOSCMETER_H
#define OAK_OAKOSCMETER_H

#include "hlib_defs.h"
#include "hosc_OscMeter.h"

#include <string>

namespace PARRAY {
class ArrayAccessorForServer;
}

namespace OAK {

struct MeterItem {
    char const* name;
    uint32 count;
    uint32 type;
    uint32 componentMeter;
};

// Row n of the meter table; null for n >= 4.
MeterItem const* getMeterItem(uint32 n);

class OakOscMeter : public HOSC::OscMeter {
public:
    static constexpr uint32 kBufferSize = 128;

    OakOscMeter() = default;
    ~OakOscMeter() override;
    OakOscMeter(OakOscMeter const&) = delete;
    OakOscMeter& operator=(OakOscMeter const&) = delete;

    // Allocates the block buffer once; 0 even when that fails (getMeters then fails).
    uint32 initialize() override;
    uint32 getIndexFromAddress(uint32& index, std::string const& address) const override;
    uint32 getAddress(std::string& address, uint32 index) const override;
    uint32 getAddressNum() const override;
    // The block stays valid until the next call or the model's destruction.
    uint32 getMeters(uint8 const*& data, uint32& length, uint32 index) const override;
    uint32 getAttrib(HOSC::OscMeterAttrib& attrib, uint32 index) const override;

    // The copy step of getMeters from the meter arrays of the index's component (null: none).
    uint32 getMetersFrom(PARRAY::ArrayAccessorForServer const* arrays, uint8 const*& data, uint32& length,
                         uint32 index) const;

private:
    uint8* m_buffer = nullptr;
    uint32 m_bufferSize = 0;
};

} // namespace OAK

#endif // OAK_OAKOSCMETER_H
