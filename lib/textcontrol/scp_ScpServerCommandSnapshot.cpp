/*
 * Runs the snapshot commands: which one is current, recall, update, description and count. They
 * share a base that holds the optional category, and each run hands category() to the model along
 * with its other arguments. Several classes take their command word and the category flag as
 * constructor arguments, so one class can serve a word with a category and one without. No run
 * keeps a snapshot state of its own; the model is asked each time.
 */
#include "scp_ScpServerCommandSnapshot.h"

#include "scp_ScpAttrib.h"

namespace SCP {

ScpServerCommandSnapshot::ScpServerCommandSnapshot(const char* word, bool withCategory)
    : ScpServerCommand(word), m_category(), m_withCategory(withCategory), m_empty(getScpHeapId(), "UnicodeString", 1) {
    // Without the flag the element is not registered, so it is no part of the request or the
    // reply. With it, category comes before the elements of the derived class.
    if (withCategory) addElement(m_category, "category", kBoth);
}

ScpServerCommandSSCURRENT::ScpServerCommandSSCURRENT(const char* word, bool withCategory)
    : ScpServerCommandSnapshot(word, withCategory), m_index(), m_status() {
    addElement(m_index, "index", kReply);
    addElement(m_status, "status", kReply);
}

uint32 ScpServerCommandSSCURRENT::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    unsigned int index = 0;
    // With the index at 0 this is the starting answer, "unmodified", if the model sets neither;
    // the reply elements are filled whatever code comes back.
    bool modified = false;
    const uint32 r = info.getParameter().getCurrentSnapshot(index, modified, category());
    (void)m_index.set(static_cast<int>(index));
    (void)m_status.set(modified ? "modified" : "unmodified");
    traceEnd(r);
    return r;
}

ScpServerCommandSSRECALL::ScpServerCommandSSRECALL(const char* word, bool withCategory)
    : ScpServerCommandSnapshot(word, withCategory), m_index() {
    addElement(m_index, "index", kBoth);
}

uint32 ScpServerCommandSSRECALL::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    uint32 r = SCP_E_INVALID_ARGUMENT;
    // Refused before the cast, which would turn -1 into 4294967295.
    if (m_index.get() >= 0) {
        r = info.getParameter().recallSnapshot(session, category(), static_cast<unsigned int>(m_index.get()));
    }
    traceEnd(r);
    return r;
}

// Has neither a category nor an index in its request: the target is the current snapshot, and the
// index in the reply tells which one that was.
ScpServerCommandSSUPDATE::ScpServerCommandSSUPDATE() : ScpServerCommandSnapshot(getCommandName(), false), m_index() {
    addElement(m_index, "index", kReply);
}

uint32 ScpServerCommandSSUPDATE::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    // Snapshot 0 when the model names no current one.
    unsigned int index = 0;
    bool modified = false;
    (void)info.getParameter().getCurrentSnapshot(index, modified, category());
    // The lookup has to come first, as it supplies the target: with snapshot 7 current, 7 is
    // updated and replied. Only this call decides the result; the code of the lookup is dropped.
    const uint32 r = info.getParameter().updateSnapshot(session, category(), index);
    (void)m_index.set(static_cast<int>(index));
    traceEnd(r);
    return r;
}

ScpServerCommandSSUPDATE_EX::ScpServerCommandSSUPDATE_EX()
    : ScpServerCommandSnapshot(getCommandName(), true), m_index() {
    // Here the client names the target, so unlike in ssupdate the index is part of the request.
    addElement(m_index, "index", kBoth);
}

uint32 ScpServerCommandSSUPDATE_EX::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    // No sign check: the model refuses an index it does not have.
    const uint32 r = info.getParameter().updateSnapshot(session, category(), static_cast<unsigned int>(m_index.get()));
    traceEnd(r);
    return r;
}

ScpServerCommandSSINFO::ScpServerCommandSSINFO(const char* word, bool withCategory)
    : ScpServerCommandSnapshot(word, withCategory), m_index(), m_numtext(),
      m_title(ScpSnapshotAttrib::kTitleLength),
      m_comment(ScpSnapshotAttrib::kCommentLength),
      m_attrib() {
    addElement(m_index, "index", kBoth);
    addElement(m_numtext, "numtext", kReply);
    addElement(m_title, "title", kReply);
    addElement(m_comment, "comment", kReply);
    addElement(m_attrib, "attrib", kReply);
}

uint32 ScpServerCommandSSINFO::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    uint32 r = SCP_E_INVALID_ARGUMENT;
    if (m_index.get() >= 0) {
        ScpSnapshotAttrib attrib;
        // The texts are set even when this fails, from what attrib holds then, so a client has to
        // go by the code.
        r = info.getParameter().getSnapshotAttrib(attrib, category(), static_cast<unsigned int>(m_index.get()));
        (void)m_numtext.set(attrib.numtext);
        (void)m_title.set(attrib.title);
        (void)m_comment.set(attrib.comment);
        (void)m_attrib.set(ScpSnapshotAttrib::attribToString(attrib.attrib));
    }
    traceEnd(r);
    return r;
}

ScpServerCommandSSNUM::ScpServerCommandSSNUM(const char* word, bool withCategory)
    : ScpServerCommandSnapshot(word, withCategory), m_number() {
    addElement(m_number, "number", kReply);
}

// Counts within the given category and has no failure path.
uint32 ScpServerCommandSSNUM::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    (void)m_number.set(static_cast<int>(info.getParameter().getSnapshotNum(category())));
    traceEnd(SCP_S_OK);
    return SCP_S_OK;
}

}  // namespace SCP
