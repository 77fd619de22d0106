// A compact mirror of a field's root trees holding one user pointer per collection and parameter,
// addressed by the child indices of a fast address (channels play no part). It takes no lock: its
// user serialises the calls.
//
// Each root is one heap-1 block: a header (block size, root name, next block) and the image of the
// top collection. A collection's image is a T_COL_INFO, one T_PRM_INFO per parameter, then the
// images of its child collections in order.
#ifndef MMS_SEARCHTREE_H
#define MMS_SEARCHTREE_H

#include "hlib_defs.h"
#include "mms_AddressHolder.h"
#include "mms_ICommand.h"
#include "mms_StringConverter.h"

namespace MMS {

class IField;

class SearchTree {
public:
    struct T_ROOT_BLOCK {
        uint32 size; // header and image
        char name[kNodeNameSize];
        T_ROOT_BLOCK* next;
    };

    SearchTree() = default;
    ~SearchTree();
    SearchTree(SearchTree const&) = delete;
    SearchTree& operator=(SearchTree const&) = delete;

    // addRoot for every root of the field; every root is tried, the first failure is answered.
    uint32 initialize(IField* field);
    // A block for the field's root (its first root for a null name, allowed only into an empty
    // tree); MMS_E_EXISTS when the tree has the name, MMS_E_NOMEM when the block cannot be had.
    uint32 addRoot(IField* field, char const* rootName);

    // The pointer answers come through the outputs, which may be null. A null root name means the
    // first block. Codes are deliverToTree's.
    uint32 set(void* pointer, char const* rootName, uint32 const* indices, uint32 levels);
    uint32 get(void** outPointer, uint8* outCategory, char const* rootName, uint32 const* indices,
               uint32 levels);
    uint32 unset(void** outPointer, uint8* outCategory, char const* rootName, uint32 const* indices,
                 uint32 levels);
    uint32 assign(void** outPointer, uint8* outCategory, void* pointer, char const* rootName,
                  uint32 const* indices, uint32 levels);
    // Runs the command on the addressed node: MMS_E_NOTFOUND for an unknown root, an index out of
    // range or a parameter above the last level, MMS_E_BADARG for null indices with levels.
    uint32 deliverToTree(ICommand& command, char const* rootName, uint32 const* indices, uint32 levels);

    // The next node after the start, in tree order, whose pointer is set: its pointer, category,
    // indices (at most capacity of them) and level count. MMS_E_NOMORE when there is none.
    uint32 search(void** outPointer, uint8* outCategory, uint32* outIndices, uint32* outLevel,
                  uint32 capacity, char const* rootName, uint32 const* startIndices, uint32 startLevel);

    // Clears every pointer of the root's image; MMS_E_NOTFOUND for an unknown name.
    uint32 clear(char const* rootName);
    // Unlinks and frees the block: MMS_E_BADARG for an unknown name, and the positive
    // MMS_TREE_EMPTY when there is no block at all.
    uint32 deleteRoot(char const* rootName);
    uint32 getRootNum(uint32* out) const;
    // At most min(size, 24) bytes of the index-th block's name; MMS_E_BADARG beyond the last.
    uint32 getRootId(char* out, uint32 size, uint32 index) const;
    // Frees every block.
    uint32 finalize();

    static constexpr uint32 MMS_TREE_EMPTY = 4;

private:
    [[nodiscard]] T_ROOT_BLOCK* findBlock(char const* rootName) const;
    [[nodiscard]] static uint32 buildTree(IField& field, char const* rootName, AddressHolder& holder,
                                          uint8* image, uint32 space, uint32* used);

    T_ROOT_BLOCK* m_head = nullptr;
};

} // namespace MMS

#endif // MMS_SEARCHTREE_H
