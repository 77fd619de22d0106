/*
 * Makes parameter fields that share the first root of a template field, then copies the template's
 * parameter values into them. createInstance takes the template it was given or has buildTemplate
 * parse one from the descriptor, fetches the shared root information, joins it to a new Instance
 * and copies the values. A parsed template lives in a SharedTemplate whose count covers the
 * factory and each Instance, so either side may go first. An instance should go back to the
 * factory that made it, since destroyInstance relies on that factory's instance count and option
 * map.
 */
#include "mmsf_FieldFactory.h"

#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "mms_Collection.h"
#include "mms_Field.h"
#include "mms_ILinkPlugin.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_XmlParser.h"
#include "oswrap.h"

#include <atomic>
#include <cstring>
#include <new>

namespace DIVOZAV {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr const char* kSource = "lib/DIVOzav/mmsf_FieldFactory";
// Fixed numbers that tell the debug breaks apart. They are passed where __LINE__ would go and do
// not follow edits to this file.
constexpr unsigned kLineDestroyedWithInstances = 96;
constexpr unsigned kLineParse = 151;
constexpr unsigned kLineNoTemplate = 167;
constexpr unsigned kLineNoInstance = 232;

constexpr char kTemplateRoot[] = "Template";

// Counts the terminator, as sizeof does for kTemplateRoot: "Template" gives 8 + 1 = 9 either way.
// The text must not be null.
uint32 textLength(const char* text) { return static_cast<uint32>(std::strlen(text) + 1); }

} // namespace

// A descriptor template, owned jointly by its factory and by every instance joined onto its first
// root: the instances walk the template's node tables, so it goes only with the last of them.
struct FieldFactory::SharedTemplate {
    MMS::IField* field;
    std::atomic<uint32> refs;

    static void release(SharedTemplate* shared) {
        // fetch_sub answers the count before the decrement, so 1 means this was the last hold.
        // With a factory and two instances the count is 3, and the third release deletes the
        // template. Acquire-release ordering makes the other holders' earlier writes visible to
        // the thread that deletes.
        if (shared != nullptr && shared->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete shared->field;
            delete shared;
        }
    }
};

