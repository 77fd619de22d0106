// Meter model of the OSC server: the application derives from it; every default returns 0 and
// writes none of its outputs.
#ifndef HOSC_OSCMETER_H
#define HOSC_OSCMETER_H

#include "hlib_defs.h"
#include "hosc_OscAttrib.h"

#include <string>

namespace HOSC {

class OscMeter {
public:
    virtual ~OscMeter() {}

    virtual uint32 initialize();
    virtual uint32 getIndexFromAddress(uint32& index, const std::string& address) const;
    virtual uint32 getAddress(std::string& address, uint32 index) const;
    // Sizes every client's meter list.
    virtual uint32 getAddressNum() const;
    // The current meter bytes of one meter address; the model owns them.
    virtual uint32 getMeters(const uint8*& data, uint32& length, uint32 index) const;
    virtual uint32 getAttrib(OscMeterAttrib& attrib, uint32 index) const;
};

}  // namespace HOSC

#endif  // HOSC_OSCMETER_H
