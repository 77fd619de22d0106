// The components every audio configuration of a model keeps, and which components process audio.
#ifndef COMMON_KRVCONFIGFUNC_H
#define COMMON_KRVCONFIGFUNC_H

#include "hlib_defs.h"

#include <string>
#include <vector>

namespace KRVConfigFunc {

// count instances with the uniqIDs firstUniqId ... firstUniqId + count - 1.
struct T_EVERLASTING_COMPONENT {
    const char* name;
    uint32 firstUniqId;
    uint32 count;
    uint32 majorVersion;
    uint32 numX;
    uint32 numY;
};

struct T_DSPSYSTEM_CONFIG_SETTING {
    const char* dspName;
    std::vector<T_EVERLASTING_COMPONENT> components;
};

extern const std::vector<T_DSPSYSTEM_CONFIG_SETTING> g_DspSystem;

// What the adding loop needs of the component collection and the type repository.
class IEverlastingTarget {
public:
    virtual bool exists(uint32 uniqID) = 0;
    virtual bool isTypeRegistered(const char* name, uint32 majorVersion) = 0;
    virtual uint32 add(const char* name, uint32 majorVersion, uint32 uniqID, uint32 numX, uint32 numY) = 0;

protected:
    ~IEverlastingTarget() = default;
};

// The running model's row, or null after a debug break.
const T_DSPSYSTEM_CONFIG_SETTING* getDSPEverlastingComponents();
// Adds the running model's everlasting components that are missing, of the types the loaded
// component libraries provide; 0x80000000 without a row or when an add fails.
uint32 addEverlastingComponent();
uint32 addEverlastingComponent(IEverlastingTarget& target);
bool isEverlastingComponent(uint32 uniqID);
bool isAudioProcessingComponent(const std::string& name);
// Always 0.
uint32 _everlastingComponentsCheck(const T_DSPSYSTEM_CONFIG_SETTING& setting);

} // namespace KRVConfigFunc

#endif // COMMON_KRVCONFIGFUNC_H
