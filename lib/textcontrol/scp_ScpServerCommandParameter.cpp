/*
 * Runs the text commands that write, read and describe parameters, all through the ScpParameter
 * that the ScpInfoAccessor hands out. Constructors register the elements; run takes the request
 * from them and writes the reply into the same objects. The four writers share resolve before the
 * change and readBack after it, so a successful reply shows what the model holds and not what was
 * asked for. The three block readers share runBlock, which calls back into their readCell cell by
 * cell. The overloads with an address argument fill the elements first and then go through
 * runChecked.
 */
#include "scp_ScpServerCommandParameter.h"

namespace SCP {

namespace {

// Only the top bit marks an error: 0x80000003 is one, 0x00000001 is not. Callers use this test and
// not a comparison with SCP_S_OK, so that a success code carrying a mark still counts as success.
bool isError(uint32 r) { return (r & 0x80000000u) != 0; }

}  // namespace

// --- single values -------------------------------------------------------------------------

ScpServerCommandSingleValue::ScpServerCommandSingleValue(const char* word)
    : ScpServerCommand(word),
      m_address(),
      m_x(),
      m_y(),
      m_text(),
      m_readAddress(getScpHeapId(), "UnicodeString", kScpAddressChars),
      m_readText(getScpHeapId(), "UnicodeString", kScpValueTextChars) {
    // Registered in the base constructor, so address, x and y come before whatever a derived
    // command adds. The text is left to the derived constructors because its direction differs:
    // sett takes it in the request too, while set, setn and setr only reply with it.
    addElement(m_address, "address", kBoth);
    addElement(m_x, "x", kBoth);
    addElement(m_y, "y", kBoth);
}

// The address is looked up first, so an unknown address with x = -1 reports SCP_E_UNKNOWN_ADDRESS.
// The model's own error code is replaced by that one. The index is fit for use only when the
// result is no error.
uint32 ScpServerCommandSingleValue::resolve(ScpParameter& parameter, unsigned int& index) const {
    if (isError(parameter.getIndexFromAddress(index, m_address.get()))) return SCP_E_UNKNOWN_ADDRESS;
    // Has to come before the casts to unsigned int in run and readBack, where a -1 would turn into
    // 4294967295.
    if (m_x.get() < 0 || m_y.get() < 0) return SCP_E_INVALID_ARGUMENT;
    return SCP_S_OK;
}

// Called only after a successful write, with the index that resolve gave. The results of the reads
// are dropped, so they can't change the code the run returns. x and y are not touched and go back
// as they were requested.
void ScpServerCommandSingleValue::readBack(ScpParameter& parameter, unsigned char session, unsigned int index,
                                           ScpElementParameter* value) {
    const unsigned int x = static_cast<unsigned int>(m_x.get());
    const unsigned int y = static_cast<unsigned int>(m_y.get());
    (void)m_readAddress.clear();
    (void)parameter.getAddress(m_readAddress, index);
    (void)m_address.set(m_readAddress);
    // setn passes null because it has no value element and reads its ratio back itself. The text
    // is refreshed in either case.
    if (value != nullptr) {
        HVariant v;
        (void)parameter.getValue(v, session, index, x, y);
        (void)value->set(v);
    }
    (void)m_readText.clear();
    (void)parameter.getText(m_readText, session, index, x, y);
    (void)m_text.set(m_readText);
}

// Clears the text left by an earlier run, which is why sett must set its own text after this call
// and not before it.
uint32 ScpServerCommandSingleValue::setTarget(const char* address, int x, int y) {
    (void)m_text.clear();
    (void)m_address.set(address);
    (void)m_x.set(x);
    (void)m_y.set(y);
    return SCP_S_OK;
}

ScpServerCommandSET::ScpServerCommandSET() : ScpServerCommandSingleValue(getCommandName()), m_param() {
    // Used in both directions: the request brings the new value, and readBack overwrites it with
    // the stored one.
    addElement(m_param, "param", kBoth);
    addElement(m_text, "text", kReply);
}

uint32 ScpServerCommandSET::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    ScpParameter& parameter = info.getParameter();
    unsigned int index = 0;
    uint32 r = resolve(parameter, index);
    if (!isError(r)) {
        // The model's code is returned as it is, so a success mark reaches the caller as well;
        // setn differs in this.
        r = parameter.setValue(session, index, static_cast<unsigned int>(m_x.get()),
                               static_cast<unsigned int>(m_y.get()), m_param.get());
        // Skipped on an error, which leaves the elements as the request filled them.
        if (!isError(r)) readBack(parameter, session, index, &m_param);
    }
    traceEnd(r);
    return r;
}

uint32 ScpServerCommandSET::run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y,
                                int value) {
    (void)setTarget(address, x, y);
    (void)m_param.set(HVariant(value));
    // The elements have to be filled by now, since the two-argument run takes its target and value
    // from the members.
    return runChecked(session, info);
}

