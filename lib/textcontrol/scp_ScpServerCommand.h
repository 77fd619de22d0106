// The base of every text control command (binding request tokens to its elements, the reply
// line, the rule combining results), the error line with its name table, the base of the
// notifications, what a command reaches the device through, and the command factories.
#ifndef SCP_SCPSERVERCOMMAND_H
#define SCP_SCPSERVERCOMMAND_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "scp_ScpDeviceController.h"
#include "scp_ScpElement.h"
#include "scp_ScpElementAlNum.h"
#include "scp_ScpErrorId.h"
#include "scp_ScpFileController.h"
#include "scp_ScpMeter.h"
#include "scp_ScpParameter.h"
#include "scp_ScpSessionData.h"
#include "scp_ScpUnicodeStringTable.h"
#include "scp_ScpUtil.h"

namespace SCP {

// The models of the server and the requesting session's data, for one command's run.
class ScpInfoAccessor {
public:
    ScpInfoAccessor(ScpDeviceController& device, ScpParameter& parameter, ScpMeter& meter,
                    ScpFileController& file, ScpSessionData& session)
        : m_device(device), m_parameter(parameter), m_meter(meter), m_file(file), m_session(session) {}
    virtual ~ScpInfoAccessor() {}

    ScpDeviceController& getDeviceController() const { return m_device; }
    ScpParameter& getParameter() const { return m_parameter; }
    ScpMeter& getMeter() const { return m_meter; }
    ScpFileController& getFileController() const { return m_file; }
    ScpSessionData& getSessionData() const { return m_session; }

private:
    ScpDeviceController& m_device;
    ScpParameter& m_parameter;
    ScpMeter& m_meter;
    ScpFileController& m_file;
    ScpSessionData& m_session;
};

class ScpServerCommand {
public:
    enum AdditionalInfo : uint32 { ADDITIONAL_INFO_NONE = 0, ADDITIONAL_INFO_MODIFIED = 1, ADDITIONAL_INFO_MODIFIED2 = 2 };
    // The reply's marker per additional information.
    static const char* const m_AdditionalInfoTag[3];

    // Element roles.
    static constexpr unsigned char kRequest = ScpElementList::kRequest;
    static constexpr unsigned char kReply = ScpElementList::kReply;
    static constexpr unsigned char kBoth = kRequest | kReply;
    static constexpr unsigned char kAllRemaining = ScpElementList::kAllRemaining;

    explicit ScpServerCommand(const char* word);
    ScpServerCommand(const ScpServerCommand&) = delete;
    ScpServerCommand& operator=(const ScpServerCommand&) = delete;
    virtual ~ScpServerCommand();

    // Binds the tokens to the request elements: RAW by position (the word is token 0), JSON by
    // the key equal to the element's tag. 0 or 0x80000003.
    virtual uint32 decode(ScpUnicodeStringTable& keys, UnicodeJointString& tokens);
    virtual uint32 run(unsigned char session, ScpInfoAccessor& info);
    // Every element sharing a role bit with mask is set.
    virtual bool isOK(unsigned char mask) const;

    // decode, the request check, then run; 0x80000003 when an argument is missing or unreadable.
    uint32 receive(unsigned char session, ScpUnicodeStringTable& keys, UnicodeJointString& tokens,
                   ScpInfoAccessor& info);
    // The reply line in a cleared stream: 0x80000003 for an unset reply value or additional
    // information above 2, 0x8000000d when the stream ran full.
    uint32 makeReply(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream, uint32 additionalInfo) const;
    // Points the tokens' read position at the value of key (JSON; an unknown key leaves it and
    // answers 0) or at token index (RAW); 0x80000002 when that is not a complete token.
    uint32 moveReadSection(const ScpUnicodeStringTable& keys, const char* key, unsigned int index,
                           UnicodeJointString& tokens) const;
    // An error beats a success; of two errors the lower index, of two successes the larger
    // wins; current on a tie.
    static uint32 overrideError(uint32 current, uint32 next);

    bool isDeferredReply() const { return m_deferredReply != 0; }
    const char* getWord() const { return m_pWord; }
    const ScpElementList& getElements() const { return m_elements; }

protected:
    // Appends an element after the command element; the list holds 64.
    void addElement(ScpElement& element, const char* tag, unsigned char role);
    void setDeferredReply() { m_deferredReply = 1; }
    // The trace line's head and end: "\t[n][WORD] " and " -- NG" for a failure, then a line feed.
    void traceHead(unsigned char session) const;
    static void traceEnd(uint32 result);
    // Programmatic runs: the request check then run.
    uint32 runChecked(unsigned char session, ScpInfoAccessor& info);

    ScpElementList m_elements;
    ScpElementAlNum m_command;

private:
    const char* m_pWord;
    unsigned char m_deferredReply;
};

class ScpServerError {
public:
    // The name of an error code; an index of 18 or more gives "InternalError".
    static const char* getErrorName(uint32 error);
    // The error line in a cleared stream with word (null: "unknown", at most 100 characters);
    // 0x80000000 when error is no error or the stream ran full.
    static uint32 makeError(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream, uint32 error,
                            const char* word);
};

class ScpServerNotification {
public:
    explicit ScpServerNotification(const char* word);
    ScpServerNotification(const ScpServerNotification&) = delete;
    ScpServerNotification& operator=(const ScpServerNotification&) = delete;
    virtual ~ScpServerNotification();

    virtual bool isOK(unsigned char mask) const;
    // "NOTIFY" and the notification values in a cleared stream: 0x80000003 when one is unset,
    // 0x8000000d when the stream ran full.
    uint32 makeNotification(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const;

protected:
    void addElement(ScpElement& element, const char* tag);

    ScpElementList m_elements;
    ScpElementAlNum m_command;
};

// Makes and deletes the command objects of one word; stateless.
class IScpServerCommandFactory {
public:
    virtual ~IScpServerCommandFactory() {}
    virtual const char* getCommandName() const = 0;
    // A new command on the protocol's heap; null when memory is short.
    virtual ScpServerCommand* create() const = 0;
    // 0x80000000 for null.
    virtual uint32 destroy(ScpServerCommand*& command) const = 0;
};

// C names its heap block by kClassName and its word by getCommandName().
template <typename C> class ScpServerCommandFactoryOf : public IScpServerCommandFactory {
public:
    const char* getCommandName() const override { return C::getCommandName(); }
    ScpServerCommand* create() const override { return HLIB::HNew<C>(getScpHeapId(), C::kClassName, 1); }
    uint32 destroy(ScpServerCommand*& command) const override {
        if (command == nullptr) return SCP_E_INTERNAL_ERROR;
        // One object per block; the virtual destructor reaches the command's own type.
        (void)HLIB::HDelete(command);
        command = nullptr;
        return SCP_S_OK;
    }
};

}  // namespace SCP

#endif  // SCP_SCPSERVERCOMMAND_H
