// Parameter model of the OSC server: the application derives from it; every default answers as
// if there were nothing to serve.
#ifndef HOSC_OSCPARAMETER_H
#define HOSC_OSCPARAMETER_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "hosc_IOscParameterCallback.h"
#include "hosc_OscAttrib.h"
#include "scp_ScpSessionParam.h"

#include <string>
#include <vector>

namespace HOSC {

// Indexes are the model's own; x and y are 0-origin; source is the id of the requesting party.
class OscParameter {
public:
    OscParameter() : m_callback(nullptr) {}
    virtual ~OscParameter() {}

    // Called again on every server initialisation; an override hands the callback to this class.
    virtual uint32 initialize(IOscParameterCallback* callback);
    virtual uint32 getIndexFromAddress(uint32& index, const std::string& address) const;
    // Every index an address pattern stands for.
    virtual uint32 getIndexListFromAddress(std::vector<uint32>& indices, const std::string& address) const;
    virtual uint32 getAddress(std::string& address, uint32 index) const;
    // The notification address of one element for one session; 2 = this change is not notified.
    virtual uint32 getAddress(std::string& address, uint32 index, uint32 x, uint32 y,
                              const SCP::ScpSessionParam& param) const;
    virtual uint32 getAddressNum() const;
    virtual uint32 setAddressNum(int num);
    virtual uint32 setValue(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& values);
    virtual uint32 setRatio(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& values,
                            uint32 resolution);
    virtual uint32 incDec(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& values,
                          uint32 a, uint32 b);
    virtual uint32 setText(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& values);
    virtual uint32 setAttrib(std::vector<OscAddressAttrib>& attribs, uint32 index);
    virtual uint32 getValue(std::vector<HVariant>& values, uint8 source, uint32 index, uint32 x, uint32 y) const;
    virtual uint32 getRatio(std::vector<HVariant>& values, uint32 resolution, uint8 source, uint32 index, uint32 x,
                            uint32 y) const;
    virtual uint32 getText(std::vector<HVariant>& values, uint8 source, uint32 index, uint32 x, uint32 y) const;
    // One record per element group of the address.
    virtual uint32 getAttrib(std::vector<OscAddressAttrib>& attribs, uint32 index) const;
    virtual uint32 checkDirty(uint32& index);
    virtual uint32 getSnapshotNum(const std::string& category) const;
    virtual uint32 setSnapshotNum(const std::string& category, uint32 num);
    virtual uint32 getSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category, uint32 index) const;
    virtual uint32 setSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category, uint32 index);
    virtual uint32 getCurrentSnapshot(uint32& index, bool& modified, const std::string& category) const;
    virtual uint32 setCurrentSnapshot(uint32& index, bool modified, uint8 source, const std::string& category);
    virtual uint32 recallSnapshot(uint8 source, const std::string& category, uint32 index);
    virtual uint32 updateSnapshot(uint8 source, const std::string& category, uint32 index);
    virtual uint32 getSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category,
                                     const std::string& numText) const;
    virtual uint32 setSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category,
                                     const std::string& numText);
    virtual uint32 getCurrentSnapshot(std::string& numText, bool& modified, const std::string& category) const;
    virtual uint32 setCurrentSnapshot(std::string& numText, bool modified, uint8 source,
                                      const std::string& category);
    virtual uint32 recallSnapshot(uint8 source, const std::string& category, const std::string& numText);
    virtual uint32 updateSnapshot(uint8 source, const std::string& category, const std::string& numText);

protected:
    IOscParameterCallback* callback() const { return m_callback; }

private:
    IOscParameterCallback* m_callback;
};

}  // namespace HOSC

#endif  // HOSC_OSCPARAMETER_H
