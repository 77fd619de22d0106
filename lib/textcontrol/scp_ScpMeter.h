// The meter model the application derives for the text control protocol's server; every default
// answers 0 and writes nothing.
#ifndef SCP_SCPMETER_H
#define SCP_SCPMETER_H

#include "hlib_defs.h"
#include "scp_ScpAttrib.h"
#include "scp_ScpUtil.h"

namespace SCP {

class ScpMeter {
public:
    ScpMeter() {}
    virtual ~ScpMeter() {}

    virtual uint32 initialize();
    virtual uint32 getIndexFromAddress(unsigned int& index, const UnicodeString& address) const;
    virtual uint32 getAddress(UnicodeString& address, unsigned int index) const;
    // The number of meters; the server sizes each session's meter list with it.
    virtual uint32 getAddressNum() const;
    // The current bytes of one meter address and their count.
    virtual uint32 getMeters(const unsigned char*& data, unsigned int& count, unsigned int index) const;
    virtual uint32 getAttrib(ScpMeterAttrib& attrib, unsigned int index) const;
};

}  // namespace SCP

#endif  // SCP_SCPMETER_H
