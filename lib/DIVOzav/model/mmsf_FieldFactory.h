// Private field instances made from an XML descriptor or from an existing field, and the
// subscriber id of the calling thread.
#ifndef MMSF_FIELDFACTORY_H
#define MMSF_FIELDFACTORY_H

#include "hlib_defs.h"

#include <map>
#include <string>

namespace MMS {
class IField;
class IEventFlagTrigger;
struct ProcessOption;
} // namespace MMS

namespace DIVOZAV {

// Not thread-safe: one thread uses a factory.
//
// A field factory copies a given template (not owned). A descriptor factory parses its
// descriptor into a template of its own on the first createInstance, and drops it again with
// the last destroyInstance. Every instance shares the template's first root, so the template is
// kept for as long as instances live, even past the factory's own destruction.
class FieldFactory {
public:
    // Maps the descriptor file name to the folder that holds it.
    using PathFunction = std::string (*)(const char* fileName);

    explicit FieldFactory(MMS::IField* field);
    // Without a path function the folder is the product's descriptor folder. The texts are kept
    // by pointer and must outlive the factory.
    FieldFactory(const char* descName, const char* descriptorFile, PathFunction pathFunction);
    // A length of 0 means strlen(descriptorText) + 1.
    FieldFactory(const char* descName, const char* descriptorText, unsigned int length);
    ~FieldFactory();
    FieldFactory(const FieldFactory&) = delete;
    FieldFactory& operator=(const FieldFactory&) = delete;

    // A new field with one root of that name, a copy of the template's first root; null on any
    // failure. Unless noOptions is set, the instance gets a zeroed plug-in option per collection.
    [[nodiscard]] MMS::IField* createInstance(const char* rootName, MMS::IEventFlagTrigger* trigger,
                                              bool noOptions);
    // Deletes the instance and nulls the pointer. 0x80000000 for a null instance, and for a
    // descriptor factory with no live instance.
    uint32 destroyInstance(MMS::IField*& instance);
    // Copies the template's root (null: its first) into the destination's root. 0x80000000
    // without a destination or a template, or when the copy fails.
    [[nodiscard]] uint32 copyDefPrm(MMS::IField* destination, const char* destinationRoot,
                                    const char* templateRoot) const;

    // A descriptor template with the count of its holders (the factory and each instance).
    struct SharedTemplate;

private:
    [[nodiscard]] bool buildTemplate();

    MMS::IField* m_template = nullptr;
    // A descriptor factory's own template; null for a field factory.
    SharedTemplate* m_shared = nullptr;
    bool m_descriptor = false;
    const char* m_descName = nullptr;
    const char* m_descriptorFile = nullptr;
    PathFunction m_pathFunction = nullptr;
    const char* m_descriptorText = nullptr;
    unsigned int m_descriptorLength = 0;
    uint32 m_instanceCount = 0;
    std::map<MMS::IField*, MMS::ProcessOption*> m_options;
};

// The calling thread's task id, the subscriber id it uses with fields and model cores.
[[nodiscard]] uint32 getLocalSubscribeId();

} // namespace DIVOZAV

#endif // MMSF_FIELDFACTORY_H
