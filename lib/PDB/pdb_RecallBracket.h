// Scoped recall bracket of a database: its write lock for the whole scope, the recall mark and,
// when asked, the link suppression, undone in reverse order on every path.
#ifndef PDB_RECALLBRACKET_H
#define PDB_RECALLBRACKET_H

#include "hlib_defs.h"
#include "pdb_IParameterDB.h"

namespace PDB {

// Another thread's write cannot fall inside the window: it would run no link procedure and reach
// no subscriber. The lock is recursive, so the writes inside the scope take it again freely.
class RecallBracket {
public:
    enum : uint32 {
        LOCK_ONLY = 0,
        RECALL = 1,
        SUPPRESS_LINK = 2,
    };

    RecallBracket(IParameterDB& db, uint32 what);
    ~RecallBracket();
    RecallBracket(RecallBracket const&) = delete;
    RecallBracket& operator=(RecallBracket const&) = delete;

    // False when the write lock was refused (a thread holding only the read lock); nothing was begun.
    bool isLocked() const { return m_locked; }

private:
    IParameterDB& m_db;
    bool m_locked;
    bool m_recall;
    bool m_suppress;
};

}  // namespace PDB

#endif  // PDB_RECALLBRACKET_H
