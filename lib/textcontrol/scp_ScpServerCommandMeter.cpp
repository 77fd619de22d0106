/*
 * Starts and stops a meter for a session, describes a meter by its index and counts the meters.
 * Start and stop act on the session data, while the other two only query the meter interface. An
 * address is first resolved to an index, and the address for the reply is then read back from that
 * index. Unlike in the file commands, run itself sets the reply values.
 */
#include "scp_ScpServerCommandMeter.h"

#include "scp_ScpServerCommandParameter.h"

namespace SCP {

namespace {

// The top bit alone marks a failure, so a nonzero code such as 1 still counts as success.
bool isError(uint32 r) { return (r & 0x80000000u) != 0; }

}  // namespace

ScpServerCommandMTRSTART::ScpServerCommandMTRSTART()
    : ScpServerCommand(getCommandName()),
      m_address(),
      m_interval(),
      m_readAddress(getScpHeapId(), "UnicodeString", kScpAddressChars) {
    addElement(m_address, "address", kBoth);
    addElement(m_interval, "interval", kRequest);
}

uint32 ScpServerCommandMTRSTART::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    (void)ScpDebugOutput(" interval >= %dms", m_interval.get());
    unsigned int index = 0;
    // Reported for any failed lookup; the lookup's own code is dropped.
    uint32 r = SCP_E_UNKNOWN_ADDRESS;
    if (!isError(info.getMeter().getIndexFromAddress(index, m_address.get()))) {
        // Tested after the lookup, so an unknown address takes precedence over a negative
        // interval; 0 is accepted here.
        if (m_interval.get() < 0) {
            r = SCP_E_INVALID_ARGUMENT;
        } else {
            r = info.getSessionData().setMeterStart(index, static_cast<unsigned int>(m_interval.get()));
            (void)m_readAddress.clear();
            (void)info.getMeter().getAddress(m_readAddress, index);
            (void)m_address.set(m_readAddress);
        }
    }
    traceEnd(r);
    return r;
}

ScpServerCommandMTRSTOP::ScpServerCommandMTRSTOP()
    : ScpServerCommand(getCommandName()),
      m_address(),
      m_readAddress(getScpHeapId(), "UnicodeString", kScpAddressChars) {
    addElement(m_address, "address", kBoth);
}

uint32 ScpServerCommandMTRSTOP::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    unsigned int index = 0;
    uint32 r = SCP_E_UNKNOWN_ADDRESS;
    if (!isError(info.getMeter().getIndexFromAddress(index, m_address.get()))) {
        // The read-back below happens whatever this returns. m_readAddress is a member kept
        // between runs, so it is cleared before it is filled again.
        r = info.getSessionData().setMeterStop(index);
        (void)m_readAddress.clear();
        (void)info.getMeter().getAddress(m_readAddress, index);
        (void)m_address.set(m_readAddress);
    }
    traceEnd(r);
    return r;
}

ScpServerCommandMTRINFO::ScpServerCommandMTRINFO()
    : ScpServerCommand(getCommandName()), m_index(), m_address(), m_num(), m_type() {
    addElement(m_index, "index", kBoth);
    addElement(m_address, "address", kReply);
    addElement(m_num, "num", kReply);
    addElement(m_type, "type", kReply);
}

uint32 ScpServerCommandMTRINFO::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    uint32 r = SCP_E_INVALID_ARGUMENT;
    // Catches a negative index before the cast, which would turn -1 into 4294967295.
    if (m_index.get() >= 0) {
        ScpMeterAttrib attrib;
        // A failure is kept in r but does not stop the filling below, so attrib must be usable
        // either way: a null address is skipped, and a type of 7 or more becomes "?" without
        // reaching typeToString.
        r = info.getMeter().getAttrib(attrib, static_cast<unsigned int>(m_index.get()));
        UnicodeString address(getScpHeapId(), "UnicodeString", kScpAddressChars);
        if (attrib.address != nullptr) (void)address.fromWChar(attrib.address, 0xFFFFFFFFu);
        (void)m_address.set(address);
        (void)m_num.set(static_cast<int>(attrib.num));
        (void)m_type.set(attrib.type < 7 ? ScpMeterAttrib::typeToString(attrib.type) : "?");
    }
    traceEnd(r);
    return r;
}

ScpServerCommandMTRNUM::ScpServerCommandMTRNUM() : ScpServerCommand(getCommandName()), m_number() {
    addElement(m_number, "number", kReply);
}

uint32 ScpServerCommandMTRNUM::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    (void)m_number.set(static_cast<int>(info.getMeter().getAddressNum()));
    (void)ScpDebugOutput("= %d", m_number.get());
    traceEnd(SCP_S_OK);
    return SCP_S_OK;
}

}  // namespace SCP
