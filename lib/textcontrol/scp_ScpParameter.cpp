/*
 * Base behaviour for a model that has no parameters and no snapshots. Setters accept a change and
 * drop it, while getters succeed with a neutral value such as 0 or an empty text, so reading after
 * writing does not give the written value back. The client setters and the longer getAddress only
 * forward to their plain counterparts, which keeps one implementation behind both routes.
 */
#include "scp_ScpParameter.h"

namespace SCP {

uint32 ScpParameter::initialize(IScpParameterCallback* callback) {
    m_pCallback = callback;
    return HLIB_OK;
}

// Index 0 comes back with success for any address, even though getAddressNum is 0, so success is
// no proof that the address exists.
uint32 ScpParameter::getIndexFromAddress(unsigned int& index, const UnicodeString&) const {
    index = 0;
    return HLIB_OK;
}

uint32 ScpParameter::getAddress(UnicodeString& address, unsigned int) const {
    (void)address.clear();
    return HLIB_OK;
}

// The extra position and session arguments are dropped; the address depends on the index alone.
uint32 ScpParameter::getAddress(UnicodeString& address, unsigned int index, unsigned int, unsigned int,
                                const ScpSessionParam&) const {
    return getAddress(address, index);
}

uint32 ScpParameter::getAddressNum() const { return 0; }

uint32 ScpParameter::setAddressNum(int) { return HLIB_OK; }

uint32 ScpParameter::setValue(unsigned char, unsigned int, unsigned int, unsigned int, const HVariant&) {
    return HLIB_OK;
}

uint32 ScpParameter::setRatio(unsigned char, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int) {
    return HLIB_OK;
}

uint32 ScpParameter::incDec(unsigned char, unsigned int, unsigned int, unsigned int, int, unsigned int,
                            unsigned int) {
    return HLIB_OK;
}

uint32 ScpParameter::setText(unsigned char, unsigned int, unsigned int, unsigned int, const UnicodeString&) {
    return HLIB_OK;
}

// The leading bool is dropped here and in the two calls below, so both of its values have the same
// effect.
uint32 ScpParameter::setClientValue(bool, unsigned char session, unsigned int index, unsigned int x,
                                    unsigned int y, const HVariant& value) {
    return setValue(session, index, x, y, value);
}

uint32 ScpParameter::setClientRatio(bool, unsigned char session, unsigned int index, unsigned int x,
                                    unsigned int y, unsigned int ratio, unsigned int resolution) {
    return setRatio(session, index, x, y, ratio, resolution);
}

uint32 ScpParameter::setClientText(bool, unsigned char session, unsigned int index, unsigned int x,
                                   unsigned int y, const UnicodeString& text) {
    return setText(session, index, x, y, text);
}

bool ScpParameter::isSetByScpNotify(unsigned char, unsigned int, unsigned int, unsigned int) const { return false; }

// Clears the caller's own object, whereas setSnapshotAttrib leaves its argument as it was.
uint32 ScpParameter::setAttrib(ScpAddressAttrib& attrib, unsigned int) { return attrib.clear(); }

// The value becomes a 32-bit integer 0 whatever type it held before.
uint32 ScpParameter::getValue(HVariant& value, unsigned char, unsigned int, unsigned int, unsigned int) const {
    (void)value.setInt32(0);
    return HLIB_OK;
}

uint32 ScpParameter::getRatio(unsigned int& ratio, unsigned int, unsigned char, unsigned int, unsigned int,
                              unsigned int) const {
    ratio = 0;
    return HLIB_OK;
}

uint32 ScpParameter::getText(UnicodeString& text, unsigned char, unsigned int, unsigned int, unsigned int) const {
    (void)text.clear();
    return HLIB_OK;
}

uint32 ScpParameter::getAttrib(ScpAddressAttrib& attrib, unsigned int) const { return attrib.clear(); }

uint32 ScpParameter::checkDirty(unsigned int& index) {
    index = 0;
    return HLIB_OK;
}

uint32 ScpParameter::getSnapshotNum(const UnicodeString&) const { return 0; }

uint32 ScpParameter::setSnapshotNum(const UnicodeString&, unsigned int) { return HLIB_OK; }

uint32 ScpParameter::getSnapshotAttrib(ScpSnapshotAttrib& attrib, const UnicodeString&, unsigned int) const {
    return attrib.clear();
}

uint32 ScpParameter::setSnapshotAttrib(ScpSnapshotAttrib&, const UnicodeString&, unsigned int) { return HLIB_OK; }

// Both outputs are written, so a caller need not preset them.
uint32 ScpParameter::getCurrentSnapshot(unsigned int& index, bool& modified, const UnicodeString&) const {
    index = 0;
    modified = false;
    return HLIB_OK;
}

// The index is also an output: a request for 5 comes back as 0, which agrees with what
// getCurrentSnapshot reports.
uint32 ScpParameter::setCurrentSnapshot(unsigned int& index, bool, unsigned char, const UnicodeString&) {
    index = 0;
    return HLIB_OK;
}

uint32 ScpParameter::recallSnapshot(unsigned char, const UnicodeString&, unsigned int) { return HLIB_OK; }

uint32 ScpParameter::updateSnapshot(unsigned char, const UnicodeString&, unsigned int) { return HLIB_OK; }

}  // namespace SCP
