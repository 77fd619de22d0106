// Per-subscriber dirty, import and import-searcher bitmaps of one root, kept in task memory.
#ifndef MMS_TASKITEMLIST_H
#define MMS_TASKITEMLIST_H

#include "hlib_defs.h"
#include "mms_CommonFunction.h"
#include "mms_Result.h"
#include "mms_ISharedMemory.h"

#include <cstddef>
#include <cstdint>

namespace MMS {

class TaskItemList {
public:
    // One subscriber. Every reference is an offset from the list origin (0 = none), so the list
    // stays valid wherever the task memory is mapped.
    struct _T_APP_INFO {
        uint64_t prev;
        uint64_t next;
        uint64_t ring;
        uint32 ringCount;
        uint64_t settingArea;
        uint64_t gettingArea;
        uint64_t identity;
        uint32 ignoreMask;
        uint16 refCount;
        uint8 rootAddition;
        uint64_t importFlags;
        uint64_t importSearcher;
    };
    // The chain handed to the event trigger, in subscription order.
    struct _T_TASK_IDENTITY {
        uint64_t next;
        uint32 id;
    };

    // Names one bitmap of a record.
    class IFlagSelector {
    public:
        [[nodiscard]] virtual uint64_t get(_T_APP_INFO const& record) const = 0;

    protected:
        ~IFlagSelector() = default;
    };
    class SetFlagSelector final : public IFlagSelector {
    public:
        [[nodiscard]] uint64_t get(_T_APP_INFO const& record) const override { return record.settingArea; }
    };
    class ImportFlagSelector final : public IFlagSelector {
    public:
        [[nodiscard]] uint64_t get(_T_APP_INFO const& record) const override { return record.importFlags; }
    };
    class ImportSearcherSelector final : public IFlagSelector {
    public:
        [[nodiscard]] uint64_t get(_T_APP_INFO const& record) const override { return record.importSearcher; }
    };

    TaskItemList() = default;
    ~TaskItemList();
    TaskItemList(TaskItemList const&) = delete;
    TaskItemList& operator=(TaskItemList const&) = delete;

    [[nodiscard]] uint32 createMemoryArea(ISharedMemory* mem);
    [[nodiscard]] uint32 joint(void* origin);
    [[nodiscard]] uint32 setDirtySize(uint32 size);
    [[nodiscard]] uint32 setImportFlagSize(uint32 size);

    [[nodiscard]] uint32 append(ISharedMemory* mem, uint32 ignoreMask, uint32 id, uint32 ringCount,
                                uint32 settingIndex, uint32 gettingIndex);
    [[nodiscard]] uint32 appendItem(ISharedMemory* mem, uint32 ignoreMask, uint32 id, uint32 ringCount,
                                    uint32 settingIndex, uint32 gettingIndex);
    uint32 erase(ISharedMemory* mem, uint32 id);
    uint32 eraseItem(ISharedMemory* mem, uint32 id);
    uint32 clear(ISharedMemory* mem);

    [[nodiscard]] _T_APP_INFO* find(uint32 id) const;
    [[nodiscard]] _T_APP_INFO* front() const;
    [[nodiscard]] uint64_t getFrontTaskItem() const;
    [[nodiscard]] void* getListOrigin() const { return m_origin; }

    [[nodiscard]] uint32 setSettingDirtyArea(uint32 id, uint32 n);
    [[nodiscard]] uint32 setGettingDirtyArea(uint32 id, uint32 n);
    [[nodiscard]] uint8* getTaskDirtyMem(uint32 id) const;
    [[nodiscard]] uint8* getTaskImportFlagMem(uint32 id) const;
    [[nodiscard]] uint8* getTaskImportSearcherMem(uint32 id) const;
    [[nodiscard]] uint32 getReferenceCount(uint32 id) const;
    [[nodiscard]] uint32 getTransactionDirty(uint8* out, uint32 id) const;
    uint32 setDirtyFlag(uint32 id);
    uint32 resetDirtyFlag(uint32 id);
    uint32 setRootAdditionFlag(uint8 flag, uint32 id);
    [[nodiscard]] uint32 getRootAdditionFlag(uint32 id) const;

