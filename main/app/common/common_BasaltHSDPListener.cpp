#include "common_BasaltHSDPListener.h"

namespace BASALT {

BasaltHSDPListener& BasaltHSDPListener::getInstance() {
    static BasaltHSDPListener instance;
    return instance;
}

uint32 BasaltHSDPListener::initialize(char const* manufacturer, char const* product,
                                      IBasaltHSDPCallback* callback) {
    if (manufacturer == nullptr || product == nullptr || !m_product.empty()) {
        return 0x80000000u;
    }
    m_manufacturer = manufacturer;
    m_product = product;
    m_callback = callback;
    return 0;
}

uint32 BasaltHSDPListener::finalize() {
    m_manufacturer.clear();
    m_product.clear();
    m_callback = nullptr;
    return 0;
}

uint32 BasaltHSDPListener::getServices(std::vector<ServiceRecord>& out, char const*) const {
    out.clear();
    return 0;
}

} // namespace BASALT
