// What every function base shares: reference counting, the common prefix forwarded to the component
// info, the per-instance block, and the accessor calls that the derived classes make.
#ifndef KESTREL_FUNCTIONBASE_H
#define KESTREL_FUNCTIONBASE_H

#include "hlib_cfg.h"
#include "hlib_defs.h"
#include "kestrel_IFunction.h"

namespace KESTREL {

// Being inline, the constant has one definition shared by all the units that include this header.
inline constexpr const char* kFunctionBaseSource = "lib/kestrel/common/kestrel_FunctionBase";

// Implements IUnknown for one function interface and forwards the 25 queries of the common prefix,
// arguments unchanged, to the derived class's getComponentInfo().
template <class Interface, const GUID& kIid> class FunctionBaseT : public Interface {
public:
    // Matches the interface's own GUID, fixed as a template argument, or that of IUnknown. A match
    // hands the caller a new reference that it must release; a null answer adds none.
    IUnknown* queryInterface(GUID const& iid) override {
        if (!(iid == kIid) && !(iid == IID_IUnknown))
            return nullptr;
        ++m_refCount;
        return this;
    }
    // Returns the new count, not a status code.
    uint32 addRef() override { return ++m_refCount; }
    // The count is a plain counter: an object is used by one thread on one side.
    uint32 release() override {
        if (m_refCount == 0) {
            (void)hlib_cfg_dbgbrk(kFunctionBaseSource, __LINE__);
            return --m_refCount; // wraps; nothing is deleted
        }
        // Copied to a local because the member is gone after "delete this", and the return value
        // is still needed then. Objects must therefore be created with new, and nothing may touch
        // them after the release that returns 0 here.
        uint32 const count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }

    uint32 getRequiredSystemVersion() const override { return info()->getRequiredSystemVersion(); }
    const char* getComponentName() const override {
        // The one forwarded answer that is altered: a null name becomes "", so callers can use the
        // result as a string without a test.
        const char* name = info()->getComponentName();
        return name != nullptr ? name : "";
    }
    uint32 getComponentMajorVersion() const override { return info()->getComponentMajorVersion(); }
    uint32 getComponentMinorVersion() const override { return info()->getComponentMinorVersion(); }
    uint32 getComponentRevision() const override { return info()->getComponentRevision(); }
    uint32 getMinX() const override { return info()->getMinX(); }
    uint32 getMinY() const override { return info()->getMinY(); }
    uint32 getMaxX() const override { return info()->getMaxX(); }
    uint32 getMaxY() const override { return info()->getMaxY(); }
    // When a function built on this template is passed to checkProcessBinding, the first test
    // there ends up here, so the component info decides which sizes can be bound.
    bool isNumXYValid(uint32 numX, uint32 numY) const override { return info()->isNumXYValid(numX, numY); }
    // Both outputs are references that go straight through to the component info; nothing is
    // copied or checked at this level.
    uint32 getCoefArrayInfoTable(CoefArrayInfo const*& table, uint32& count) const override {
        return info()->getCoefArrayInfoTable(table, count);
    }
    uint32 getMeterArrayInfoTable(MeterArrayInfo const*& table, uint32& count) const override {
        return info()->getMeterArrayInfoTable(table, count);
    }
    // The instance values are arguments, so the port count of a size can be asked for without this
    // object having that size. InstanceFunctionBaseT supplies the object's own values to the same
    // method.
    uint32 calcNumInPort(uint32 uniqID, uint32 numX, uint32 numY) const override {
        return info()->calcNumInPort(uniqID, numX, numY);
    }
    uint32 calcNumOutPort(uint32 uniqID, uint32 numX, uint32 numY) const override {
        return info()->calcNumOutPort(uniqID, numX, numY);
    }
    uint32 calcNumInPortForAudioProcess(uint32 uniqID, uint32 numX, uint32 numY) const override {
        return info()->calcNumInPortForAudioProcess(uniqID, numX, numY);
    }
    uint32 calcNumOutPortForAudioProcess(uint32 uniqID, uint32 numX, uint32 numY) const override {
        return info()->calcNumOutPortForAudioProcess(uniqID, numX, numY);
    }
    // Where the info is a ComponentInfoBase, its name, ID and address queries read their tables
    // through this same virtual getter, so overriding it there changes them all together.
    uint32 getInPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY, AudioPortInfo const*& table,
                              uint32& count) const override {
        return info()->getInPortInfoTable(uniqID, numX, numY, table, count);
    }
    uint32 getOutPortInfoTable(uint32 uniqID, uint32 numX, uint32 numY, AudioPortInfo const*& table,
                               uint32& count) const override {
        return info()->getOutPortInfoTable(uniqID, numX, numY, table, count);
    }
    // Ports count from 0. With a ComponentInfoBase behind it and no table, port 0 has the text
    // "1", and a port at or beyond calcNumInPort is refused.
    uint32 calcFixedInPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                               uint32 bufferSize) const override {
        return info()->calcFixedInPortName(uniqID, numX, numY, port, buffer, bufferSize);
    }
    uint32 calcFixedOutPortName(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                                uint32 bufferSize) const override {
        return info()->calcFixedOutPortName(uniqID, numX, numY, port, buffer, bufferSize);
    }
    uint32 calcInPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                              uint32 bufferSize) const override {
        return info()->calcInPortIDString(uniqID, numX, numY, port, buffer, bufferSize);
    }
    uint32 calcOutPortIDString(uint32 uniqID, uint32 numX, uint32 numY, uint32 port, char* buffer,
                               uint32 bufferSize) const override {
        return info()->calcOutPortIDString(uniqID, numX, numY, port, buffer, bufferSize);
    }
    // With a ComponentInfoBase behind it, x and y count from 0, while "%x" and "%y" in the texts
    // of the same port print them plus 1: x = 2 appears as 3.
    uint32 calcUserInPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                          uint32& address, uint32& x, uint32& y) const override {
        return info()->calcUserInPortNameParamAddress(uniqID, numX, numY, port, address, x, y);
    }
    uint32 calcUserOutPortNameParamAddress(uint32 uniqID, uint32 numX, uint32 numY, uint32 port,
                                           uint32& address, uint32& x, uint32& y) const override {
        return info()->calcUserOutPortNameParamAddress(uniqID, numX, numY, port, address, x, y);
    }
    uint32 calcResourceUsage(uint32 uniqID, uint32 numX, uint32 numY, const char* dspName, uint32 fsHz,
                             uint32 numSamplePerFrame, const char* key) const override {
        return info()->calcResourceUsage(uniqID, numX, numY, dspName, fsHz, numSamplePerFrame, key);
    }