    // Inline: every changed value passes here once.
    uint32 setDirtyFlag(uint32 notifyMode, uint32 bit, uint32 ownId, uint8 includeOwn, uint8 localFlag) {
        if (uint64_t(bit) >= uint64_t(m_dirtySize) * 8) {
            return MMS_OK;  // beyond every area: nothing to mark
        }
        if (localFlag != 0) {
            (void)CommonFunction::dirtyFlagController(m_localDirty, bit, true);
        }
        return setTaskFlag(&_T_APP_INFO::settingArea, notifyMode, bit, ownId, includeOwn);
    }
    uint32 setImportFlag(uint32 notifyMode, uint32 bit, uint32 ownId, uint8 includeOwn);
    uint32 setImportSearcher(uint32 notifyMode, uint32 bit, uint32 ownId, uint8 includeOwn);

    [[nodiscard]] uint32 getDirtyMemSize() const { return m_dirtySize; }
    [[nodiscard]] uint32 getImportFlagMemSize() const { return m_importSize; }
    [[nodiscard]] uint8* getDummyMemory() const { return m_localDirty; }
    void deleteDummyMemory();

    // Offsets from the origin, computed modulo 2^64: a block may lie below the origin.
    [[nodiscard]] uint64_t getRelative(void const* p) const;
    [[nodiscard]] void* getAbsolute(uint64_t offset) const;

private:
    // Marks bit in that bitmap of every subscriber that should see the write.
    uint32 setTaskFlag(uint64_t _T_APP_INFO::*field, uint32 notifyMode, uint32 bit, uint32 ownId, uint8 includeOwn) {
        if (m_origin == nullptr) {
            return MMS_OK;
        }
        // Every write reaches here once per subscriber: with no mode to ignore and the writer's own
        // record included, nobody is left out and the walk tests nothing but the bitmap.
        if (notifyMode == 0 && includeOwn != 0) {
            markEach<false>(field, 0, bit, 0, 1);
        } else {
            markEach<true>(field, notifyMode, bit, ownId, includeOwn);
        }
        return MMS_OK;
    }
    template <bool Filtered>
    void markEach(uint64_t _T_APP_INFO::*field, uint32 notifyMode, uint32 bit, uint32 ownId, uint8 includeOwn) {
        // Records from separate heap blocks may lie below the origin: their offsets wrap, so they
        // are added as integers, as getAbsolute does, never as pointer arithmetic. Offset 0 is no
        // record and no bitmap. A record's identity is read only when the writer's own record is
        // to be left out.
        uintptr_t const origin = reinterpret_cast<uintptr_t>(m_origin);
        uint8 const mask = bitShiftTable[bit & 7u];
        // The marked byte's place less its bitmap's offset: one add per record finds it.
        uintptr_t const byteAt = origin + (bit >> 3);
        // The next offset is loaded straight from origin + offset, so that the walk's chain of
        // dependent loads carries no add of its own.
        uintptr_t const nextAt = origin + offsetof(_T_APP_INFO, next);
        for (uint64_t at = *header(); at != 0;) {
            auto const* r = reinterpret_cast<_T_APP_INFO const*>(uintptr_t(origin + at));
            at = *reinterpret_cast<uint64_t const*>(uintptr_t(nextAt + at));
            if constexpr (Filtered) {
                if ((r->ignoreMask & notifyMode) != 0) {
                    continue;
                }
                if (includeOwn == 0 &&
                    reinterpret_cast<_T_TASK_IDENTITY const*>(uintptr_t(origin + r->identity))->id == ownId) {
                    continue;
                }
            }
            if (uint64_t const bitmap = r->*field; bitmap != 0) {
                *reinterpret_cast<uint8*>(uintptr_t(byteAt + bitmap)) |= mask;
            }
        }
    }
    void freeRecord(ISharedMemory* mem, _T_APP_INFO* record);
    [[nodiscard]] uint64_t* header() const { return static_cast<uint64_t*>(m_origin); }

    bool m_owner = false;
    void* m_origin = nullptr;
    uint32 m_dirtySize = 0;
    uint32 m_importSize = 0;
    bool m_dirtySizeSet = false;
    bool m_importSizeSet = false;
    uint8* m_localDirty = nullptr;
};

} // namespace MMS

#endif // MMS_TASKITEMLIST_H