namespace {

// Listed before the field among the instance's bases, so that it is destroyed after it.
class TemplateHold {
protected:
    // A null holder is normal: instances of a field factory take no hold, and the caller keeps
    // that template alive.
    explicit TemplateHold(FieldFactory::SharedTemplate* shared) : m_shared(shared) {
        if (m_shared != nullptr) {
            m_shared->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }
    ~TemplateHold() { FieldFactory::SharedTemplate::release(m_shared); }
    TemplateHold(const TemplateHold&) = delete;
    TemplateHold& operator=(const TemplateHold&) = delete;

private:
    FieldFactory::SharedTemplate* m_shared;
};

// Bases are destroyed in reverse order, so the Field part is gone before TemplateHold drops its
// count. Swapping the two bases could free the node tables while the field still uses them.
class Instance final : private TemplateHold, public MMS::Field {
public:
    Instance(MMS::IEventFlagTrigger* trigger, FieldFactory::SharedTemplate* shared)
        : TemplateHold(shared), MMS::Field(trigger, nullptr, nullptr, nullptr, nullptr) {}
};

} // namespace

// m_descriptor stays false, which marks the template as borrowed: it is never deleted here, and
// instances are not counted.
FieldFactory::FieldFactory(MMS::IField* field) : m_template(field) {}

FieldFactory::FieldFactory(const char* descName, const char* descriptorFile, PathFunction pathFunction)
    : m_descriptor(true), m_descName(descName), m_descriptorFile(descriptorFile), m_pathFunction(pathFunction) {}

FieldFactory::FieldFactory(const char* descName, const char* descriptorText, unsigned int length)
    : m_descriptor(true), m_descName(descName), m_descriptorText(descriptorText),
      m_descriptorLength(length == 0 && descriptorText != nullptr ? textLength(descriptorText) : length) {}

// Live instances only raise a debug break. They stay usable because each has its own hold on the
// template, while the option arrays still in the map are freed here.
FieldFactory::~FieldFactory() {
    if (m_descriptor && m_instanceCount > 0) {
        hlib_cfg_dbgbrk(kSource, kLineDestroyedWithInstances);
    }
    SharedTemplate::release(m_shared);
    for (auto& entry : m_options) {
        delete[] entry.second;
    }
}

bool FieldFactory::buildTemplate() {
    MMS::Field* field = new (std::nothrow) MMS::Field(nullptr, nullptr, nullptr, nullptr, nullptr);
    if (field == nullptr) {
        return false;
    }
    // The count starts at 1 for the factory itself. Once the holder exists, release frees field
    // and holder together; before that the field has to be deleted by hand.
    m_shared = new (std::nothrow) SharedTemplate{field, 1};
    if (m_shared == nullptr) {
        delete field;
        return false;
    }
    // Starts as a failure, so a factory with neither text nor file ends in the failure branch
    // below. Text wins when both are set.
    uint32 rc = kFail;
    if (m_descriptorText != nullptr) {
        rc = MMS::XmlParser::Parse(field, m_descName, m_descName ? textLength(m_descName) : 0, kTemplateRoot,
                                   sizeof kTemplateRoot, m_descriptorText, m_descriptorLength,
                                   MMS::MMS_BUILD_FINISH, nullptr, 0);
    } else if (m_descriptorFile != nullptr) {
        const std::string directory = m_pathFunction != nullptr
                                          ? m_pathFunction(m_descriptorFile)
                                          : BASALT::BasaltProductInfo::getInstance().descriptorPath();
        rc = MMS::XmlParser::Parse(field, m_descName, m_descName ? textLength(m_descName) : 0, kTemplateRoot,
                                   sizeof kTemplateRoot, directory.c_str(), textLength(directory.c_str()),
                                   m_descriptorFile, textLength(m_descriptorFile), MMS::MMS_BUILD_FINISH,
                                   nullptr, 0);
    }
    if (MMS::mmsFailed(rc)) {
        SharedTemplate::release(m_shared);
        m_shared = nullptr;
        hlib_cfg_dbgbrk(kSource, kLineParse);
        return false;
    }
    // Set only after a successful parse, so a failed attempt leaves m_template null and the next
    // createInstance tries again.
    m_template = field;
    return true;
}

MMS::IField* FieldFactory::createInstance(const char* rootName, MMS::IEventFlagTrigger* trigger, bool noOptions) {
    if (m_template == nullptr) {
        if (!m_descriptor) {
            hlib_cfg_dbgbrk(kSource, kLineNoTemplate);
            return nullptr;
        }
        if (!buildTemplate()) {
            return nullptr;
        }
    }
    // Constructing the instance takes its hold on m_shared, so every later failure path needs only
    // to delete the instance to give the hold back.
    Instance* instance = new (std::nothrow) Instance(trigger, m_shared);
    if (instance == nullptr) {
        return nullptr;
    }
    MMS::sharedRootInfo info{};
    uint32 rc = m_template->shareRootFast(&info, nullptr, nullptr, nullptr, 0);
    MMS::ProcessOption* options = nullptr;
    if (!MMS::mmsFailed(rc) && !noOptions && info.nodeTable != nullptr) {
        uint32 collections = 0;
        uint32 parameters = 0;
        uint32 number = 0;
        if (!MMS::mmsFailed(static_cast<MMS::Collection*>(info.nodeTable)
                                ->getCollNodeNum(&collections, &parameters, &number, false))) {
            options = new (std::nothrow) MMS::ProcessOption[collections]();
        }
    }
    // Each step runs only if all before it succeeded. The root is joined between startBuild and
    // finishBuild, and values are copied once the instance's root exists.
    if (!MMS::mmsFailed(rc)) {
        rc = instance->startBuild();
    }
    if (!MMS::mmsFailed(rc)) {
        rc = instance->jointRoot(rootName, info, 0);
    }
    if (!MMS::mmsFailed(rc)) {
        rc = instance->finishBuild(1);
    }
    if (!MMS::mmsFailed(rc)) {
        rc = m_template->copyPrm(nullptr, instance, rootName, 0, 0, 0, 0, 0, 0);
    }
    if (MMS::mmsFailed(rc)) {
        delete instance;
        delete[] options;
        return nullptr;
    }
    if (m_descriptor) {
        ++m_instanceCount;
    }
    if (options != nullptr && !m_options.emplace(instance, options).second) {
        delete[] options;
    }
    return instance;
}

uint32 FieldFactory::destroyInstance(MMS::IField*& instance) {
    if (instance == nullptr) {
        return kFail;
    }
    if (!m_descriptor) {
        // Options are keyed by the instance pointer, so the entry is looked up before the pointer
        // is nulled.
        auto entry = m_options.find(instance);
        if (entry != m_options.end()) {
            delete[] entry->second;
            m_options.erase(entry);
        }
        delete instance;
        instance = nullptr;
        return 0;
    }
    if (m_instanceCount == 0) {
        hlib_cfg_dbgbrk(kSource, kLineNoInstance);
        return kFail;
    }
    delete instance;
    instance = nullptr;
    // With one instance left the count is 2: deleting the instance leaves 1, and this release
    // makes it 0 and frees the template. m_template points into it and is nulled too, so the next
    // createInstance parses again.
    if (--m_instanceCount == 0) {
        SharedTemplate::release(m_shared);
        m_shared = nullptr;
        m_template = nullptr;
    }
    return 0;
}

uint32 FieldFactory::copyDefPrm(MMS::IField* destination, const char* destinationRoot,
                                const char* templateRoot) const {
    if (destination == nullptr || m_template == nullptr) {
        return kFail;
    }
    return MMS::mmsFailed(m_template->copyPrm(templateRoot, destination, destinationRoot, 0, 0, 0, 0, 0, 0)) ? kFail
                                                                                                            : 0;
}

uint32 getLocalSubscribeId() {
    // Starts at 0, which is the answer if the call stores nothing. The 16-bit task id is widened
    // on return.
    uint16 id = 0;
    (void)oswrap_GetTskId(&id);
    return id;
}

} // namespace DIVOZAV