protected:
    // Protected, so the template serves only as a base; the derived class has to supply
    // getComponentInfo().
    FunctionBaseT() = default;
    // A copy would take over m_refCount without the holders that the number stands for, so copying
    // is ruled out.
    FunctionBaseT(const FunctionBaseT&) = delete;
    FunctionBaseT& operator=(const FunctionBaseT&) = delete;

    // Asks the derived class anew on each call and keeps no pointer. The result must not be null
    // whenever a forwarded query runs. The "this->" is needed because the method comes from a base
    // that depends on a template parameter.
    const IComponentInfo* info() const { return this->getComponentInfo(); }

    // Starts at 1 for the creator, who holds a reference without calling addRef. Creating an
    // object and passing it on through queryInterface gives 2, so both holders have to release
    // before it is deleted.
    uint32 m_refCount = 1;
};

// Adds the per-instance block, forwarded with the object's own uniqID, numX and numY.
template <class Interface, const GUID& kIid>
class InstanceFunctionBaseT : public FunctionBaseT<Interface, kIid> {
public:
    // Each query of this block calls its calc counterpart through the virtual interface, so a
    // derived class that overrides calcNumInPort changes this answer too and the two stay in step.
    uint32 getNumInPort() const override { return this->calcNumInPort(id(), nx(), ny()); }
    uint32 getNumOutPort() const override { return this->calcNumOutPort(id(), nx(), ny()); }
    uint32 getNumInPortForAudioProcess() const override {
        return this->calcNumInPortForAudioProcess(id(), nx(), ny());
    }
    uint32 getNumOutPortForAudioProcess() const override {
        return this->calcNumOutPortForAudioProcess(id(), nx(), ny());
    }
    // For an object with uniqID 7, numX 4 and numY 2, port 3 becomes calcFixedInPortName(7, 4, 2,
    // 3, buffer, bufferSize). The return code and buffer rules are those of the calc method.
    uint32 getFixedInPortName(uint32 port, char* buffer, uint32 bufferSize) const override {
        return this->calcFixedInPortName(id(), nx(), ny(), port, buffer, bufferSize);
    }
    uint32 getFixedOutPortName(uint32 port, char* buffer, uint32 bufferSize) const override {
        return this->calcFixedOutPortName(id(), nx(), ny(), port, buffer, bufferSize);
    }
    uint32 getInPortIDString(uint32 port, char* buffer, uint32 bufferSize) const override {
        return this->calcInPortIDString(id(), nx(), ny(), port, buffer, bufferSize);
    }
    uint32 getOutPortIDString(uint32 port, char* buffer, uint32 bufferSize) const override {
        return this->calcOutPortIDString(id(), nx(), ny(), port, buffer, bufferSize);
    }
    uint32 getUserInPortNameParamAddress(uint32 port, uint32& address, uint32& x, uint32& y) const override {
        return this->calcUserInPortNameParamAddress(id(), nx(), ny(), port, address, x, y);
    }
    uint32 getUserOutPortNameParamAddress(uint32 port, uint32& address, uint32& x, uint32& y) const override {
        return this->calcUserOutPortNameParamAddress(id(), nx(), ny(), port, address, x, y);
    }
    uint32 getResourceUsage(const char* dspName, uint32 fsHz, uint32 numSamplePerFrame,
                            const char* key) const override {
        return this->calcResourceUsage(id(), nx(), ny(), dspName, fsHz, numSamplePerFrame, key);
    }

private:
    // These three read the object's values at the time of each call. Nothing is cached, so a query
    // made before the derived class has set its sizes works with whatever the getters return then.
    uint32 id() const { return this->getUniqID(); }
    uint32 nx() const { return this->getNumX(); }
    uint32 ny() const { return this->getNumY(); }
};