ScpServerCommandSETN::ScpServerCommandSETN() : ScpServerCommandSingleValue(getCommandName()), m_nparam() {
    addElement(m_nparam, "nparam", kBoth);
    addElement(m_text, "text", kReply);
}

uint32 ScpServerCommandSETN::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    ScpParameter& parameter = info.getParameter();
    unsigned int index = 0;
    uint32 r = resolve(parameter, index);
    if (!isError(r)) {
        // The valid ratios are 0 to resolution - 1. With a resolution of 128, a request for 200 is
        // sent on as 127 and one for -5 as 0, and both end in SCP_S_MODIFIED if the write
        // succeeds; 100 goes through unchanged.
        const unsigned int resolution = info.getSessionData().getResolution();
        const int requested = m_nparam.get();
        unsigned int ratio = static_cast<unsigned int>(requested);
        bool clamped = false;
        // The sign is tested before the unsigned comparison: -5 as unsigned is 4294967291, which
        // would count as too high and be clamped to the top instead of to 0.
        if (requested < 0) {
            ratio = 0;
            clamped = true;
        } else if (ratio >= resolution) {
            // With a resolution of 0, resolution - 1 would wrap to 4294967295, so 0 is used. Even
            // a request for 0 counts as clamped then, because 0 >= 0 holds.
            ratio = resolution == 0 ? 0 : resolution - 1;
            clamped = true;
        }
        const unsigned int x = static_cast<unsigned int>(m_x.get());
        const unsigned int y = static_cast<unsigned int>(m_y.get());
        r = parameter.setRatio(session, index, x, y, ratio, resolution);
        if (!isError(r)) {
            // The replied ratio is asked from the model, in the same resolution as the write, and
            // is not a copy of the clamped number.
            unsigned int now = 0;
            (void)parameter.getRatio(now, resolution, session, index, x, y);
            (void)m_nparam.set(static_cast<int>(now));
            readBack(parameter, session, index, nullptr);
            // The model's own mark is not passed on; only the clamp marks the reply.
            r = clamped ? SCP_S_MODIFIED : SCP_S_OK;
        }
    }
    traceEnd(r);
    return r;
}

uint32 ScpServerCommandSETN::run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y,
                                 int ratio) {
    (void)setTarget(address, x, y);
    (void)m_nparam.set(ratio);
    return runChecked(session, info);
}

ScpServerCommandSETR::ScpServerCommandSETR()
    : ScpServerCommandSingleValue(getCommandName()), m_relative(), m_param() {
    // The step belongs to the request only; the reply gives the value that came out of it as
    // param.
    addElement(m_relative, "relative", kRequest);
    addElement(m_param, "param", kReply);
    addElement(m_text, "text", kReply);
}

uint32 ScpServerCommandSETR::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    ScpParameter& parameter = info.getParameter();
    unsigned int index = 0;
    uint32 r = resolve(parameter, index);
    if (!isError(r)) {
        // The signed step goes to the model, which works out the new value. Nothing here reads the
        // old value first, so there is no gap between a read and a write in this code.
        r = parameter.incDec(session, index, static_cast<unsigned int>(m_x.get()),
                             static_cast<unsigned int>(m_y.get()), m_relative.get(), 0, 0);
        if (!isError(r)) readBack(parameter, session, index, &m_param);
    }
    traceEnd(r);
    return r;
}

// The param of an earlier run is cleared because only readBack fills it; after a failed step the
// old value would otherwise still stand there.
uint32 ScpServerCommandSETR::run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y,
                                 int relative) {
    (void)setTarget(address, x, y);
    (void)m_param.clear();
    (void)m_relative.set(relative);
    return runChecked(session, info);
}

ScpServerCommandSETT::ScpServerCommandSETT() : ScpServerCommandSingleValue(getCommandName()), m_param() {
    // The text is the input here, and readBack replaces it with the model's text for the stored
    // value, so the replied text need not match the one sent.
    addElement(m_text, "text", kBoth);
    addElement(m_param, "param", kReply);
}

uint32 ScpServerCommandSETT::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    ScpParameter& parameter = info.getParameter();
    unsigned int index = 0;
    uint32 r = resolve(parameter, index);
    if (!isError(r)) {
        // Turning the text into a value is the model's work; param then tells the client which
        // value it came to.
        r = parameter.setText(session, index, static_cast<unsigned int>(m_x.get()),
                              static_cast<unsigned int>(m_y.get()), m_text.get());
        if (!isError(r)) readBack(parameter, session, index, &m_param);
    }
    traceEnd(r);
    return r;
}

uint32 ScpServerCommandSETT::run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y,
                                 const char* text) {
    (void)setTarget(address, x, y);
    (void)m_param.clear();
    (void)m_text.set(text);
    return runChecked(session, info);
}

