// Model cores grouped by name, addressed as "Model/path".
#include "mmsf_ModelCore.h"

#include "hlib_cfg.h"

#include <cstring>
#include <string>

namespace DIVOZAV {

namespace {

constexpr const char* kSource = "lib/DIVOzav/mmsf_ModelCoreCollection";

} // namespace

uint32 ModelCoreCollection::initialize(const char* name) {
    // Only the entries go; the cores belong to their owners.
    m_models.clear();
    m_name = name != nullptr ? name : "";
    return 0;
}

uint32 ModelCoreCollection::addModelCore(const char* name, ModelCore& core) {
    const std::string key = name != nullptr ? name : "";
    // Checked first because emplace would silently keep the old entry and the caller would not
    // learn that its core was left out.
    if (m_models.count(key) != 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return E_FAIL;
    }
    m_models.emplace(key, &core);
    return 0;
}

uint32 ModelCoreCollection::removeModelCore(const char* name) {
    return m_models.erase(name != nullptr ? name : "") != 0 ? 0 : E_FAIL;
}

// For "/Main/Input:3/Gain" the model is "Main" and its core receives "/Input:3/Gain", whose
// leading slash it skips. A model name without a following "/" is refused. Failures found here
// leave the address untouched, as only the core clears it.
uint32 ModelCoreCollection::getModelAddress(MMSAddress& address, const char* path) {
    if (path == nullptr) {
        return E_FAIL;
    }
    while (*path == '/') {
        ++path;
    }
    const char* slash = std::strchr(path, '/');
    if (*path == '\0' || slash == nullptr) {
        return E_FAIL;
    }
    const auto it = m_models.find(std::string(path, slash));
    if (it == m_models.end()) {
        return E_FAIL;
    }
    return it->second->getModelAddress(address, slash);
}

uint32 ModelCoreCollection::offer(Registration operation, IModelObserver* observer,
                                  const MMSAddress& address) {
    if (observer == nullptr) {
        return E_FAIL;
    }
    // A core refuses addresses of another field or root, so the offer passes on to the one that
    // matches. If two cores share both, the first takes the observer, and a repeated registration,
    // refused there as a duplicate, lands on the second.
    for (auto& [name, model] : m_models) {
        if ((model->*operation)(observer, address) == 0) {
            return 0;
        }
    }
    return E_FAIL;
}

uint32 ModelCoreCollection::registerObserver(IModelObserver* observer, const MMSAddress& address) {
    return offer(&IModelCore::registerObserver, observer, address);
}

uint32 ModelCoreCollection::unregisterObserver(IModelObserver* observer, const MMSAddress& address) {
    return offer(&IModelCore::unregisterObserver, observer, address);
}

uint32 ModelCoreCollection::notify(unsigned int subscriber) {
    uint32 rc = 0;
    // A failing model does not stop the loop, so the later ones still deliver their changes.
    for (auto& [name, model] : m_models) {
        if (model->notify(subscriber) != 0) {
            rc = E_FAIL;
        }
    }
    return rc;
}

} // namespace DIVOZAV
