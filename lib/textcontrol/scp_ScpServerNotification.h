// The lines the text control server sends unasked: changed parameter values (set, setn), meter
// values, device status, executed events and snapshot changes.
#ifndef SCP_SCPSERVERNOTIFICATION_H
#define SCP_SCPSERVERNOTIFICATION_H

#include "hlib_defs.h"
#include "scp_ScpElementAlNum.h"
#include "scp_ScpElementArray.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementParameter.h"
#include "scp_ScpElementString.h"
#include "scp_ScpMeter.h"
#include "scp_ScpParameter.h"
#include "scp_ScpServerCommand.h"
#include "scp_ScpSessionData.h"

#include <vector>

namespace SCP {

// Address, x, y, a value element and the display text of one parameter.
class ScpServerNotificationValue : public ScpServerNotification {
protected:
    // A subclass has to add its value element and then m_text; only address, x and y are added
    // here.
    explicit ScpServerNotificationValue(const char* word);
    // Clears the line and sets address, x and y; 2 when the model does not notify this
    // parameter, else its failure.
    uint32 fillAddress(const ScpParameter& model, const ScpSessionData& session, unsigned int index,
                       unsigned int x, unsigned int y);
    // Call it after fillAddress has returned 0: it does not clear m_text itself, so a failure
    // would otherwise leave an older text in place.
    uint32 fillText(unsigned char client, const ScpParameter& model, unsigned int index, unsigned int x,
                    unsigned int y);

    ScpElementAlNum m_address;
    ScpElementSubAddress m_x;
    ScpElementSubAddress m_y;
    ScpElementString m_text;
    // Buffers the model writes into before the elements are set. As members they are constructed
    // once, on the protocol's heap, and cleared before each use.
    UnicodeString m_readAddress;
    UnicodeString m_readText;
};

// Sends the value as the model's variant, whereas setn sends it as a ratio scaled to the session's
// resolution.
class ScpServerNotificationSET : public ScpServerNotificationValue {
public:
    static const char* getCommandName() { return "set"; }
    ScpServerNotificationSET();
    // 0, 2 (nothing to send) or the model's failure.
    uint32 set(unsigned char client, const ScpParameter& model, const ScpSessionData& session, unsigned int index,
               unsigned int x, unsigned int y);

private:
    ScpElementParameter m_param;
};

// Follows the same steps and return codes as SET; only the value step differs.
class ScpServerNotificationSETN : public ScpServerNotificationValue {
public:
    static const char* getCommandName() { return "setn"; }
    ScpServerNotificationSETN();
    uint32 set(unsigned char client, const ScpParameter& model, const ScpSessionData& session, unsigned int index,
               unsigned int x, unsigned int y);

private:
    // Holds the unsigned ratio cast to int.
    ScpElementInteger m_nparam;
};

// One line carries all values of one meter index, so its length follows the count the model
// reports.
class ScpServerNotificationMTR : public ScpServerNotification {
public:
    // Sets both the capacity of m_meter and the bound of the reading loop, which keeps the two in
    // step.
    static constexpr unsigned int kMaxValues = 256;
    static const char* getCommandName() { return "mtr"; }
    ScpServerNotificationMTR();
    // Values beyond kMaxValues are not read; 0 or the model's failure.
    uint32 set(const ScpMeter& model, unsigned int index);

private:
    ScpElementAlNum m_address;
    ScpElementAlNum m_type;
    // Cleared at the start of each set, so a meter with fewer values than the last one leaves no
    // old values behind.
    ScpElementArray<ScpElementMeter> m_meter;
    UnicodeString m_readAddress;
};

// Takes its texts straight from the caller and asks no model, so set answers 0 in every case.
class ScpServerNotificationDEVSTATUS : public ScpServerNotification {
public:
    static const char* getCommandName() { return "devstatus"; }
    ScpServerNotificationDEVSTATUS();
    // Either pointer may be null and then counts as empty text.
    uint32 set(const wchar_t* tag, const wchar_t* data);

private:
    ScpElementAlNum m_tag;
    ScpElementString m_data;
};

// The one notification here with a varying number of elements; set builds the list anew each time.
class ScpServerNotificationEVENT : public ScpServerNotification {
public:
    // Sizes m_data and bounds the loop in set, so both follow when it changes.
    static constexpr unsigned int kMaxArguments = 62;
    static const char* getCommandName() { return "event"; }
    ScpServerNotificationEVENT();
    // Arguments beyond kMaxArguments are dropped.
    uint32 set(const UnicodeString& eventId, const std::vector<UnicodeString>& arguments);

private:
    ScpElementAlNum m_eventId;
    // Part of the object itself, so every event notification has room for the full 62 however few
    // arguments arrive. Slots beyond the current arguments may keep older text but are not in the
    // list.
    ScpElementString m_data[kMaxArguments];
};

// Category and one number: the snapshot kinds.
class ScpServerNotificationSnapshot : public ScpServerNotification {
public:
    // The number is cast to int, so n has to stay within 2147483647 to arrive unchanged.
    uint32 set(const UnicodeString& category, unsigned int n);

protected:
    // Protected, since only the subclasses know the word and the name of the number.
    ScpServerNotificationSnapshot(const char* word, const char* numberTag);

    ScpElementAlNum m_category;
    ScpElementInteger m_number;
};

// The snapshot subclasses have no state or set of their own; the word and the number's name are
// all they supply.
class ScpServerNotificationSSCURRENT_EX : public ScpServerNotificationSnapshot {
public:
    static const char* getCommandName() { return "sscurrent_ex"; }
    ScpServerNotificationSSCURRENT_EX() : ScpServerNotificationSnapshot(getCommandName(), "index") {}
};
class ScpServerNotificationSSRECALL_EX : public ScpServerNotificationSnapshot {
public:
    static const char* getCommandName() { return "ssrecall_ex"; }
    ScpServerNotificationSSRECALL_EX() : ScpServerNotificationSnapshot(getCommandName(), "index") {}
};
class ScpServerNotificationSSUPDATE_EX : public ScpServerNotificationSnapshot {
public:
    static const char* getCommandName() { return "ssupdate_ex"; }
    ScpServerNotificationSSUPDATE_EX() : ScpServerNotificationSnapshot(getCommandName(), "index") {}
};
// Names its number "num" and not "index", because it tells how many snapshots there are and not
// which one is meant.
class ScpServerNotificationSSNUM_EX : public ScpServerNotificationSnapshot {
public:
    static const char* getCommandName() { return "ssnum_ex"; }
    ScpServerNotificationSSNUM_EX() : ScpServerNotificationSnapshot(getCommandName(), "num") {}
};
// Differs from SSCURRENT_EX in the word alone: the base adds the category element here too, unlike
// the plain commands, whose category() is empty.
class ScpServerNotificationSSCURRENT : public ScpServerNotificationSnapshot {
public:
    static const char* getCommandName() { return "sscurrent"; }
    ScpServerNotificationSSCURRENT() : ScpServerNotificationSnapshot(getCommandName(), "index") {}
};
class ScpServerNotificationSSRECALL : public ScpServerNotificationSnapshot {
public:
    static const char* getCommandName() { return "ssrecall"; }
    ScpServerNotificationSSRECALL() : ScpServerNotificationSnapshot(getCommandName(), "index") {}
};

}  // namespace SCP

#endif  // SCP_SCPSERVERNOTIFICATION_H
