// Model cores: one root of one field under a name, addressed by texts that carry their channels
// inline ("Input:3/Gain"), whose changes reach observers registered on the root's nodes.
#ifndef MMSF_MODELCORE_H
#define MMSF_MODELCORE_H

#include "hlib_defs.h"
#include "mmsf_MMSAddressTree.h"

#include <map>
#include <string>

namespace DIVOZAV {

class FieldCollection;

// Results: 0 success, 0x80000000 failure. One thread at a time.
class IModelCore {
public:
    [[nodiscard]] virtual const char* name() const = 0;
    virtual uint32 getModelAddress(MMSAddress& address, const char* modelAddress) = 0;
    virtual uint32 registerObserver(IModelObserver* observer, const MMSAddress& address) = 0;
    virtual uint32 unregisterObserver(IModelObserver* observer, const MMSAddress& address) = 0;
    // Calls the observers of every parameter changed for this subscriber, on the caller's thread.
    virtual uint32 notify(unsigned int subscriber) = 0;
    virtual ~IModelCore() = default;
};

// The root text is not copied: the core and every address it makes keep the caller's pointer, so
// the text must outlive them all. Observers registered before a new initialize or finalize are
// dropped.
class ModelCore : public IModelCore {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;

    ModelCore() = default;
    ~ModelCore() override;
    ModelCore(const ModelCore&) = delete;
    ModelCore& operator=(const ModelCore&) = delete;

    // The tree mirrors the root as it is now. clear is handed to the change queries: when set, each
    // reported change mark is cleared.
    uint32 initialize(const char* name, FieldCollection& collection, unsigned int fieldIndex,
                      const char* root, bool clear);
    uint32 finalize();

    [[nodiscard]] const char* name() const override { return m_name.c_str(); }
    // "Node:channel/Node/..." (a segment without a channel is the wildcard, a leading "/" is
    // skipped); the address is cleared first and left unresolved when the text does not convert.
    uint32 getModelAddress(MMSAddress& address, const char* modelAddress) override;
    // Only for addresses of this core's field and root pointer.
    uint32 registerObserver(IModelObserver* observer, const MMSAddress& address) override;
    uint32 unregisterObserver(IModelObserver* observer, const MMSAddress& address) override;
    uint32 notify(unsigned int subscriber) override;

private:
    std::string m_name;
    MMS::IField* m_field = nullptr;
    const char* m_root = nullptr;
    bool m_clear = false;
    MMSAddressTree m_tree;
};

// Model cores by name, addressed as "Model/path". The cores are neither copied nor owned: each must
// outlive its entry.
class ModelCoreCollection : public IModelCore {
public:
    static constexpr uint32 E_FAIL = 0x80000000u;

    ModelCoreCollection() = default;
    ~ModelCoreCollection() override = default;

    uint32 initialize(const char* name);
    // A name already present is refused after a debug break.
    uint32 addModelCore(const char* name, ModelCore& core);
    uint32 removeModelCore(const char* name);

    [[nodiscard]] const char* name() const override { return m_name.c_str(); }
    // The first segment names the model; the rest, from its "/", goes to that model.
    uint32 getModelAddress(MMSAddress& address, const char* path) override;
    // Offered to each model in name order; the first that accepts takes it.
    uint32 registerObserver(IModelObserver* observer, const MMSAddress& address) override;
    uint32 unregisterObserver(IModelObserver* observer, const MMSAddress& address) override;
    // Every model in name order; E_FAIL when any failed.
    uint32 notify(unsigned int subscriber) override;

private:
    using Registration = uint32 (IModelCore::*)(IModelObserver*, const MMSAddress&);
    // The first model, in name order, that accepts the operation takes it.
    uint32 offer(Registration operation, IModelObserver* observer, const MMSAddress& address);

    std::string m_name;
    std::map<std::string, IModelCore*> m_models;
};

} // namespace DIVOZAV

#endif // MMSF_MODELCORE_H
