// The per-class state shared by a device model's field collections: the field cache, its
// semaphore, and the operations both model classes run over them.
#ifndef MMSF_MODELFIELDCACHE_H
#define MMSF_MODELFIELDCACHE_H

#include "mmsf_FieldCollection.h"

#include <atomic>
#include <mutex>

namespace DIVOZAV {

inline constexpr unsigned int kModelFieldNum = 18;

// A model's row table has kModelFieldNum entries; an id the model lacks holds kNoFieldRow.
inline constexpr T_FIELD_INFO kNoFieldRow = {0xFFFFFFFFu, nullptr, nullptr, 0, 0};

// Every field id known to any model, in id order.
inline constexpr T_FIELD_INFO kAllFieldRows[kModelFieldNum] = {
    {0, "Mixing", "Mixing", 1, 1},
    {1, "Processing", "Process", 1, 1},
    {2, "FX", "FX", 1, 1},
    {3, "Setup", "Setup", 0, 1},
    {4, "StaticSetup", "Static", 0, 3},
    {5, "Security", "Security", 0, 1},
    {6, "Volatile", "Volatile", 0, 0},
    {7, "Status", "Status", 0, 0},
    {8, "Calibration", "Calib", 0, 4},
    {9, "Property", "Property", 0, 0},
    {10, "SceneList", "SceneList", 0, 2},
    {11, "SceneStatus", "SceneStatus", 0, 0},
    {12, "SceneInfo", "Scene", 0, 1},
    {13, "PresetInfo", "Preset", 0, 1},
    {14, "ProjectInfo", "Project", 0, 0},
    {15, "ConsoleSetup", "CnsSetup", 0, 1},
    {16, "Diagnostics", "Diag", 0, 0},
    {17, "ConsoleStatus", "CnsStatus", 0, 0},
};

class ModelFieldCache {
public:
    // semaphoreName names the class semaphore, source heads the class's debug breaks; rows has
    // kModelFieldNum entries. All three outlive the cache.
    constexpr ModelFieldCache(const char* semaphoreName, const char* source, const T_FIELD_INFO* rows)
        : m_semaphoreName(semaphoreName), m_source(source), m_rows(rows) {}
    ModelFieldCache(const ModelFieldCache&) = delete;
    ModelFieldCache& operator=(const ModelFieldCache&) = delete;

    uint32 initialize();
    uint32 finalize();
    [[nodiscard]] MMS::IField* field(unsigned int id);
    [[nodiscard]] const T_FIELD_INFO& fieldInfo(unsigned int id) const;
    uint32 beginMutex() const;
    uint32 endMutex() const;

private:
    // The row of an id below kModelFieldNum, or null when the model has none.
    const T_FIELD_INFO* row(unsigned int id) const;

    const char* m_semaphoreName;
    const char* m_source;
    const T_FIELD_INFO* m_rows;
    MMS::IField* m_fields[kModelFieldNum] = {};
    // 0 until created; set once, read without the semaphore.
    std::atomic<uint16> m_semaphoreId{0};
    std::once_flag m_created;
};

// The operations of a model's field collection over its class's cache, Model::cache().
//
// The state belongs to the class, not to an instance: one field cache and one semaphore shared
// by every instance, created by the first initialize and kept for the life of the process. Any
// instance's finalize therefore gives back the cached fields of every instance of the class.
template <class Model> class ModelFieldCollection : public FieldCollection {
public:
    // Fetches every field of the model from the process-wide device-control broker; an id the
    // broker does not hand out stays null. 0.
    static uint32 initialize() { return Model::cache().initialize(); }
    // Gives every cached field back to the broker; a field someone else still holds stays cached.
    // 0x80000000 when initialize never created the class semaphore.
    static uint32 finalize() { return Model::cache().finalize(); }

    // The cached field; null before initialize, above id 17 and for an id the model lacks.
    [[nodiscard]] MMS::IField* field(unsigned int id) const override { return Model::cache().field(id); }
    // The model's row of that id, or m_NullInfo.
    [[nodiscard]] const T_FIELD_INFO& fieldInfo(unsigned int id) const override {
        return Model::cache().fieldInfo(id);
    }
    // 18.
    [[nodiscard]] unsigned int fieldNum() const override { return kModelFieldNum; }
    // Keeps the cached fields. 0.
    uint32 releaseAll() override { return 0; }

    // Hold the class semaphore across several calls. field() takes it too: calling it between
    // the two on one thread waits for ever.
    uint32 beginMutex() const { return Model::cache().beginMutex(); }
    uint32 endMutex() const { return Model::cache().endMutex(); }
};

} // namespace DIVOZAV

#endif // MMSF_MODELFIELDCACHE_H
