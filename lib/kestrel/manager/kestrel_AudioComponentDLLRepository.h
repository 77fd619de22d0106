// The component libraries of the component folder: loaded once, their create functions bound by
// name, their component types registered with the parameter database.
#ifndef KESTREL_AUDIOCOMPONENTDLLREPOSITORY_H
#define KESTREL_AUDIOCOMPONENTDLLREPOSITORY_H

#include "hlib_defs.h"
#include "kestrel_IFunction.h"
#include "pdb_ParameterStrategy.h"

#include <map>
#include <string>
#include <vector>

namespace KESTREL {

// The file-name suffix of a component library on this platform.
const char* getSuffix();

// A component library's exported create functions; each answers a new object holding one reference,
// or null.
extern "C" {
typedef IParamInfoFunction_V1* (*CreateParamInfoFunction)();
typedef ICalcCoefFunction_V1* (*CreateCalcCoefFunction)();
typedef IAudioProcessFunction_V1* (*CreateAudioProcessFunction)();
typedef ILogicControlFunction_V1* (*CreateLogicControlFunction)();
typedef ISignalFlowFunction_V1* (*CreateSignalFlowFunction)();
}

// One loaded library. A missing create function is null.
struct AudioComponentDLLHandles {
    void* library = nullptr;
    CreateParamInfoFunction createParamInfoFunction = nullptr;
    CreateCalcCoefFunction createCalcCoefFunction = nullptr;
    CreateAudioProcessFunction createAudioProcessFunction = nullptr;
    CreateLogicControlFunction createLogicControlFunction = nullptr;
    CreateSignalFlowFunction createSignalFlowFunction = nullptr;
    // The loader's own parameter-information object: one reference, released at finalize.
    IParamInfoFunction_V1* paramInfo = nullptr;
    // Owned; the component type's strategy in every database.
    PDB::ParameterStrategy* strategy = nullptr;
};

// No lock of its own: initialize and finalize run under the component collection's lock, before the
// first and after the last audio component; between them the map does not change.
class AudioComponentDLLRepository {
public:
    static AudioComponentDLLRepository& singleton();

    ~AudioComponentDLLRepository();
    AudioComponentDLLRepository(AudioComponentDLLRepository const&) = delete;
    AudioComponentDLLRepository& operator=(AudioComponentDLLRepository const&) = delete;

    // Loads every "lib<key><suffix>" of the folder; directory is joined to each name as it is, so it
    // ends with "/". 0x80000000 only when the folder cannot be listed; libraries that cannot be used
    // are logged and skipped.
    uint32 initialize(const char* directory);
    // Destroys the strategies, releases the parameter-information objects and closes the libraries.
    // Every object created from a library must be released before.
    uint32 finalize();

    // The all-null record for a null or unknown key; never null.
    AudioComponentDLLHandles& getHandles(const char* key);
    AudioComponentDLLHandles const& getHandles(const char* key) const;
    // Appends every key in key order.
    uint32 componentNames(std::vector<std::string>& names) const;

private:
    AudioComponentDLLRepository() = default;

    void load(const char* directory, const char* name, std::string const& key);

    std::map<std::string, AudioComponentDLLHandles> m_handles;
};

} // namespace KESTREL

#endif // KESTREL_AUDIOCOMPONENTDLLREPOSITORY_H
