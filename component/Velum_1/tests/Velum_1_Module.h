// The built plug-in opened for a test, and the objects its create functions make.
#ifndef VELUM_1_MODULE_H
#define VELUM_1_MODULE_H

#include "kestrel_IDataBaseAccessor.h"
#include "kestrel_IFunction.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace velum_test {

// RTLD_NOW, so that an unresolved symbol fails the open; RTLD_LOCAL, as the loader opens it.
class Module {
public:
    // A failed open throws nothing and leaves a null handle, so a test has to check handle()
    // before it uses the rest. VELUM_1_MODULE_PATH has to be defined by the build.
    Module() : m_handle(dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        // Objects from the create functions run code inside the plug-in, so they have to be
        // released before the Module goes out of scope and this close can unload it.
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    // One Module owns one dlopen reference; a copy would close the same handle a second time.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void* handle() const { return m_handle; }
    // Null means either a failed open or a name that was not found; handle() tells the two apart.
    void* symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }
    // The cast is unchecked, so T has to be the type the exported function really returns. A
    // missing name gives null instead of a call through a null pointer.
    template <class T> T* create(const char* name) const {
        auto* fn = reinterpret_cast<T* (*)()>(symbol(name));
        return fn != nullptr ? fn() : nullptr;
    }
    // Each call runs the create function again, and the caller has to release the object it gets.
    KESTREL::IParamInfoFunction_V1* paramInfo() const {
        return create<KESTREL::IParamInfoFunction_V1>("createParamInfoFunction");
    }
    KESTREL::ILogicControlFunction_V1* logicControl() const {
        return create<KESTREL::ILogicControlFunction_V1>("createLogicControlFunction");
    }
    KESTREL::ISignalFlowFunction_V1* signalFlow() const {
        return create<KESTREL::ISignalFlowFunction_V1>("createSignalFlowFunction");
    }

private:
    void* m_handle;
};

// The default procedure does not read its accessor; every answer is 0.
class NullDataBaseAccessor final : public KESTREL::IDataBaseAccessor_V1 {
public:
    uint32 getParamUInt32(uint32, uint32, uint32) override { return 0; }
    int32 getParamSInt32(uint32, uint32, uint32) override { return 0; }
    float getParamFloat(uint32, uint32, uint32) override { return 0; }
    uint8 getParamBool(uint32, uint32, uint32) override { return 0; }
    // Output buffers and VariantType arguments are left unwritten, so only the returned 0 means
    // anything.
    uint32 getParamString(uint32, uint32, uint32, char*, uint32) override { return 0; }
    uint32 getParamBinary(uint32, uint32, uint32, uint8*, uint32) override { return 0; }
    uint32 setParamUInt32(uint32, uint32, uint32, uint32) override { return 0; }
    uint32 setParamSInt32(uint32, uint32, uint32, int32) override { return 0; }
    uint32 setParamFloat(uint32, uint32, uint32, float) override { return 0; }
    uint32 setParamBool(uint32, uint32, uint32, uint8) override { return 0; }
    uint32 setParamString(uint32, uint32, uint32, char const*) override { return 0; }
    uint32 setParamBinary(uint32, uint32, uint32, uint8 const*, uint32) override { return 0; }
    uint32 getParamNumX(uint32) override { return 0; }
    uint32 getParamNumY(uint32) override { return 0; }
    uint32 getParamMin(uint32, KESTREL::VariantType&) override { return 0; }
    uint32 getParamMax(uint32, KESTREL::VariantType&) override { return 0; }
    uint32 getParamDefault(uint32, KESTREL::VariantType&) override { return 0; }
    uint32 getParamNominal(uint32, KESTREL::VariantType&) override { return 0; }
    uint32 getParamStep(uint32, KESTREL::VariantType&) override { return 0; }
    uint32 getComponentNumX() override { return 0; }
    uint32 getComponentNumY() override { return 0; }
};

} // namespace velum_test

#endif // VELUM_1_MODULE_H