// Parameter reads of a derived class through the accessor that Self::accessor() gives; without one
// a fixed answer: 0, 0x80000000 for texts and bytes, an invalid value and 0x80000000 for ranges.
template <class Self, class Accessor> class ParamReadCalls {
public:
    // A 0 can be a real value or mean that there is no accessor; the caller cannot tell them apart
    // here. accessor() is called twice, once for the test and once for the read, so it must give
    // the same answer both times.
    uint32 getParamUInt32(uint32 a, uint32 x, uint32 y) const {
        return acc() ? acc()->getParamUInt32(a, x, y) : 0;
    }
    int32 getParamSInt32(uint32 a, uint32 x, uint32 y) const {
        return acc() ? acc()->getParamSInt32(a, x, y) : 0;
    }
    float getParamFloat(uint32 a, uint32 x, uint32 y) const {
        return acc() ? acc()->getParamFloat(a, x, y) : 0.0f;
    }
    uint8 getParamBool(uint32 a, uint32 x, uint32 y) const {
        return acc() ? acc()->getParamBool(a, x, y) : 0;
    }
    // Without an accessor the buffer is left as it was, so its contents count only when the call
    // succeeds.
    uint32 getParamString(uint32 a, uint32 x, uint32 y, char* buffer, uint32 size) const {
        return acc() ? acc()->getParamString(a, x, y, buffer, size) : HLIB_E_FAIL;
    }
    uint32 getParamBinary(uint32 a, uint32 x, uint32 y, uint8* buffer, uint32 size) const {
        return acc() ? acc()->getParamBinary(a, x, y, buffer, size) : HLIB_E_FAIL;
    }
    // A size of 0 without an accessor makes a loop over the parameter's elements run zero times.
    uint32 getParamNumX(uint32 a) const { return acc() ? acc()->getParamNumX(a) : 0; }
    uint32 getParamNumY(uint32 a) const { return acc() ? acc()->getParamNumY(a) : 0; }
    // The range queries invalidate the value when there is no accessor, so an earlier content
    // cannot be mistaken for a limit.
    uint32 getParamMin(uint32 a, VariantType& value) const {
        return acc() ? acc()->getParamMin(a, value) : invalid(value);
    }
    uint32 getParamMax(uint32 a, VariantType& value) const {
        return acc() ? acc()->getParamMax(a, value) : invalid(value);
    }
    uint32 getParamDefault(uint32 a, VariantType& value) const {
        return acc() ? acc()->getParamDefault(a, value) : invalid(value);
    }
    uint32 getParamNominal(uint32 a, VariantType& value) const {
        return acc() ? acc()->getParamNominal(a, value) : invalid(value);
    }
    uint32 getParamStep(uint32 a, VariantType& value) const {
        return acc() ? acc()->getParamStep(a, value) : invalid(value);
    }

private:
    // The cast replaces a virtual call and holds only if Self derives from this very
    // instantiation. Self must offer a const accessor() that this class may call, returning null
    // while there is none.
    Accessor* acc() const { return static_cast<const Self*>(this)->accessor(); }
    // Does both steps in one expression, so that it fits the second branch of the conditionals
    // above.
    static uint32 invalid(VariantType& value) {
        (void)value.invalid();
        return HLIB_E_FAIL;
    }
};

