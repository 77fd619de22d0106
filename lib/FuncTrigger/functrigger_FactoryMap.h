// The named command factories of a facade, owned by it; the first registration of a name wins.
#ifndef FUNCTRIGGER_FACTORYMAP_H
#define FUNCTRIGGER_FACTORYMAP_H

#include "hlib_defs.h"

#include <map>
#include <new>
#include <string>
#include <vector>

namespace FuncTrigger {

constexpr uint32 FT_E_NOMEM = 0x80040000u;

template <class Factory> class FactoryMap {
public:
    FactoryMap() = default;
    ~FactoryMap() { clear(); }
    FactoryMap(const FactoryMap&) = delete;
    FactoryMap& operator=(const FactoryMap&) = delete;

    // name must not be null. A taken name keeps its factory: 0. 0x80040000 when no factory
    // could be made; the name then stays free and ports naming it stay empty.
    template <class T> uint32 add(const char* name) {
        if (m_factories.find(name) != m_factories.end())
            return HLIB_OK;
        Factory* factory = new (std::nothrow) T();
        if (factory == nullptr)
            return FT_E_NOMEM;
        m_factories.emplace(name, factory);
        m_order.emplace_back(name);
        return HLIB_OK;
    }
    // Null for a null or unregistered name.
    Factory* find(const char* name) const {
        if (name == nullptr)
            return nullptr;
        auto it = m_factories.find(name);
        return it == m_factories.end() ? nullptr : it->second;
    }
    // In registration order.
    const std::vector<std::string>& names() const { return m_order; }
    void clear() {
        for (auto& entry : m_factories)
            delete entry.second;
        m_factories.clear();
        m_order.clear();
    }

private:
    std::map<std::string, Factory*> m_factories;
    std::vector<std::string> m_order;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_FACTORYMAP_H
