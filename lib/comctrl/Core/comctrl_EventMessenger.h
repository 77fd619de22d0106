// The event service: named events with a short parameter text between two units, answered
// after an executor of the owner has run them.
#ifndef COMCTRL_EVENTMESSENGER_H
#define COMCTRL_EVENTMESSENGER_H

#include "comctrl_UnitComponent.h"
#include "hlib_defs.h"

namespace ComControl {

inline constexpr unsigned CNP_COMMAND_EVENT = 0x030101;
inline constexpr unsigned CNP_COMMAND_EVENT_ANSWER = 0x030110;

class IEventExecutor {
public:
    // Negative (top bit set) means failure; the event then gets no answer.
    virtual uint32 execute(unsigned userId, const char* eventName, const char* parameterText) = 0;
    virtual ~IEventExecutor() {}
};

class EventMessengerProtocol {
public:
    // The failure Decode_Event reports when the executor failed.
    static constexpr uint32 kExecutorFailed = 0x80003002u;

    static uint32 Encode_Event(IWriteBuffer& view, unsigned* size, const char* name, const char* parameterText,
                               unsigned tag);
    static uint32 Encode_EventAnswer(IWriteBuffer& view, unsigned* size, unsigned tag, const char* name,
                                     const char* parameterText, unsigned result);
    // Runs the executor on a decoded request. A text item of count 0 gives a null pointer.
    static uint32 Decode_Event(const unsigned char* data, unsigned length, IEventExecutor* executor,
                               unsigned userId, unsigned* tag, const char** name, const char** parameterText);
    static uint32 Decode_EventAnswer(const unsigned char* data, unsigned length, unsigned* tag, const char** name,
                                     const char** parameterText, unsigned* result);
    // The encoded size of the answer to the request in data, for its real name and text (a
    // missing one counts as empty); 0 for an answer, which is not answered.
    static uint32 GetAnswerSize(unsigned* size, unsigned char version, const unsigned char* data,
                                unsigned length);
    static uint32 Reply(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                        unsigned result);
    // A name of 23 characters and a text of 1023.
    [[nodiscard]] static unsigned getMaxBufferSize() { return 1085; }
};

class EventMessenger final : public UnitComponent {
public:
    static constexpr unsigned kNameCapacity = 24;

    // The texts are not owned: they live while the event is pending.
    struct T_SENDOBJ {
        uint32 value = 0;
        const char* name = nullptr;
        const char* parameterText = nullptr;
        uint32 second = 0;

        void reset() { *this = T_SENDOBJ(); }
        uint32 set(const char* n, const char* text, uint32 v);
        uint32 set(const char* n, const char* text, uint32 v, uint32 s);
        [[nodiscard]] bool pending() const { return name != nullptr || parameterText != nullptr; }
    };
    using SendAction = uint32 (EventMessenger::*)(IWriteBuffer& view, unsigned* size, const T_SENDOBJ* object);

    EventMessenger();
    ~EventMessenger() override;

    uint32 initialize(bool serverSide, IUnitComponentObserver& unit);
    uint32 setExecutor(const char* name, IEventExecutor* executor, unsigned userId);
    [[nodiscard]] IEventExecutor* getExecutor() const { return m_executor; }
    [[nodiscard]] const char* executorName() const { return m_executorName; }
    // The texts must live until send returns: the event is in the transmit ring then, or lost.
    uint32 send(unsigned tag, const char* name, const char* parameterText);
    uint32 periodicHandle(unsigned elapsedMs);
    uint32 changeAction(SendAction action);

    uint32 eventReset() override;
    uint32 eventSend(IWriteBuffer& view, unsigned* size, bool* again) override;
    uint32 eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                         bool* keep) override;

    uint32 sendEvent(IWriteBuffer& view, unsigned* size, const T_SENDOBJ* object);
    uint32 sendEventAnswer(IWriteBuffer& view, unsigned* size, const T_SENDOBJ* object);

private:
    uint32 receiveEvent(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length);
    uint32 receiveEventAnswer(const unsigned char* data, unsigned length);

    IEventExecutor* m_executor;
    char m_executorName[kNameCapacity];
    SendAction m_sendAction;
    T_SENDOBJ m_sendObject;
};

}  // namespace ComControl

#endif  // COMCTRL_EVENTMESSENGER_H
