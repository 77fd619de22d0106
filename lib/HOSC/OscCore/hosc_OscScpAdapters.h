// Adapters that let the OSC server serve models written for the text control protocol: three
// model adapters over the SCP models, two callback adapters presenting the OSC server's callbacks
// to those models, and the index texts of the snapshot commands.
#ifndef HOSC_OSCSCPADAPTERS_H
#define HOSC_OSCSCPADAPTERS_H

#include "hlib_defs.h"
#include "hosc_IOscDeviceCallback.h"
#include "hosc_IOscParameterCallback.h"
#include "hosc_OscDeviceController.h"
#include "hosc_OscMeter.h"
#include "hosc_OscParameter.h"
#include "scp_IScpDeviceCallback.h"
#include "scp_IScpParameterCallback.h"
#include "scp_ScpDeviceController.h"
#include "scp_ScpMeter.h"
#include "scp_ScpParameter.h"

#include <string>
#include <vector>

namespace HOSC {

// Digits only, within 32 bits (the empty text is 0); else 0x80000000.
HLIB_NODISCARD uint32 stringToIndex(unsigned int& index, const std::string& text);
// "%u"; 0x80000000 when formatting fails.
HLIB_NODISCARD uint32 indexToString(std::string& text, unsigned int index);

// Presents an OSC server's parameter callback to an SCP parameter model.
class ScpParameterCallbackWrapper : public SCP::IScpParameterCallback {
public:
    explicit ScpParameterCallbackWrapper(IOscParameterCallback* target) : m_pTarget(target) {}
    ~ScpParameterCallbackWrapper() override { m_pTarget = nullptr; }

    uint32 onParameterChanged(unsigned char source, unsigned int index, unsigned int x, unsigned int y) override;
    uint32 onFoundDirty(unsigned char source, unsigned int index, unsigned int x, unsigned int y) override;
    uint32 onFoundDirtyWithTarget(unsigned char source, unsigned int index, unsigned int x,
                                  unsigned int y) override;
    // The reason reaches the OSC side unchanged, also those it has no name for.
    uint32 onSnapshotChanged(unsigned char source, const SCP::UnicodeString& category, unsigned int index,
                             SSChangeReason reason) override;
    bool isNativeNotificationAddress(unsigned char) const { return false; }

private:
    IOscParameterCallback* m_pTarget;
};

// Presents an OSC server's device callback to an SCP device model.
class ScpDeviceCallbackWrapper : public SCP::IScpDeviceCallback {
public:
    explicit ScpDeviceCallbackWrapper(IOscDeviceCallback* target) : m_pTarget(target) {}
    ~ScpDeviceCallbackWrapper() override { m_pTarget = nullptr; }

    uint32 onDeviceStatusChanged(const wchar_t* status, const wchar_t* value) override;
    uint32 onEventExecuted(unsigned char source, const SCP::UnicodeString& event,
                           const std::vector<SCP::UnicodeString>& args) override;

private:
    IOscDeviceCallback* m_pTarget;
};

// Without a delegate every operation answers 0x80000000, counts 0.
class OscScpParameterWrapper : public OscParameter {
public:
    explicit OscScpParameterWrapper(SCP::ScpParameter* delegate) : m_pDelegate(delegate), m_pCallback(nullptr) {}
    OscScpParameterWrapper(const OscScpParameterWrapper&) = delete;
    OscScpParameterWrapper& operator=(const OscScpParameterWrapper&) = delete;
    ~OscScpParameterWrapper() override;

    uint32 setDelegate(SCP::ScpParameter* delegate) {
        m_pDelegate = delegate;
        return 0;
    }
    // The callback adapter made for the server; null before initialize.
    ScpParameterCallbackWrapper* callbackAdapter() const { return m_pCallback; }

