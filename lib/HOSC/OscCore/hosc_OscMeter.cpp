/*
 * Stands for a model without meters: the address count is 0 and the other calls merely succeed.
 */
#include "hosc_OscMeter.h"

namespace HOSC {

uint32 OscMeter::initialize() { return HLIB_OK; }
uint32 OscMeter::getIndexFromAddress(uint32&, const std::string&) const { return HLIB_OK; }
uint32 OscMeter::getAddress(std::string&, uint32) const { return HLIB_OK; }
uint32 OscMeter::getAddressNum() const { return 0; }
// Both outputs stay as passed in despite the success, so set them beforehand.
uint32 OscMeter::getMeters(const uint8*&, uint32&, uint32) const { return HLIB_OK; }
uint32 OscMeter::getAttrib(OscMeterAttrib&, uint32) const { return HLIB_OK; }

}  // namespace HOSC
