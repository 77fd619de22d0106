// What the search tree does to the node it found: store, read, clear or assign its user pointer.
#ifndef MMS_ICOMMAND_H
#define MMS_ICOMMAND_H

#include "hlib_defs.h"

namespace MMS {

// Node categories of the search tree, as the field reports them.
inline constexpr uint8 MMS_NODE_COLLECTION = 0;
inline constexpr uint8 MMS_NODE_PARAMETER = 1;

// A collection's image: its parameter slots follow, then the images of its child collections.
struct T_COL_INFO {
    uint32 prmBytes;   // 8 per parameter
    uint32 childBytes; // the child images together
    void* pointer;
};

struct T_PRM_INFO {
    void* pointer;
};

class ICommand {
public:
    // node is a T_COL_INFO for category 0, a T_PRM_INFO for category 1.
    virtual uint32 execute(uint8 category, void* node) = 0;
    virtual ~ICommand() = default;

    // The node's pointer slot; null for a null node or an unknown category.
    [[nodiscard]] static void** distinguish(uint8 category, void* node);
};

class SetCommand : public ICommand {
public:
    explicit SetCommand(void* pointer) : m_pointer(pointer) {}
    uint32 execute(uint8 category, void* node) override;

private:
    void* m_pointer;
};

// The outputs may be null.
class GetCommand : public ICommand {
public:
    GetCommand(void** outPointer, uint8* outCategory)
        : m_outPointer(outPointer), m_outCategory(outCategory) {}
    uint32 execute(uint8 category, void* node) override;

private:
    void** m_outPointer;
    uint8* m_outCategory;
};

// Reads like GetCommand, then clears the pointer.
class UnsetCommand : public ICommand {
public:
    UnsetCommand(void** outPointer, uint8* outCategory)
        : m_outPointer(outPointer), m_outCategory(outCategory) {}
    uint32 execute(uint8 category, void* node) override;

private:
    void** m_outPointer;
    uint8* m_outCategory;
};

// Reads like GetCommand (null when the node was empty), and stores the pointer only into an empty
// node: an existing pointer is kept and answered.
class AssignCommand : public ICommand {
public:
    AssignCommand(void** outPointer, uint8* outCategory, void* pointer)
        : m_outPointer(outPointer), m_outCategory(outCategory), m_pointer(pointer) {}
    uint32 execute(uint8 category, void* node) override;

private:
    void** m_outPointer;
    uint8* m_outCategory;
    void* m_pointer;
};

} // namespace MMS

#endif // MMS_ICOMMAND_H