    uint32 initialize(IOscParameterCallback* callback) override;
    uint32 getIndexFromAddress(uint32& index, const std::string& address) const override;
    uint32 getIndexListFromAddress(std::vector<uint32>& indices, const std::string& address) const override;
    uint32 getAddress(std::string& address, uint32 index) const override;
    uint32 getAddress(std::string& address, uint32 index, uint32 x, uint32 y,
                      const SCP::ScpSessionParam& param) const override;
    uint32 getAddressNum() const override;
    uint32 setAddressNum(int num) override;
    uint32 setValue(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& values) override;
    uint32 setRatio(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& values,
                    uint32 resolution) override;
    uint32 incDec(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& values, uint32 a,
                  uint32 b) override;
    uint32 setText(uint8 source, uint32 index, uint32 x, uint32 y, const std::vector<HVariant>& values) override;
    uint32 setAttrib(std::vector<OscAddressAttrib>& attribs, uint32 index) override;
    uint32 getValue(std::vector<HVariant>& values, uint8 source, uint32 index, uint32 x, uint32 y) const override;
    uint32 getRatio(std::vector<HVariant>& values, uint32 resolution, uint8 source, uint32 index, uint32 x,
                    uint32 y) const override;
    uint32 getText(std::vector<HVariant>& values, uint8 source, uint32 index, uint32 x, uint32 y) const override;
    uint32 getAttrib(std::vector<OscAddressAttrib>& attribs, uint32 index) const override;
    uint32 checkDirty(uint32& index) override;
    uint32 getSnapshotNum(const std::string& category) const override;
    uint32 setSnapshotNum(const std::string& category, uint32 num) override;
    uint32 getSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category, uint32 index) const override;
    uint32 setSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category, uint32 index) override;
    uint32 getCurrentSnapshot(uint32& index, bool& modified, const std::string& category) const override;
    uint32 setCurrentSnapshot(uint32& index, bool modified, uint8 source, const std::string& category) override;
    uint32 recallSnapshot(uint8 source, const std::string& category, uint32 index) override;
    uint32 updateSnapshot(uint8 source, const std::string& category, uint32 index) override;
    // Number texts: decimal digits within 32 bits only, else 0x80000004.
    uint32 getSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category,
                             const std::string& numText) const override;
    uint32 setSnapshotAttrib(OscSnapshotAttrib& attrib, const std::string& category,
                             const std::string& numText) override;
    uint32 getCurrentSnapshot(std::string& numText, bool& modified, const std::string& category) const override;
    uint32 setCurrentSnapshot(std::string& numText, bool modified, uint8 source,
                              const std::string& category) override;
    uint32 recallSnapshot(uint8 source, const std::string& category, const std::string& numText) override;
    uint32 updateSnapshot(uint8 source, const std::string& category, const std::string& numText) override;

private:
    SCP::ScpParameter* m_pDelegate;
    ScpParameterCallbackWrapper* m_pCallback;
};

// Time sync, reboot, initialise and apply update have no OSC counterpart and stay unreachable.
class OscScpDeviceControllerWrapper : public OscDeviceController {
public:
    explicit OscScpDeviceControllerWrapper(SCP::ScpDeviceController* delegate)
        : m_pDelegate(delegate), m_pCallback(nullptr) {}
    OscScpDeviceControllerWrapper(const OscScpDeviceControllerWrapper&) = delete;
    OscScpDeviceControllerWrapper& operator=(const OscScpDeviceControllerWrapper&) = delete;
    ~OscScpDeviceControllerWrapper() override;

    uint32 setDelegate(SCP::ScpDeviceController* delegate) {
        m_pDelegate = delegate;
        return 0;
    }
    ScpDeviceCallbackWrapper* callbackAdapter() const { return m_pCallback; }

    uint32 initialize(IOscDeviceCallback* callback) override;
    uint32 getDeviceInfo(std::string& value, const std::string& key) const override;
    uint32 getDeviceStatus(std::string& value, const std::string& key) const override;
    uint32 changeDeviceMode(const std::string& mode) override;
    // Text arguments only reach the SCP model; the reply gets the event id and the results when
    // the model left any.
    uint32 runEvent(const std::string& event, const std::vector<HVariant>& args, SCP::ScpSessionParam& param,
                    std::vector<HVariant>* reply, uint8 source) override;
    uint32 getListItemNum(const std::string& category, uint32& number, uint32& head, uint32& tail) override;
    uint32 getListItem(const std::string& category, uint32 index, HVariant& data, bool& flag) override;
    uint32 runIdentify(uint32 duration) override;

private:
    SCP::ScpDeviceController* m_pDelegate;
    ScpDeviceCallbackWrapper* m_pCallback;
};

class OscScpMeterWrapper : public OscMeter {
public:
    explicit OscScpMeterWrapper(SCP::ScpMeter* delegate) : m_pDelegate(delegate) {}

    uint32 setDelegate(SCP::ScpMeter* delegate) {
        m_pDelegate = delegate;
        return 0;
    }

    uint32 initialize() override;
    uint32 getIndexFromAddress(uint32& index, const std::string& address) const override;
    uint32 getAddress(std::string& address, uint32 index) const override;
    uint32 getAddressNum() const override;
    // The SCP count is of values; the OSC length is of bytes, so 2-byte meter types double it.
    uint32 getMeters(const uint8*& data, uint32& length, uint32 index) const override;
    uint32 getAttrib(OscMeterAttrib& attrib, uint32 index) const override;

private:
    SCP::ScpMeter* m_pDelegate;
};

}  // namespace HOSC

#endif  // HOSC_OSCSCPADAPTERS_H
