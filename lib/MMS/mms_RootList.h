// The named roots of a field in creation order, and the three memory areas they are built in.
#ifndef MMS_ROOTLIST_H
#define MMS_ROOTLIST_H

#include "hlib_defs.h"
#include "mms_ISharedMemory.h"
#include "mms_SharedMemWrapper.h"
#include "mms_StringConverter.h"

namespace MMS {

class Root;
struct sharedRootInfo;

class RootList {
public:
    struct T_ROOT_INFO {
        T_ROOT_INFO* prev;
        T_ROOT_INFO* next;
        Root* root;
        char name[kNodeNameSize]; // NUL-padded
    };

    // result 0, or MMS_E_MISSING when a wrapper could not be made; with a null result no wrapper
    // is made at all. A null area makes that area heap 1.
    RootList(uint32* result, ISharedMemory* tree, ISharedMemory* data, ISharedMemory* task);
    virtual ~RootList();
    RootList(RootList const&) = delete;
    RootList& operator=(RootList const&) = delete;

    // A root from scratch, a restored copy, or a joined one (recovery: the joined tree becomes the
    // root's). On failure nothing stays: MMS_E_NOMEM, the root's construction result, or that of
    // appendItem.
    [[nodiscard]] uint32 append(char const* name, char const* topName, uint32 maxCollections,
                                uint32 maxParameters, uint32 stringPoolSize);
    [[nodiscard]] uint32 append(char const* name, sharedRootInfo const& info);
    [[nodiscard]] uint32 append(char const* name, sharedRootInfo const& info, uint8 mode, bool recovery);
    // Names the item and links it at the tail. MMS_E_BADARG for a null argument, an empty name or
    // one of 24 characters or more; MMS_E_EXISTS for a name in use.
    [[nodiscard]] uint32 appendItem(char const* name, T_ROOT_INFO* item);
    // 0 also when there is no such root; MMS_E_BADARG for a null name.
    uint32 destroy(char const* name);
    void clear();

    [[nodiscard]] uint32 getNum() const;
    // Names compare on at most 24 bytes; null for a null name or no such root.
    [[nodiscard]] Root* get(char const* name) const;
    [[nodiscard]] Root* get(uint32 index) const;
    // The oldest root, or null.
    [[nodiscard]] Root* front() const;
    // The 24-byte name slot; MMS_E_BADARG for a null output, MMS_E_NOTFOUND past the last root.
    [[nodiscard]] uint32 getIdentifier(char* out, uint32 index) const;

    [[nodiscard]] T_ROOT_INFO* head() const { return m_head; }

    // Heap-1 objects of the parameter memory: null when heap 1 refuses.
    template <class T, class... A> [[nodiscard]] static T* make(A&&... args);
    template <class T> static void unmake(T* object);

private:
    [[nodiscard]] T_ROOT_INFO* find(char const* name) const;
    [[nodiscard]] uint32 adopt(char const* name, Root* root);
    template <class... A> [[nodiscard]] uint32 appendRoot(char const* name, A&&... args);
    static void destroyItem(T_ROOT_INFO* item);

    T_ROOT_INFO* m_head = nullptr;
    SharedMemWrapper* m_tree = nullptr;
    SharedMemWrapper* m_data = nullptr;
    SharedMemWrapper* m_task = nullptr;
};

} // namespace MMS

#include "mms_Function.h"

#include <new>
#include <utility>

namespace MMS {

template <class T, class... A> T* RootList::make(A&&... args) {
    void* block = mmsMalloc(uint32(sizeof(T)));
    return block == nullptr ? nullptr : new (block) T(std::forward<A>(args)...);
}

template <class T> void RootList::unmake(T* object) {
    if (object != nullptr) {
        object->~T();
        (void)mmsFree(object);
    }
}

} // namespace MMS

#endif // MMS_ROOTLIST_H
