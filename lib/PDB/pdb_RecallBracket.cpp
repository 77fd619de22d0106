/*
 * Holds the database's write lock and begins only the steps asked for; the flags record what was
 * begun, so the destructor undoes exactly that, and after a refused lock it does nothing.
 */
#include "pdb_RecallBracket.h"

namespace PDB {

RecallBracket::RecallBracket(IParameterDB& db, uint32 what)
    : m_db(db), m_locked(false), m_recall(false), m_suppress(false) {
    if (HLIB_FAILED(m_db.writeLock())) {
        return;
    }
    m_locked = true;
    if ((what & RECALL) != 0) {
        (void)m_db._BeginRecall();
        m_recall = true;
    }
    if ((what & SUPPRESS_LINK) != 0) {
        (void)m_db._SuppressLink();
        m_suppress = true;
    }
}

RecallBracket::~RecallBracket() {
    if (m_suppress) {
        (void)m_db._UnsuppressLink();
    }
    if (m_recall) {
        (void)m_db._EndRecall();
    }
    if (m_locked) {
        (void)m_db.writeUnlock();
    }
}

}  // namespace PDB