// Parameter writes and messages; without an accessor each answers 0x80000000. sendMessage puts the
// instance's uniqID in front.
template <class Self, class Accessor> class ParamWriteCalls {
public:
    // Const although it writes: the change goes through the accessor and no member of this object
    // is altered.
    uint32 setParamUInt32(uint32 a, uint32 x, uint32 y, uint32 v) const {
        return acc() ? acc()->setParamUInt32(a, x, y, v) : HLIB_E_FAIL;
    }
    uint32 setParamSInt32(uint32 a, uint32 x, uint32 y, int32 v) const {
        return acc() ? acc()->setParamSInt32(a, x, y, v) : HLIB_E_FAIL;
    }
    uint32 setParamFloat(uint32 a, uint32 x, uint32 y, float v) const {
        return acc() ? acc()->setParamFloat(a, x, y, v) : HLIB_E_FAIL;
    }
    uint32 setParamBool(uint32 a, uint32 x, uint32 y, uint8 v) const {
        return acc() ? acc()->setParamBool(a, x, y, v) : HLIB_E_FAIL;
    }
    uint32 setParamString(uint32 a, uint32 x, uint32 y, char const* v) const {
        return acc() ? acc()->setParamString(a, x, y, v) : HLIB_E_FAIL;
    }
    uint32 setParamBinary(uint32 a, uint32 x, uint32 y, uint8 const* data, uint32 size) const {
        return acc() ? acc()->setParamBinary(a, x, y, data, size) : HLIB_E_FAIL;
    }
    // The accessor is tested first, so getUniqID() is not called on an object without one. The
    // name, both numbers and the value pass through unchanged.
    uint32 sendMessage(const char* name, uint32 value1, uint32 value2, VariantType const& value) const {
        if (!acc())
            return HLIB_E_FAIL;
        return acc()->sendMessage(static_cast<const Self*>(this)->getUniqID(), name, value1, value2, value);
    }

private:
    // Private and separate in each of these call classes, so none relies on another and Self can
    // inherit any combination of them.
    Accessor* acc() const { return static_cast<const Self*>(this)->accessor(); }
};

// Component-file operations; without an accessor each answers 0x80000000. Component files are
// read-only from a component: an open that may write and every write are reported, then still
// passed on (the host refuses them). Self names its source as kSource.
template <class Self, class Accessor> class ComponentFileCalls {
public:
    uint32 componentFileOpen(void** handle, const char* name, uint32 mode) const {
        // The mask is 0x02 | 0x20 | 0x40 = 0x62. Mode 0x11, read and existing, gives 0 and passes
        // quietly; mode 0x41, read and create, leaves 0x40 and is reported.
        if ((mode & kFileWriteModes) != 0)
            (void)hlib_cfg_dbgbrk(Self::kSource, __LINE__);
        return acc() ? acc()->componentFileOpen(handle, name, mode) : HLIB_E_FAIL;
    }
    // Opening takes a plain void** so that a handle can be stored. Here the handle is const behind
    // the pointer, so closing does not reset the caller's variable, which must not be used as an
    // open handle afterwards.
    uint32 componentFileClose(void* const* handle) const {
        return acc() ? acc()->componentFileClose(handle) : HLIB_E_FAIL;
    }
    uint32 componentFileRead(void* buffer, uint32* count, uint32 size, void* const* handle) const {
        return acc() ? acc()->componentFileRead(buffer, count, size, handle) : HLIB_E_FAIL;
    }
    // Reported before the accessor is looked at, so a write attempt shows up even when there is no
    // accessor to refuse it.
    uint32 componentFileWrite(const void* buffer, uint32* count, uint32 size, void* const* handle) const {
        (void)hlib_cfg_dbgbrk(Self::kSource, __LINE__);
        return acc() ? acc()->componentFileWrite(buffer, count, size, handle) : HLIB_E_FAIL;
    }
    uint32 componentFileSeek(int offset, KESTREL_FSW_SEEK_ORIGIN origin, void* const* handle) const {
        return acc() ? acc()->componentFileSeek(offset, origin, handle) : HLIB_E_FAIL;
    }
    uint32 componentFileGetSize(uint32* size, const char* name) const {
        return acc() ? acc()->componentFileGetSize(size, name) : HLIB_E_FAIL;
    }

private:
    // Self is still incomplete when this base is instantiated. That works because member bodies
    // are compiled only when used, by which time accessor() and kSource are known; a use of Self
    // in the class body itself would not compile.
    Accessor* acc() const { return static_cast<const Self*>(this)->accessor(); }
};

// The binding checks of the coefficient and audio-process bases, in this order: valid sizes, dspType 0,
// sampleType 0, a frame size that is a multiple of 8, a sampling rate. The first that fails is
// reported under `source` and refuses with 0x80000000.
HLIB_NODISCARD uint32 checkProcessBinding(const IComponentFunction& function, uint32 numX, uint32 numY,
                                          uint32 dspType, uint32 sampleType, uint32 numSamplePerFrame,
                                          uint32 fsHz, const char* source);

} // namespace KESTREL

#endif // KESTREL_FUNCTIONBASE_H