// --- blocks --------------------------------------------------------------------------------

ScpServerCommandBlock::ScpServerCommandBlock(const char* word)
    : ScpServerCommand(word),
      m_address(),
      m_x(),
      m_y(),
      m_readAddress(getScpHeapId(), "UnicodeString", kScpAddressChars),
      m_attrib() {
    // The derived constructors add their value array after these three, so the target comes ahead
    // of the values.
    addElement(m_address, "address", kBoth);
    addElement(m_x, "x", kBoth);
    addElement(m_y, "y", kBoth);
}

uint32 ScpServerCommandBlock::setTarget(const char* address, int x, int y) {
    // A virtual call that reaches the derived class's array. It works because the object is
    // complete by now; in the base constructor the same call would hit a pure virtual function.
    clearValues();
    (void)m_address.set(address);
    (void)m_x.set(x);
    (void)m_y.set(y);
    return SCP_S_OK;
}

// Shared by get, getn and gett, which differ only in their readCell and clearValues. It resolves
// the address, checks x and y, turns them into ranges, replaces the address by the model's form
// and then walks the cells.
uint32 ScpServerCommandBlock::runBlock(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    ScpParameter& parameter = info.getParameter();
    unsigned int index = 0;
    uint32 r = SCP_S_OK;
    if (isError(parameter.getIndexFromAddress(index, m_address.get()))) {
        r = SCP_E_UNKNOWN_ADDRESS;
    } else if (m_x.get() < 0 || m_y.get() < 0 || (m_x.isAll() && m_y.isAll())) {
        // Covers a negative x or y and also "all" in both: a request can span one sub-address,
        // never the whole table.
        r = SCP_E_INVALID_ARGUMENT;
    } else {
        (void)m_attrib.clear();
        (void)parameter.getAttrib(m_attrib, index);
        // The ranges are half-open. With xnum 8, x "all" and y 2 give x 0 to 7 and the single y 2,
        // so eight cells; x 3 and y "all" with ynum 4 give (3,0) to (3,3).
        const unsigned int x0 = m_x.isAll() ? 0 : static_cast<unsigned int>(m_x.get());
        // Relies on the attributes fetched just above. A count of 0 gives an empty range: no cell
        // is read, the reply has no values and the result stays SCP_S_OK.
        const unsigned int x1 = m_x.isAll() ? m_attrib.xnum : x0 + 1;
        const unsigned int y0 = m_y.isAll() ? 0 : static_cast<unsigned int>(m_y.get());
        const unsigned int y1 = m_y.isAll() ? m_attrib.ynum : y0 + 1;
        (void)m_readAddress.clear();
        (void)parameter.getAddress(m_readAddress, index);
        (void)m_address.set(m_readAddress);
        // readCell appends, so without this the values of the previous run would stay in front of
        // the new ones.
        clearValues();
        // y is the outer loop and x the inner one. As at most one of them is "all", the other loop
        // has a single step.
        for (unsigned int y = y0; y < y1; ++y) {
            for (unsigned int x = x0; x < x1; ++x) {
                const uint32 cell = readCell(info, session, index, x, y);
                if (isError(cell)) {
                    r = cell;
                    break;
                }
                r = overrideError(r, cell);
            }
        }
    }
    traceEnd(r);
    return r;
}

ScpServerCommandGET::ScpServerCommandGET() : ScpServerCommandBlock(getCommandName()), m_param(kMaxValues) {
    addElement(m_param, "param", kReply);
}

uint32 ScpServerCommandGET::run(unsigned char session, ScpInfoAccessor& info) { return runBlock(session, info); }

uint32 ScpServerCommandGET::run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y) {
    (void)setTarget(address, x, y);
    return runChecked(session, info);
}

uint32 ScpServerCommandGET::readCell(ScpInfoAccessor& info, unsigned char session, unsigned int index,
                                     unsigned int x, unsigned int y) {
    HVariant value;
    // The model's code is returned even for a cell that is not stored. In a row of 250 readable
    // cells the first 200 values are kept, while the other 50 still count in the result.
    const uint32 r = info.getParameter().getValue(value, session, index, x, y);
    // Cells past the array's capacity are read and dropped.
    if (!isError(r) && m_param.size() < kMaxValues) (void)m_param.append(ScpElementParameter(nullptr, value));
    return r;
}

ScpServerCommandGETN::ScpServerCommandGETN() : ScpServerCommandBlock(getCommandName()), m_nparam(kMaxValues) {
    addElement(m_nparam, "nparam", kReply);
}

uint32 ScpServerCommandGETN::run(unsigned char session, ScpInfoAccessor& info) { return runBlock(session, info); }

uint32 ScpServerCommandGETN::run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y) {
    (void)setTarget(address, x, y);
    return runChecked(session, info);
}

