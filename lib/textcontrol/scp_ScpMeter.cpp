/*
 * Base behaviour for a model without meters. Callers must preset their output arguments, since the
 * 0 returned here does not mean that anything was filled in.
 */
#include "scp_ScpMeter.h"

namespace SCP {

uint32 ScpMeter::initialize() { return HLIB_OK; }

uint32 ScpMeter::getIndexFromAddress(unsigned int&, const UnicodeString&) const { return HLIB_OK; }

uint32 ScpMeter::getAddress(UnicodeString&, unsigned int) const { return HLIB_OK; }

uint32 ScpMeter::getAddressNum() const { return 0; }

uint32 ScpMeter::getMeters(const unsigned char*&, unsigned int&, unsigned int) const { return HLIB_OK; }

uint32 ScpMeter::getAttrib(ScpMeterAttrib&, unsigned int) const { return HLIB_OK; }

}  // namespace SCP
