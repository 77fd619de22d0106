/*
 * Turns a request's tokens into typed argument values, runs the command and formats the reply,
 * error and notification lines in RAW or JSON. A command's element list holds its word at index 0
 * and its arguments from index 1, each with role bits saying whether it is read from the request,
 * written to the reply, or both. receive() decodes, checks the request elements and calls the
 * virtual run(); makeReply() then formats the same elements, so the command object carries the
 * state between the two calls. The line writers clear the caller's stream first, and a line that
 * did not fit stays there cut off, so only a success result means a whole line.
 */
#include "scp_ScpServerCommand.h"

#include "scp_ScpElementCodec.h"

#include <ctype.h>
#include <string.h>

namespace SCP {

namespace {

// Ordered by error index, the code without its top bit: 0x80000003 picks "WrongFormat" and
// 0x8000000d picks "Clipped". Inserting or moving a name changes what clients read for the codes
// behind it.
const char* const kErrorNames[SCP_ERROR_NAME_COUNT] = {
    "InternalError", "UnknownCommand", "UnsupportedCommand", "WrongFormat", "InvalidArgument",
    "UnknownAddress", "UnknownEventID", "TooLongCommand",    "AccessDenied", "ReadOnly",
    "NoPermission",  "Overload",       "Overflow",           "Clipped",      "Busy",
    "StorageFull",   "ChecksumError",  "WrongSequence"};

const unsigned int kMaxWord = 100;

// The top bit alone marks a failure, so nonzero successes such as SCP_S_MODIFIED pass as good
// results.
bool isError(uint32 r) { return (r & 0x80000000u) != 0; }

bool put(ScpOutputStream& s, const char* text) { return elementcodec::putText(s, text) == HLIB_OK; }

bool putBytes(ScpOutputStream& s, const char* text, unsigned int n) {
    return s.push(reinterpret_cast<const unsigned char*>(text), n);
}

// The values with a role in mask after the opening text: RAW blank-separated, JSON as members.
// false when a value could not be written.
bool writeValues(const ScpElementList& list, unsigned char mask, ScpFormat format, ScpEncoding encoding,
                 ScpOutputStream& s) {
    // Each JSON member starts with a comma, which is valid only because writeLine() has already
    // written the "report" member.
    const bool json = format == SCP_FORMAT_JSON;
    for (unsigned int i = 0; i < list.size(); ++i) {
        if (!list.checkType(i, mask)) continue;
        const ScpElement* e = list.at(i);
        if (json) {
            const char* tag = e->getTag() != nullptr ? e->getTag() : "";
            if (!put(s, ",\"") || !put(s, tag) || !put(s, "\":")) return false;
        } else if (!s.push(' ')) {
            return false;
        }
        if (isError(e->encode(format, encoding, s))) return false;
    }
    return true;
}

// "OK"/"NOTIFY" line over the values with a role in mask.
uint32 writeLine(const ScpElementList& list, unsigned char mask, const char* report, ScpFormat format,
                 ScpEncoding encoding, ScpOutputStream& s) {
    s.clear();
    const bool json = format == SCP_FORMAT_JSON;
    bool ok = json ? put(s, "{\"report\":\"") && put(s, report) && put(s, "\"") : put(s, report);
    // Once ok is false nothing more is written; the part already in the stream is left there and
    // the caller gets SCP_E_CLIPPED.
    ok = ok && writeValues(list, mask, format, encoding, s);
    ok = ok && (!json || s.push('}')) && s.push('\n');
    return ok ? SCP_S_OK : SCP_E_CLIPPED;
}

// Elements without a role in mask are ignored, so a command with nothing to check counts as
// complete.
bool allSet(const ScpElementList& list, unsigned char mask) {
    for (unsigned int i = 0; i < list.size(); ++i) {
        if (list.checkType(i, mask) && !list.at(i)->isSet()) return false;
    }
    return true;
}

}  // namespace

const char* const ScpServerCommand::m_AdditionalInfoTag[3] = {"", "m", "m"};

// The word goes in first and already set: this makes a RAW token's position equal its element's
// index, and kBoth echoes the word in replies. The pointer itself is kept for getWord() and the
// trace, so the text must outlive the command.
ScpServerCommand::ScpServerCommand(const char* word) : m_elements(), m_command(), m_pWord(word), m_deferredReply(0) {
    (void)m_command.initialize("command");
    (void)m_command.set(word);
    (void)m_elements.append(m_command, kBoth);
}

ScpServerCommand::~ScpServerCommand() {}

// The order of these calls is the wire order: the first element added is RAW token 1. The list
// refers to the caller's element, which must live as long as the command.
void ScpServerCommand::addElement(ScpElement& element, const char* tag, unsigned char role) {
    (void)element.initialize(tag);
    (void)m_elements.append(element, role);
}

// A non-empty key table is what selects JSON. A bad argument does not end the loop, so the
// remaining elements are still cleared and read, and the failure is reported at the end. Surplus
// RAW tokens are ignored unless an element takes all that remain.
uint32 ScpServerCommand::decode(ScpUnicodeStringTable& keys, UnicodeJointString& tokens) {
    const bool json = keys.size() != 0;
    uint32 complete = tokens.getPieceCount();
    if (complete > ScpElementList::kCapacity) complete = ScpElementList::kCapacity;
    uint32 result = SCP_S_OK;
    for (unsigned int i = 1; i < m_elements.size(); ++i) {
        ScpElement* e = m_elements.at(i);
        (void)e->clear();
        // Reply-only elements are cleared above but not read, so no value of an earlier run can
        // reach the next reply.
        if (!m_elements.checkType(i, kRequest)) continue;
        if (m_elements.checkType(i, kAllRemaining)) {
            if (json) {
                // The value of its own key, once; none when the key has no single value.
                const uint32 pos = keys.findValueIndex(e->getTag());
                if (pos == ScpUnicodeStringTable::kNone || pos >= complete) continue;
                tokens.setCurrentPiece(pos);
                if (isError(e->decode(tokens))) result = SCP_E_WRONG_FORMAT;
            } else {
                // One element takes every token from its own index on: at index 2 with five tokens
                // it decodes tokens 2, 3 and 4. Having none is no error here.
                for (uint32 pos = i; pos < complete; ++pos) {
                    tokens.setCurrentPiece(pos);
                    if (isError(e->decode(tokens))) result = SCP_E_WRONG_FORMAT;
                }
            }
            continue;
        }
        const uint32 pos = json ? keys.findValueIndex(e->getTag()) : i;
        // A missing argument ends here: a RAW line holding just the word has one token, so for
        // element 1 the position 1 is not below 1.
        if (pos == ScpUnicodeStringTable::kNone || pos >= complete) {
            result = SCP_E_WRONG_FORMAT;
            continue;
        }
        tokens.setCurrentPiece(pos);
        if (isError(e->decode(tokens))) result = SCP_E_WRONG_FORMAT;
    }
    return result;
}

uint32 ScpServerCommand::run(unsigned char, ScpInfoAccessor&) { return SCP_E_INTERNAL_ERROR; }

bool ScpServerCommand::isOK(unsigned char mask) const { return allSet(m_elements, mask); }

uint32 ScpServerCommand::receive(unsigned char session, ScpUnicodeStringTable& keys, UnicodeJointString& tokens,
                                 ScpInfoAccessor& info) {
    // Both checks are needed: decode() accepts an all-remaining element that got no token, and
    // isOK() then refuses it unless the command overrides isOK().
    if (isError(decode(keys, tokens)) || !isOK(kRequest)) return SCP_E_WRONG_FORMAT;
    return run(session, info);
}

uint32 ScpServerCommand::runChecked(unsigned char session, ScpInfoAccessor& info) {
    // Nothing is decoded on this path, so the caller must have set the request elements
    // beforehand.
    if (!isOK(kRequest)) return SCP_E_WRONG_FORMAT;
    return run(session, info);
}

uint32 ScpServerCommand::makeReply(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream,
                                   uint32 additionalInfo) const {
    // The limit of 2 also keeps additionalInfo inside the three-entry tag table.
    if (additionalInfo > ADDITIONAL_INFO_MODIFIED2 || !isOK(kReply)) return SCP_E_WRONG_FORMAT;
    char report[4] = {'O', 'K', 0, 0};
    // Value 0 copies the terminator of "" and leaves "OK"; values 1 and 2 give "OKm". The fourth
    // byte keeps the text terminated.
    report[2] = m_AdditionalInfoTag[additionalInfo][0];
    return writeLine(m_elements, kReply, report, format, encoding, stream);
}

uint32 ScpServerCommand::moveReadSection(const ScpUnicodeStringTable& keys, const char* key, unsigned int index,
                                         UnicodeJointString& tokens) const {
    uint32 pos = index;
    if (keys.size() != 0) {
        pos = keys.findValueIndex(key);
        if (pos == ScpUnicodeStringTable::kNone) return SCP_S_OK;
    }
    if (pos >= tokens.getPieceCount() || pos >= ScpElementList::kCapacity) return SCP_E_UNSUPPORTED_COMMAND;
    tokens.setCurrentPiece(pos);
    return SCP_S_OK;
}

uint32 ScpServerCommand::overrideError(uint32 current, uint32 next) {
    const bool curErr = isError(current);
    const bool nextErr = isError(next);
    if (curErr != nextErr) return curErr ? current : next;
    // Comparing without the top bit gives the lower index priority: 0x80000004 followed by
    // 0x80000003 yields 0x80000003.
    if (curErr) return (next & 0x7FFFFFFFu) < (current & 0x7FFFFFFFu) ? next : current;
    return next > current ? next : current;
}

void ScpServerCommand::traceHead(unsigned char session) const {
    char upper[ScpElementAlNum::kCapacity + 1];
    unsigned int n = 0;
    for (const char* p = m_pWord; p != nullptr && *p != '\0' && n < ScpElementAlNum::kCapacity; ++p) {
        // The cast matters because toupper() is undefined for negative char values.
        upper[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    }
    upper[n] = '\0';
    (void)ScpDebugOutput("\t[%d][%s] ", session + 1, upper);
}

void ScpServerCommand::traceEnd(uint32 result) {
    (void)ScpDebugOutput("%s%s\n", result == SCP_S_MODIFIED ? " modified" : "", isError(result) ? " -- NG" : "");
}

const char* ScpServerError::getErrorName(uint32 error) {
    const uint32 index = error & 0x7FFFFFFFu;
    return index < SCP_ERROR_NAME_COUNT ? kErrorNames[index] : kErrorNames[0];
}

uint32 ScpServerError::makeError(ScpFormat format, ScpEncoding, ScpOutputStream& stream, uint32 error,
                                 const char* word) {
    // Tested before the clear, so a call with a success code leaves the stream as it was.
    if (!isError(error)) return SCP_E_INTERNAL_ERROR;
    stream.clear();
    const char* w = word != nullptr ? word : "unknown";
    const unsigned int wordLength = static_cast<unsigned int>(strnlen(w, kMaxWord));
    const char* name = getErrorName(error);
    bool ok;
    if (format == SCP_FORMAT_JSON) {
        ok = put(stream, "{\"report\":\"ERROR\",\"command\":\"") && putBytes(stream, w, wordLength) &&
             put(stream, "\",\"errorid\":\"") && put(stream, name) && put(stream, "\"}\n");
    } else {
        // For "event" and 0x80000003 the RAW line reads "ERROR event WrongFormat".
        ok = put(stream, "ERROR ") && putBytes(stream, w, wordLength) && stream.push(' ') && put(stream, name) &&
             stream.push('\n');
    }
    return ok ? SCP_S_OK : SCP_E_INTERNAL_ERROR;
}

ScpServerNotification::ScpServerNotification(const char* word) : m_elements(), m_command() {
    (void)m_command.initialize("command");
    (void)m_command.set(word);
    (void)m_elements.append(m_command, ScpElementList::kNotification);
}

ScpServerNotification::~ScpServerNotification() {}

void ScpServerNotification::addElement(ScpElement& element, const char* tag) {
    (void)element.initialize(tag);
    (void)m_elements.append(element, ScpElementList::kNotification);
}

bool ScpServerNotification::isOK(unsigned char mask) const { return allSet(m_elements, mask); }

uint32 ScpServerNotification::makeNotification(ScpFormat format, ScpEncoding encoding,
                                               ScpOutputStream& stream) const {
    // The word was set by the constructor, so a failure here means that a value added by the
    // derived notification is unset.
    if (!isOK(ScpElementList::kNotification)) return SCP_E_WRONG_FORMAT;
    return writeLine(m_elements, ScpElementList::kNotification, "NOTIFY", format, encoding, stream);
}

}  // namespace SCP
