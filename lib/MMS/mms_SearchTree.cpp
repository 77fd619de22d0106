/*
 * Keeps one block per root of a field, laid out like the field's node tree, with a pointer slot
 * for each collection and parameter. addRoot takes the node counts from the field, allocates the
 * block in one piece and lets buildTree fill in the layout; later calls work on the block alone.
 * set, get, unset and assign wrap their arguments in a command that deliverToTree runs on the
 * addressed node, while search and clear walk the images themselves. The blocks hang on m_head in
 * the order they were added and belong to the tree, but the user pointers in them are never freed
 * here.
 */
#include "mms_SearchTree.h"

#include "mms_Function.h"
#include "mms_IField.h"
#include "mms_Result.h"

#include <cstdint>
#include <cstring>

namespace MMS {

// Images follow one another without padding, so these sizes decide where the pointers fall. With
// 8-byte pointers both are multiples of 8, and what follows a header stays aligned.
static_assert(sizeof(T_COL_INFO) == 16 || sizeof(void*) != 8);
static_assert(sizeof(SearchTree::T_ROOT_BLOCK) == 40 || sizeof(void*) != 8);

namespace {

constexpr uint32 kColInfo = sizeof(T_COL_INFO);
constexpr uint32 kPrmInfo = sizeof(T_PRM_INFO);
constexpr uint32 kHeader = sizeof(SearchTree::T_ROOT_BLOCK);

// Only the first kNodeNameSize bytes count, as a block stores no more; two names that differ only
// after that are the same root.
bool sameName(char const* a, char const* b) {
    uint32 const n = mmsStrnlen(a, kNodeNameSize);
    return n == mmsStrnlen(b, kNodeNameSize) && std::memcmp(a, b, n) == 0;
}

T_COL_INFO* topOf(SearchTree::T_ROOT_BLOCK* block) {
    return reinterpret_cast<T_COL_INFO*>(reinterpret_cast<uint8*>(block) + kHeader);
}

T_PRM_INFO* slotsOf(T_COL_INFO* col) {
    return reinterpret_cast<T_PRM_INFO*>(col + 1);
}

uint8* childrenOf(T_COL_INFO* col) {
    return reinterpret_cast<uint8*>(col + 1) + col->prmBytes;
}

// The whole image of a collection; the images were built here, so the sum stays inside the block.
std::size_t imageSize(T_COL_INFO const* col) {
    // The sum is taken in size_t, not in the 32 bits of the two fields.
    return std::size_t(kColInfo) + col->prmBytes + col->childBytes;
}

// The next child image at at, when a whole one lies before end.
T_COL_INFO* childAt(uint8* at, uint8* end) {
    // Room for the T_COL_INFO is checked before its sizes are read, and then the whole image
    // against the same end. At the end of the children no room is left, so the null answer also
    // ends the callers' loops.
    if (at > end || std::size_t(end - at) < kColInfo) {
        return nullptr;
    }
    auto* child = reinterpret_cast<T_COL_INFO*>(at);
    return imageSize(child) <= std::size_t(end - at) ? child : nullptr;
}

// Recurses once per collection level, a depth that buildTree has limited to kMaxAddressLevels.
void clearImage(T_COL_INFO* col) {
    col->pointer = nullptr;
    T_PRM_INFO* slots = slotsOf(col);
    for (uint32 i = 0; i < col->prmBytes / kPrmInfo; ++i) {
        slots[i].pointer = nullptr;
    }
    uint8* at = childrenOf(col);
    uint8* const end = at + col->childBytes;
    while (T_COL_INFO* child = childAt(at, end)) {
        clearImage(child);
        at += imageSize(child);
    }
}

// Holds its own copy of the address, since the path it is taken from belongs to the running walk.
struct SearchAnswer {
    void* pointer = nullptr;
    uint8 category = 0;
    AddressHolder address;
};

struct SearchStart {
    uint32 const* indices;
    uint32 levels;
};

// Pre-order from col: its parameter slots, then each child collection's own pointer and subtree.
// While onPath, the walk skips everything up to and including the start node; the start path's
// collections come before the start node and are never answers.
bool searchCollection(T_COL_INFO* col, AddressHolder& path, SearchStart const& start, bool onPath,
                      SearchAnswer& answer) {
    uint32 const level = path.levels;
    // follow is false at the start node itself, where the start has no further index, so
    // everything below that node is searched.
    bool const follow = onPath && level < start.levels;
    uint32 const startIndex = follow ? start.indices[level] : 0;
    uint32 const prmCount = col->prmBytes / kPrmInfo;

    uint32 first = 0;
    if (follow) {
        // With 2 parameters, start index 0 leaves slot 1 to look at. Start index 2 names the first
        // child collection, which comes after both slots, so none is looked at.
        first = startIndex < prmCount ? startIndex + 1 : prmCount;
    }
    T_PRM_INFO* slots = slotsOf(col);
    for (uint32 i = first; i < prmCount; ++i) {
        if (slots[i].pointer != nullptr && level < kMaxAddressLevels) {
            answer.pointer = slots[i].pointer;
            answer.category = MMS_NODE_PARAMETER;
            answer.address = path;
            answer.address.indices[level] = i;
            answer.address.levels = level + 1;
            return true;
        }
    }
    if (level >= kMaxAddressLevels) {
        return false;
    }
    uint8* at = childrenOf(col);
    uint8* const end = at + col->childBytes;
    // Child collections are numbered on from the parameters: after 2 parameters the first child
    // has index 2.
    uint32 index = prmCount;
    for (T_COL_INFO* child = childAt(at, end); child != nullptr; child = childAt(at, end), ++index) {
        // Moves on before the body runs, so that the continue below also reaches the next child.
        at += imageSize(child);
        if (follow && index < startIndex) {
            continue;
        }
        // Only the child the start path runs through is entered with the skip still on, and its
        // own pointer is not an answer. Its later siblings are searched in full.
        bool const childOnPath = follow && index == startIndex;
        path.indices[level] = index;
        path.levels = level + 1;
        if (!childOnPath && child->pointer != nullptr) {
            answer.pointer = child->pointer;
            answer.category = MMS_NODE_COLLECTION;
            answer.address = path;
            return true;
        }
        if (searchCollection(child, path, start, childOnPath, answer)) {
            return true;
        }
        // The path is shared by the whole recursion, so each call leaves the level count as it
        // found it.
        path.levels = level;
    }
    return false;
}

} // namespace

SearchTree::~SearchTree() {
    (void)finalize();
}

// A failing root does not stop the others, and the roots that were added stay in the tree even
// when a failure is answered.
uint32 SearchTree::initialize(IField* field) {
    if (field == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 count = 0;
    uint32 rc = field->getRootNum(&count);
    if (mmsFailed(rc)) {
        return rc;
    }
    uint32 first = MMS_OK;
    for (uint32 i = 0; i < count; ++i) {
        // The extra byte keeps a zero behind a name that fills all kNodeNameSize bytes.
        char name[kNodeNameSize + 1] = {};
        rc = field->getRootIdentifier(name, i);
        if (!mmsFailed(rc)) {
            rc = addRoot(field, name);
        }
        if (mmsFailed(rc) && first == MMS_OK) {
            first = rc;
        }
    }
    return first;
}

uint32 SearchTree::addRoot(IField* field, char const* rootName) {
    if (field == nullptr) {
        return MMS_E_BADARG;
    }
    // Without a name there is nothing to compare yet, so any block at all counts as a clash.
    if (rootName == nullptr ? m_head != nullptr : findBlock(rootName) != nullptr) {
        return MMS_E_EXISTS;
    }
    char name[kNodeNameSize + 1] = {};
    if (rootName == nullptr) {
        uint32 const rc = field->getRootIdentifier(name, 0);
        if (mmsFailed(rc)) {
            return rc;
        }
    } else {
        mmsSetTextField(name, kNodeNameSize, rootName);
    }
    uint32 collections = 0;
    uint32 parameters = 0;
    // The top collection has to be among the counted collections, because its T_COL_INFO is taken
    // from the same space as the others.
    uint32 rc = field->getNodeAddrNum(&collections, &parameters, rootName);
    if (mmsFailed(rc)) {
        return rc;
    }
    // Computed in 64 bits so that the limit check sees the true size: 268435456 collections of 16
    // bytes make 4294967296, which in 32 bits would be 0.
    uint64_t const image = uint64_t(collections) * kColInfo + uint64_t(parameters) * kPrmInfo;
    if (image + kHeader > UINT32_MAX) {
        return MMS_E_NOMEM;
    }
    uint32 const size = uint32(image + kHeader);
    auto* block = static_cast<T_ROOT_BLOCK*>(mmsMalloc(size));
    if (block == nullptr) {
        return MMS_E_NOMEM;
    }
    (void)mmsMemset(block, 0, size);
    block->size = size;
    mmsSetTextField(block->name, kNodeNameSize, name);
    AddressHolder holder;
    uint32 used = 0;
    // The block is linked only after this succeeds, so on failure freeing it is enough and the
    // list never shows a half-built tree.
    rc = buildTree(*field, rootName, holder, reinterpret_cast<uint8*>(topOf(block)), uint32(image), &used);
    if (mmsFailed(rc)) {
        (void)mmsFree(block);
        return rc;
    }
    // Following the links rather than the blocks treats an empty list like any other. Appending at
    // the end keeps the first block first, which is the one a null root name means.
    T_ROOT_BLOCK** tail = &m_head;
    while (*tail != nullptr) {
        tail = &(*tail)->next;
    }
    *tail = block;
    return MMS_OK;
}

// Writes the image of the node that holder addresses and reports its length in used, calling
// itself for each child collection. Parameter slots are only counted, not written: they are
// already null because addRoot zeroed the block.
uint32 SearchTree::buildTree(IField& field, char const* rootName, AddressHolder& holder, uint8* image,
                             uint32 space, uint32* used) {
    if (space < kColInfo) {
        return MMS_E_REFUSED;
    }
    uint32 children = 0;
    if (mmsFailed(field.getNumOfChildNodesFast(&children, rootName, holder.indices, holder.levels))) {
        return MMS_E_MISSING;
    }
    // A child would need an index beyond the last one an address can hold.
    if (children > 0 && holder.levels >= kMaxAddressLevels) {
        return MMS_E_REFUSED;
    }
    uint32 const level = holder.levels;
    // end never passes space: it starts inside the room just checked and grows only by a slot that
    // fits or by what a child used of the rest. That keeps space - end from wrapping below zero,
    // and a field with more nodes than it counted is refused instead of overrunning the block.
    uint32 end = kColInfo;
    uint32 prmBytes = 0;
    uint32 rc = MMS_OK;
    for (uint32 i = 0; i < children && !mmsFailed(rc); ++i) {
        holder.indices[level] = i;
        holder.levels = level + 1;
        uint8 category = 0;
        if (mmsFailed(field.getNodeCategoryFast(&category, rootName, holder.indices, holder.levels))) {
            rc = MMS_E_MISSING;
        } else if (category == MMS_NODE_PARAMETER) {
            // The field numbers parameters before collections; slots must stay in front.
            if (end != kColInfo + prmBytes) {
                // As soon as a child image has been placed, end is larger than the header and the
                // slots together, so a parameter that comes after a collection is caught here.
                rc = MMS_E_MISSING;
            } else if (space - end < kPrmInfo) {
                rc = MMS_E_REFUSED;
            } else {
                end += kPrmInfo;
                prmBytes += kPrmInfo;
            }
        } else {
            uint32 child = 0;
            rc = buildTree(field, rootName, holder, image + end, space - end, &child);
            end += child;
        }
        // The holder is shared with the recursion, so it goes back to this node before the next
        // child or the return.
        holder.levels = level;
    }
    if (mmsFailed(rc)) {
        return rc;
    }
    // The header comes last because its sizes are known only after all children are placed.
    auto* col = reinterpret_cast<T_COL_INFO*>(image);
    col->prmBytes = prmBytes;
    col->childBytes = end - kColInfo - prmBytes;
    col->pointer = nullptr;
    *used = end;
    return MMS_OK;
}

SearchTree::T_ROOT_BLOCK* SearchTree::findBlock(char const* rootName) const {
    if (rootName == nullptr) {
        return m_head;
    }
    for (T_ROOT_BLOCK* block = m_head; block != nullptr; block = block->next) {
        if (sameName(block->name, rootName)) {
            return block;
        }
    }
    return nullptr;
}

// Walks down one index per level and returns the command's own code. With 2 parameters in the top
// collection, the indices 3, 0 skip one child, enter the second child collection and take its
// first node. With no levels the command gets the top collection.
uint32 SearchTree::deliverToTree(ICommand& command, char const* rootName, uint32 const* indices,
                                 uint32 levels) {
    if (indices == nullptr && levels != 0) {
        return MMS_E_BADARG;
    }
    T_ROOT_BLOCK* block = findBlock(rootName);
    if (block == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (block->size < kHeader + kColInfo) {
        return MMS_E_REFUSED;
    }
    T_COL_INFO* col = topOf(block);
    for (uint32 l = 0; l < levels; ++l) {
        uint32 const index = indices[l];
        uint32 const prmCount = col->prmBytes / kPrmInfo;
        if (index < prmCount) {
            // A parameter has nothing below it, so it can only be the last step of an address.
            if (l + 1 != levels) {
                return MMS_E_NOTFOUND;
            }
            // The command gets the slot in the block, not a copy, so what it writes there stays in
            // the tree.
            return command.execute(MMS_NODE_PARAMETER, &slotsOf(col)[index]);
        }
        uint8* at = childrenOf(col);
        uint8* const end = at + col->childBytes;
        T_COL_INFO* child = childAt(at, end);
        // Images differ in length, so a child is reached only by stepping over those before it. An
        // index that is too large runs into a null child and ends the loop early.
        for (uint32 skip = index - prmCount; child != nullptr && skip > 0; --skip) {
            at += imageSize(child);
            child = childAt(at, end);
        }
        if (child == nullptr) {
            return MMS_E_NOTFOUND;
        }
        col = child;
    }
    return command.execute(MMS_NODE_COLLECTION, col);
}

uint32 SearchTree::set(void* pointer, char const* rootName, uint32 const* indices, uint32 levels) {
    SetCommand command(pointer);
    return deliverToTree(command, rootName, indices, levels);
}

uint32 SearchTree::get(void** outPointer, uint8* outCategory, char const* rootName, uint32 const* indices,
                       uint32 levels) {
    GetCommand command(outPointer, outCategory);
    return deliverToTree(command, rootName, indices, levels);
}

uint32 SearchTree::unset(void** outPointer, uint8* outCategory, char const* rootName, uint32 const* indices,
                         uint32 levels) {
    UnsetCommand command(outPointer, outCategory);
    return deliverToTree(command, rootName, indices, levels);
}

uint32 SearchTree::assign(void** outPointer, uint8* outCategory, void* pointer, char const* rootName,
                          uint32 const* indices, uint32 levels) {
    AssignCommand command(outPointer, outCategory, pointer);
    return deliverToTree(command, rootName, indices, levels);
}

// An answer can be passed back as the next start, which visits the set nodes one after another,
// beginning with no levels. capacity must then cover the whole address, because the indices are
// cut at capacity while outLevel still gives the full count. The outputs are written on success
// only.
uint32 SearchTree::search(void** outPointer, uint8* outCategory, uint32* outIndices, uint32* outLevel,
                          uint32 capacity, char const* rootName, uint32 const* startIndices,
                          uint32 startLevel) {
    if (startIndices == nullptr && startLevel != 0) {
        return MMS_E_BADARG;
    }
    T_ROOT_BLOCK* block = findBlock(rootName);
    if (block == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (block->size < kHeader + kColInfo) {
        return MMS_E_REFUSED;
    }
    AddressHolder path;
    SearchAnswer answer;
    // The walk begins on the start path even without levels, so the top collection's own pointer
    // is never an answer.
    if (!searchCollection(topOf(block), path, SearchStart{startIndices, startLevel}, true, answer)) {
        return MMS_E_NOMORE;
    }
    if (outPointer != nullptr) {
        *outPointer = answer.pointer;
    }
    if (outCategory != nullptr) {
        *outCategory = answer.category;
    }
    if (outIndices != nullptr) {
        for (uint32 l = 0; l < answer.address.levels && l < capacity; ++l) {
            outIndices[l] = answer.address.indices[l];
        }
    }
    if (outLevel != nullptr) {
        *outLevel = answer.address.levels;
    }
    return MMS_OK;
}

// Only the pointers go; the block and its layout stay, and the same addresses can be set again.
uint32 SearchTree::clear(char const* rootName) {
    T_ROOT_BLOCK* block = findBlock(rootName);
    if (block == nullptr) {
        return MMS_E_NOTFOUND;
    }
    if (block->size >= kHeader + kColInfo) {
        clearImage(topOf(block));
    }
    return MMS_OK;
}

uint32 SearchTree::deleteRoot(char const* rootName) {
    if (m_head == nullptr) {
        return MMS_TREE_EMPTY;
    }
    for (T_ROOT_BLOCK** link = &m_head; *link != nullptr; link = &(*link)->next) {
        // A null name matches at once and so removes the first block. Holding the link instead of
        // the block lets the head be unlinked like any later one.
        if (rootName == nullptr || sameName((*link)->name, rootName)) {
            T_ROOT_BLOCK* block = *link;
            *link = block->next;
            (void)mmsFree(block);
            return MMS_OK;
        }
    }
    return MMS_E_BADARG;
}

uint32 SearchTree::getRootNum(uint32* out) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    uint32 n = 0;
    for (T_ROOT_BLOCK* block = m_head; block != nullptr; block = block->next) {
        ++n;
    }
    *out = n;
    return MMS_OK;
}

uint32 SearchTree::getRootId(char* out, uint32 size, uint32 index) const {
    if (out == nullptr) {
        return MMS_E_BADARG;
    }
    T_ROOT_BLOCK* block = m_head;
    for (uint32 i = 0; block != nullptr && i < index; ++i) {
        block = block->next;
    }
    if (block == nullptr) {
        return MMS_E_BADARG;
    }
    // No zero byte is added, so a name that fills the copied bytes arrives without one and the
    // caller has to know the length.
    std::memcpy(out, block->name, size < kNodeNameSize ? size : kNodeNameSize);
    return MMS_OK;
}

uint32 SearchTree::finalize() {
    while (m_head != nullptr) {
        T_ROOT_BLOCK* block = m_head;
        // The next link lies inside the block and must be read before the block is freed. The tree
        // ends up empty and usable, so the destructor finds nothing to do after an explicit call.
        m_head = block->next;
        (void)mmsFree(block);
    }
    return MMS_OK;
}

} // namespace MMS
