// Which slots a search of the repository picks.
#ifndef TRANSFERCOMMANDS_SEARCHCONDITION_H
#define TRANSFERCOMMANDS_SEARCHCONDITION_H

#include "transfercommands_Types.h"

namespace TCM {

class ISearchCondition {
public:
    virtual ~ISearchCondition() {}
    [[nodiscard]] virtual bool match(T_REPOSITORY_ITEM const& item) const = 0;
};

// A slot nobody uses: no action and state 0.
class EmptyCondition : public ISearchCondition {
public:
    [[nodiscard]] bool match(T_REPOSITORY_ITEM const& item) const override {
        return item.info.action == TCM_ACTION_NONE && item.progress.state == TCM_STATE_EMPTY;
    }
};

// A command of one owner that completed or failed.
class CompleteCondition : public ISearchCondition {
public:
    explicit CompleteCondition(uint32 owner) : m_owner(owner) {}
    [[nodiscard]] bool match(T_REPOSITORY_ITEM const& item) const override {
        return item.owner == m_owner &&
               (item.progress.state == TCM_STATE_COMPLETE || item.progress.state == TCM_STATE_FAILED);
    }

private:
    uint32 m_owner;
};

} // namespace TCM

#endif // TRANSFERCOMMANDS_SEARCHCONDITION_H
