// Messages between threads: type, id, source and destination names and a data map of variants.
#ifndef TMS_ABSTRACTMESSAGE_H
#define TMS_ABSTRACTMESSAGE_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "tms_Defs.h"

#include <string>

namespace TMS {

class AbstractThread;

class AbstractMessage {
public:
    // The empty, invalid message (type 0, source "Dummy").
    AbstractMessage();
    AbstractMessage(MessageType type, uint32 id);
    // A user message from the calling thread.
    explicit AbstractMessage(uint32 id);
    AbstractMessage(const AbstractMessage&) = default;
    AbstractMessage& operator=(const AbstractMessage&) = default;
    virtual ~AbstractMessage();

    // Types 0 to 2: the source becomes the calling thread's name, destination and data are
    // emptied; 0. Type 3 or above: the empty message and TMS_E_FAIL.
    uint32 initialize(MessageType type, uint32 id);
    uint32 initialize(uint32 id);
    // The destination forms set the destination afterwards, whatever the result.
    uint32 initialize(const char* destination, MessageType type, uint32 id);
    uint32 initialize(const char* destination, uint32 id);
    uint32 initialize(AbstractThread& destination, MessageType type, uint32 id);
    uint32 initialize(AbstractThread& destination, uint32 id);
    uint32 clear();
    // The destination may change on a constant message: the send operations set it.
    uint32 setDestination(const char* name) const;

    // TMS_E_FAIL on an invalid message; TMS_E_ARG for a null key (and for binary data, a null
    // pointer or a length of 0). The key pointer is stored, never copied. Texts keep at most
    // 1024 characters; a null text is stored as the empty text.
    uint32 addData(const char* key, uint32 value);
    uint32 addData(const char* key, int32 value);
    uint32 addData(const char* key, float value);
    uint32 addData(const char* key, const char* text);
    uint32 addData(const char* key, const uint8* data, uint32 length);
    // 0 when removed; TMS_E_FAIL for an invalid message or a missing key; TMS_E_ARG for a null key.
    uint32 deleteData(const char* key);

    // Inserts an empty value under a missing key (valid message or not).
    HVariant& operator[](const char* key);
    // A missing key is reported as a debug break and reads as an empty value.
    const HVariant& operator[](const char* key) const;
    // The value, or the null variant for an invalid message or a null or missing key.
    const HVariant& data(const char* key) const;
    bool hasTag(const char* key) const;
    const DataMap& arguments() const;

    const char* fromWhere() const { return m_source; }
    const char* destination() const { return m_destination.c_str(); }
    MessageType messageType() const { return m_type; }
    uint32 messageId() const { return m_id; }
    bool isValid() const { return m_type != MESSAGE_NONE; }

    // Each returns the receiving thread's result; a name no thread has reaches the null thread,
    // which drops the message and answers 0.
    uint32 send(const char* name) const;
    uint32 sendWithWaiting(const char* name) const;
    uint32 send(AbstractThread& thread) const;
    uint32 sendWithWaiting(AbstractThread& thread) const;
    uint32 send() const;
    uint32 sendWithWaiting() const;

    static const DataMap& getNullDataMap();
    static const HVariant& getNullVariant();

protected:
    void makeEmpty();
    void setFields(const char* source, MessageType type, uint32 id, const DataMap& data);

private:
    const char* m_source;
    mutable std::string m_destination;
    MessageType m_type;
    uint32 m_id;
    DataMap m_data;
};

// A start, stop, pause or release request. An id above 3 gives the empty, invalid message.
class SystemMessage : public AbstractMessage {
public:
    SystemMessage(SysMessageId id, const DataMap& arguments);
};

}  // namespace TMS

#endif  // TMS_ABSTRACTMESSAGE_H
