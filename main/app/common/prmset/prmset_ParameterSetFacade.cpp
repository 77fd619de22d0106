#include "prmset_ParameterSetFacade.h"

namespace PRMSET {

ParameterSetFacade::ParameterSetFacade() : m_initialized(false), m_observer(nullptr) {}

ParameterSetFacade& ParameterSetFacade::getInstance() {
    static ParameterSetFacade facade;
    return facade;
}

uint32 ParameterSetFacade::initialize(const std::string& parameterSetFolder, const std::string& snapshotFolder,
                                      IParameterSetObserver* observer) {
    m_parameterSetFolder = parameterSetFolder;
    m_snapshotFolder = snapshotFolder;
    m_observer = observer;
    m_initialized = true;
    return 0;
}

uint32 ParameterSetFacade::finalize() {
    m_initialized = false;
    m_observer = nullptr;
    return 0;
}

uint32 ParameterSetFacade::refreshFadeTimeDataAll() { return 0; }

uint32 ParameterSetFacade::reflectAllToFadingParameters() { return 0; }

}  // namespace PRMSET
