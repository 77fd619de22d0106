/*
 * Supplies the neutral behaviour a model starts from, so that an application overrides only the
 * operations it has, together with the conversion between attribute codes and their words. The
 * defaults answer success and mostly reset what they hand back, so success alone does not show
 * that a model did anything. The one default with a sequence of its own is the filled write, which
 * runs through the virtual read and write and so picks up their overrides.
 */
#include "admosc_AdmOscParameter.h"

#include <cstring>

namespace ADMOSC {

namespace {

// A word's position is its code, so each list must keep the order of its enum in the header:
// "binary" is 2, as TYPE_BINARY is.
constexpr char const* kTypeWords[] = {"integer", "freq", "binary", "string", "any"};
constexpr char const* kUiTypeWords[] = {"any", "fader", "latchsw", "unlatchsw", "list", "knob"};
constexpr char const* kAccessWords[] = {"rw", "r", "w"};
constexpr char const* kAttribWords[] = {"empty", "user", "preinst", "reserve"};

// The array's length comes in as N, so a word added to a list is covered without another change
// here.
template <size_t N> char const* wordOf(char const* const (&words)[N], uint32 code) {
    return code < N ? words[code] : "?";
}

// The code is reset before the search, so a null or unknown word leaves 0, which is also the code
// of the first word. Only the result tells the two apart: "rw" gives 0 with success, "RW" gives 0
// with failure.
template <size_t N> uint32 codeOf(char const* const (&words)[N], char const* word, uint32& code) {
    code = 0;
    if (word == nullptr)
        return HLIB_E_FAIL;
    for (uint32 i = 0; i < N; ++i) {
        if (std::strcmp(words[i], word) == 0) {
            code = i;
            return HLIB_OK;
        }
    }
    return HLIB_E_FAIL;
}

} // namespace

// The constructor relies on this to give the plain members their first values, so a new number or
// pointer member must be reset here too. The unit becomes an empty text, not null, and can be read
// at once.
void AdmOscAddressAttrib::clear() {
    address.clear();
    xnum = ynum = min = max = 0;
    defaultValue.clear();
    unit = "";
    type = uiType = access = scaling = 0;
}

char const* AdmOscAddressAttrib::typeToString() const {
    return wordOf(kTypeWords, type);
}
char const* AdmOscAddressAttrib::uiTypeToString() const {
    return wordOf(kUiTypeWords, uiType);
}
char const* AdmOscAddressAttrib::accessToString() const {
    return wordOf(kAccessWords, access);
}
uint32 AdmOscAddressAttrib::stringToType(char const* word) {
    return codeOf(kTypeWords, word, type);
}
uint32 AdmOscAddressAttrib::stringToUiType(char const* word) {
    return codeOf(kUiTypeWords, word, uiType);
}
uint32 AdmOscAddressAttrib::stringToAccess(char const* word) {
    return codeOf(kAccessWords, word, access);
}

void AdmOscSnapshotAttrib::clear() {
    numtext.clear();
    title.clear();
    comment.clear();
    attrib = ATTRIB_EMPTY;
}

char const* AdmOscSnapshotAttrib::attribToString() const {
    return wordOf(kAttribWords, attrib);
}
// An unknown word leaves the entry marked as empty, whatever it was before.
uint32 AdmOscSnapshotAttrib::stringToAttrib(char const* word) {
    return codeOf(kAttribWords, word, attrib);
}

// The pointer is only stored: this class does not delete it, and the callback has to outlive its
// use through callback(). Before this call callback() is null.
uint32 AdmOscParameter::initialize(IAdmOscParameterCallback* callback) {
    m_callback = callback;
    return HLIB_OK;
}

// Success with index 0 comes back for any address, so it is no proof that the address exists.
uint32 AdmOscParameter::getIndexFromAddress(uint32& index, std::string const&) const {
    index = 0;
    return HLIB_OK;
}

uint32 AdmOscParameter::getAddress(std::string& address, uint32) const {
    address.clear();
    return HLIB_OK;
}

// A count, not a result code: 0 means there are no addresses.
uint32 AdmOscParameter::getAddressNum() const {
    return 0;
}
uint32 AdmOscParameter::setAddressNum(int) {
    return HLIB_OK;
}
uint32 AdmOscParameter::setValue(uint8, uint32, uint32, uint32, std::vector<HVariant> const&) {
    return HLIB_OK;
}
uint32 AdmOscParameter::setRatio(uint8, uint32, uint32, uint32, std::vector<HVariant> const&, uint32) {
    return HLIB_OK;
}
uint32 AdmOscParameter::incDec(uint8, uint32, uint32, uint32, std::vector<HVariant> const&, uint32, uint32) {
    return HLIB_OK;
}
uint32 AdmOscParameter::setText(uint8, uint32, uint32, uint32, std::vector<HVariant> const&) {
    return HLIB_OK;
}

// Although this is a setter, the caller's list comes back empty.
uint32 AdmOscParameter::setAttrib(std::vector<AdmOscAddressAttrib>& attribs, uint32) {
    attribs.clear();
    return HLIB_OK;
}

// Does not clear the list, unlike getRatio and getText, because values are appended and earlier
// entries belong to the caller.
uint32 AdmOscParameter::getValue(std::vector<HVariant>&, uint8, uint32, uint32, uint32) const {
    return HLIB_OK;
}

// Goes through the virtual getValue, so a model that overrides only that one gets correct writes
// as well; the span is not needed when everything is read.
uint32 AdmOscParameter::getValueForWrite(std::vector<HVariant>& values, uint8 clientNo, uint32 index, uint32 x,
                                         uint32 y, uint32, uint32) const {
    return getValue(values, clientNo, index, x, y);
}

// setValue takes the whole list, so the kept elements have to be read first. With three elements,
// first 1 and count 1, the read gives a, b, c, fill replaces b, and all three are written back.
uint32 AdmOscParameter::setValueFilled(std::vector<HVariant>& values, uint8 clientNo, uint32 index, uint32 x,
                                       uint32 y, uint32 first, uint32 count, AdmOscElementFill const& fill) {
    const uint32 r = getValueForWrite(values, clientNo, index, x, y, first, count);
    // Only a failure stops here; a success code other than 0 carries on to fill.
    if (HLIB_FAILED(r))
        return r;
    const uint32 f = fill(values);
    // Stricter than the read: any answer but 0 ends the call before anything is written.
    if (f != HLIB_OK)
        return f;
    return setValue(clientNo, index, x, y, values);
}

uint32 AdmOscParameter::getRatio(std::vector<HVariant>& values, uint32, uint8, uint32, uint32, uint32) const {
    values.clear();
    return HLIB_OK;
}

uint32 AdmOscParameter::getText(std::vector<HVariant>& values, uint8, uint32, uint32, uint32) const {
    values.clear();
    return HLIB_OK;
}

uint32 AdmOscParameter::getAttrib(std::vector<AdmOscAddressAttrib>& attribs, uint32) const {
    attribs.clear();
    return HLIB_OK;
}

// Index 0 is a reset value here and names no changed parameter.
uint32 AdmOscParameter::checkDirty(uint32& index) {
    index = 0;
    return HLIB_OK;
}

uint32 AdmOscParameter::getSnapshotNum(std::string const&) const {
    return 0;
}
// The count is not kept: getSnapshotNum goes on answering 0 until both are overridden.
uint32 AdmOscParameter::setSnapshotNum(std::string const&, uint32) {
    return HLIB_OK;
}

uint32 AdmOscParameter::getSnapshotAttrib(AdmOscSnapshotAttrib& attrib, std::string const&, uint32) const {
    attrib.clear();
    return HLIB_OK;
}

uint32 AdmOscParameter::setSnapshotAttrib(AdmOscSnapshotAttrib&, std::string const&, uint32) {
    return HLIB_OK;
}

uint32 AdmOscParameter::getCurrentSnapshot(uint32& index, bool& modified, std::string const&) const {
    index = 0;
    modified = false;
    return HLIB_OK;
}

// The index is an in-out argument and comes back as 0, whatever was asked for; the overload by
// name leaves its argument as given.
uint32 AdmOscParameter::setCurrentSnapshot(uint32& index, bool, uint8, std::string const&) {
    index = 0;
    return HLIB_OK;
}

// No callback is made from here, so a model that recalls or stores a snapshot has to report it
// itself.
uint32 AdmOscParameter::recallSnapshot(uint8, std::string const&, uint32) {
    return HLIB_OK;
}
uint32 AdmOscParameter::updateSnapshot(uint8, std::string const&, uint32) {
    return HLIB_OK;
}
// As the id is not written, the caller must give it a value before the call to be able to read it
// afterwards.
uint32 AdmOscParameter::getVelumComponentId(uint32&) const {
    return HLIB_OK;
}
uint32 AdmOscParameter::onChangeAudioComponentConfig() {
    return HLIB_OK;
}

// The overloads by name stand apart from those by index: neither calls the other, so a model that
// serves both must override both.
uint32 AdmOscParameter::getSnapshotAttrib(AdmOscSnapshotAttrib& attrib, std::string const&,
                                          std::string const&) const {
    attrib.clear();
    return HLIB_OK;
}

uint32 AdmOscParameter::setSnapshotAttrib(AdmOscSnapshotAttrib&, std::string const&, std::string const&) {
    return HLIB_OK;
}

// An empty name stands for no current snapshot, where the overload by index can only give 0.
uint32 AdmOscParameter::getCurrentSnapshot(std::string& name, bool& modified, std::string const&) const {
    name.clear();
    modified = false;
    return HLIB_OK;
}

uint32 AdmOscParameter::setCurrentSnapshot(std::string&, bool, uint8, std::string const&) {
    return HLIB_OK;
}
uint32 AdmOscParameter::recallSnapshot(uint8, std::string const&, std::string const&) {
    return HLIB_OK;
}
uint32 AdmOscParameter::updateSnapshot(uint8, std::string const&, std::string const&) {
    return HLIB_OK;
}

} // namespace ADMOSC
