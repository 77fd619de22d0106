/*
 * Default answers of a parameter model that holds nothing but the callback pointer. Reads mostly
 * reset their outputs and report success, and writes succeed without storing anything, so a value
 * written is not read back. A derived class replaces the calls it supports; the overloads do not
 * share an implementation, except that the long getAddress goes through the short one.
 */
#include "hosc_OscParameter.h"

namespace HOSC {

// The pointer is stored without taking ownership, and a later call replaces it.
uint32 OscParameter::initialize(IOscParameterCallback* callback) {
    m_callback = callback;
    return HLIB_OK;
}

// Any address yields index 0 with success, although getAddressNum() is 0: the result alone does
// not prove that the address exists.
uint32 OscParameter::getIndexFromAddress(uint32& index, const std::string&) const {
    index = 0;
    return HLIB_OK;
}

uint32 OscParameter::getIndexListFromAddress(std::vector<uint32>& indices, const std::string&) const {
    indices.clear();
    return HLIB_OK;
}

uint32 OscParameter::getAddress(std::string& address, uint32) const {
    address.clear();
    return HLIB_OK;
}

// The call is virtual, so overriding the two-argument form alone also serves this one, with the
// same address for every element and session. Overriding one overload hides the others from calls
// made through the derived type, unless a using declaration brings them in.
uint32 OscParameter::getAddress(std::string& address, uint32 index, uint32, uint32,
                                const SCP::ScpSessionParam&) const {
    return getAddress(address, index);
}

uint32 OscParameter::getAddressNum() const { return 0; }
// Accepted but not remembered: after setAddressNum(5), getAddressNum() still returns 0.
uint32 OscParameter::setAddressNum(int) { return HLIB_OK; }

uint32 OscParameter::setValue(uint8, uint32, uint32, uint32, const std::vector<HVariant>&) { return HLIB_OK; }

uint32 OscParameter::setRatio(uint8, uint32, uint32, uint32, const std::vector<HVariant>&, uint32) {
    return HLIB_OK;
}

uint32 OscParameter::incDec(uint8, uint32, uint32, uint32, const std::vector<HVariant>&, uint32, uint32) {
    return HLIB_OK;
}

uint32 OscParameter::setText(uint8, uint32, uint32, uint32, const std::vector<HVariant>&) { return HLIB_OK; }

// The caller's list is emptied even though this is a setter, so its records are gone after the
// call.
uint32 OscParameter::setAttrib(std::vector<OscAddressAttrib>& attribs, uint32) {
    attribs.clear();
    return HLIB_OK;
}

// Appends one integer 0 and keeps what the list held: two values on entry become three. The ratio
// and text reads below clear the list instead.
uint32 OscParameter::getValue(std::vector<HVariant>& values, uint8, uint32, uint32, uint32) const {
    values.emplace_back(0);
    return HLIB_OK;
}

uint32 OscParameter::getRatio(std::vector<HVariant>& values, uint32, uint8, uint32, uint32, uint32) const {
    values.clear();
    return HLIB_OK;
}

uint32 OscParameter::getText(std::vector<HVariant>& values, uint8, uint32, uint32, uint32) const {
    values.clear();
    return HLIB_OK;
}

uint32 OscParameter::getAttrib(std::vector<OscAddressAttrib>& attribs, uint32) const {
    attribs.clear();
    return HLIB_OK;
}

uint32 OscParameter::checkDirty(uint32& index) {
    index = 0;
    return HLIB_OK;
}

uint32 OscParameter::getSnapshotNum(const std::string&) const { return 0; }
uint32 OscParameter::setSnapshotNum(const std::string&, uint32) { return HLIB_OK; }

// The result is whatever clear() returns, not a fixed success.
uint32 OscParameter::getSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string&, uint32) const {
    return attrib.clear();
}

uint32 OscParameter::setSnapshotAttrib(OscSnapshotAttrib&, const std::string&, uint32) { return HLIB_OK; }

uint32 OscParameter::getCurrentSnapshot(uint32& index, bool& modified, const std::string&) const {
    index = 0;
    modified = false;
    return HLIB_OK;
}

// The index passed in is overwritten with 0, whereas the text form further down leaves its
// argument alone.
uint32 OscParameter::setCurrentSnapshot(uint32& index, bool, uint8, const std::string&) {
    index = 0;
    return HLIB_OK;
}

uint32 OscParameter::recallSnapshot(uint8, const std::string&, uint32) { return HLIB_OK; }
uint32 OscParameter::updateSnapshot(uint8, const std::string&, uint32) { return HLIB_OK; }

// The text number is not converted and passed to the index form, so a model that serves both must
// override both.
uint32 OscParameter::getSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string&, const std::string&) const {
    return attrib.clear();
}

uint32 OscParameter::setSnapshotAttrib(OscSnapshotAttrib&, const std::string&, const std::string&) {
    return HLIB_OK;
}

uint32 OscParameter::getCurrentSnapshot(std::string& numText, bool& modified, const std::string&) const {
    numText.clear();
    modified = false;
    return HLIB_OK;
}

uint32 OscParameter::setCurrentSnapshot(std::string&, bool, uint8, const std::string&) { return HLIB_OK; }
uint32 OscParameter::recallSnapshot(uint8, const std::string&, const std::string&) { return HLIB_OK; }
uint32 OscParameter::updateSnapshot(uint8, const std::string&, const std::string&) { return HLIB_OK; }

}  // namespace HOSC
