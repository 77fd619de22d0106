// The directory of per-root link lists of a linked field, found by root name.
#ifndef MMS_ROOTLINKLIST_H
#define MMS_ROOTLINKLIST_H

#include "hlib_defs.h"
#include "mms_LinkTypes.h"
#include "mms_StringConverter.h"

namespace MMS {

// Entries and their sentinels are heap-1 blocks owned here; the links hanging from a sentinel are
// not. Names compare on at most 24 bytes.
class RootLinkList {
public:
    struct T_LINK_ROOT_INFO {
        T_LINK_ROOT_INFO* prev;
        T_LINK_ROOT_INFO* next;
        T_LINK_LIST* list; // the sentinel
        char name[kNodeNameSize];
    };

    RootLinkList() = default;
    virtual ~RootLinkList();
    RootLinkList(RootLinkList const&) = delete;
    RootLinkList& operator=(RootLinkList const&) = delete;

    // A new entry with an empty list: MMS_E_NOMEM (nothing kept), or appendItem's failure.
    [[nodiscard]] uint32 append(char const* rootName);
    // Names a prepared entry (its list set) and links it at the end: MMS_E_BADARG for a null
    // argument or a name that is not 1 to 23 characters, MMS_E_EXISTS for a name in use.
    [[nodiscard]] uint32 appendItem(char const* rootName, T_LINK_ROOT_INFO* entry);
    // 0 also for an unknown name; MMS_E_BADARG for a null one.
    uint32 destroy(char const* rootName);
    uint32 clear();

    [[nodiscard]] uint32 getLinkNum() const;
    // The position-th list from 0, null past the end.
    [[nodiscard]] T_LINK_LIST* getLinkIndex(uint32 position) const;
    // Null for a null or unknown name.
    [[nodiscard]] T_LINK_LIST* getLinkList(char const* rootName) const;

private:
    [[nodiscard]] T_LINK_ROOT_INFO* find(char const* rootName) const;
    static void freeEntry(T_LINK_ROOT_INFO* entry);

    T_LINK_ROOT_INFO* m_head = nullptr;
};

} // namespace MMS

#endif // MMS_ROOTLINKLIST_H