uint32 ScpServerCommandGETN::readCell(ScpInfoAccessor& info, unsigned char session, unsigned int index,
                                      unsigned int x, unsigned int y) {
    unsigned int ratio = 0;
    // Uses the session's resolution, the same scale setn writes in, so a ratio from getn can be
    // sent back with setn as long as the resolution stays the same.
    const uint32 r =
        info.getParameter().getRatio(ratio, info.getSessionData().getResolution(), session, index, x, y);
    if (!isError(r) && m_nparam.size() < kMaxValues) {
        (void)m_nparam.append(ScpElementInteger(nullptr, static_cast<int>(ratio)));
    }
    return r;
}

ScpServerCommandGETT::ScpServerCommandGETT()
    : ScpServerCommandBlock(getCommandName()),
      m_text(kMaxValues),
      m_cellText(getScpHeapId(), "UnicodeString", kScpValueTextChars) {
    addElement(m_text, "text", kReply);
}

uint32 ScpServerCommandGETT::run(unsigned char session, ScpInfoAccessor& info) { return runBlock(session, info); }

uint32 ScpServerCommandGETT::run(unsigned char session, ScpInfoAccessor& info, const char* address, int x, int y) {
    (void)setTarget(address, x, y);
    return runChecked(session, info);
}

uint32 ScpServerCommandGETT::readCell(ScpInfoAccessor& info, unsigned char session, unsigned int index,
                                      unsigned int x, unsigned int y) {
    (void)m_cellText.clear();
    // One buffer serves the cells in turn; it is cleared before the read so that no text of the
    // cell before can remain in it.
    const uint32 r = info.getParameter().getText(m_cellText, session, index, x, y);
    if (!isError(r) && m_text.size() < kMaxValues) (void)m_text.append(ScpElementString(nullptr, m_cellText));
    return r;
}

// --- descriptions --------------------------------------------------------------------------

ScpServerCommandPRMINFO::ScpServerCommandPRMINFO()
    : ScpServerCommand(getCommandName()),
      m_index(),
      m_address(),
      m_xnum(),
      m_ynum(),
      m_min(),
      m_max(),
      m_default(),
      m_unit(),
      m_type(),
      m_ui(),
      m_attrib(),
      m_scaling() {
    // The index is the only element the request brings; the others are filled from the attributes
    // the model gives for it.
    addElement(m_index, "index", kBoth);
    addElement(m_address, "address", kReply);
    addElement(m_xnum, "xnum", kReply);
    addElement(m_ynum, "ynum", kReply);
    addElement(m_min, "min", kReply);
    addElement(m_max, "max", kReply);
    addElement(m_default, "default", kReply);
    addElement(m_unit, "unit", kReply);
    addElement(m_type, "type", kReply);
    addElement(m_ui, "ui", kReply);
    addElement(m_attrib, "attrib", kReply);
    addElement(m_scaling, "scaling", kReply);
}

uint32 ScpServerCommandPRMINFO::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    // This code stands for a negative index, and the model is not asked at all then.
    uint32 r = SCP_E_INVALID_ARGUMENT;
    if (m_index.get() >= 0) {
        ScpAddressAttrib attrib;
        // The elements are set whatever this call returns, so on an error they take what attrib
        // holds at that point and the code tells the client. The unit may be null and is then
        // replied as an empty text.
        r = info.getParameter().getAttrib(attrib, static_cast<unsigned int>(m_index.get()));
        (void)m_address.set(attrib.address);
        (void)m_xnum.set(static_cast<int>(attrib.xnum));
        (void)m_ynum.set(static_cast<int>(attrib.ynum));
        (void)m_min.set(attrib.min);
        (void)m_max.set(attrib.max);
        (void)m_default.set(attrib.defaultValue);
        (void)m_unit.set(attrib.unit != nullptr ? attrib.unit : "");
        (void)m_type.set(ScpAddressAttrib::typeToString(attrib.type));
        (void)m_ui.set(ScpAddressAttrib::uiTypeToString(attrib.uiType));
        (void)m_attrib.set(ScpAddressAttrib::accessToString(attrib.access));
        (void)m_scaling.set(static_cast<int>(attrib.scaling));
    }
    traceEnd(r);
    return r;
}

ScpServerCommandPRMNUM::ScpServerCommandPRMNUM() : ScpServerCommand(getCommandName()), m_number() {
    addElement(m_number, "number", kReply);
}

// Takes nothing from the request and has no failure path, so the result is SCP_S_OK in every case.
uint32 ScpServerCommandPRMNUM::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    (void)m_number.set(static_cast<int>(info.getParameter().getAddressNum()));
    (void)ScpDebugOutput("= %d", m_number.get());
    traceEnd(SCP_S_OK);
    return SCP_S_OK;
}

}  // namespace SCP
