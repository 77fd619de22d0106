/*
 * Gives the parameter, meter and snapshot descriptions their default values and translates their
 * enumerations to and from words. Each enumeration has one word table, which wordOf reads by index
 * and valueOf searches by text, so both directions agree as long as the table does.
 */
#include "hosc_OscAttrib.h"

#include <cstring>

namespace HOSC {

namespace {

// The position of a word is its enumeration value, so the tables must keep the order of the
// enumerations in the header. The same word may differ between tables: "any" is 4 here but 0 among
// the UI types.
const char* const kAddressTypeWords[] = {"integer", "freq", "binary", "string", "any"};
const char* const kUiTypeWords[] = {"any", "fader", "latchsw", "unlatchsw", "list", "knob"};
const char* const kAccessWords[] = {"rw", "r", "w"};
const char* const kMeterTypeWords[] = {"level", "hold", "gr", "vu"};
const char* const kSnapshotAttribWords[] = {"empty", "user", "preinst", "reserve"};

// N comes from the table itself, so a longer table moves the bound along with it. An access value
// of 3 meets a table of 3 words and gives "?".
template <size_t N> const char* wordOf(const char* const (&words)[N], uint32 value) {
    return value < N ? words[value] : "?";
}

template <typename E, size_t N> uint32 valueOf(E& out, const char* const (&words)[N], const char* word) {
    // Since 0 is also the value of each table's first word, the output alone cannot tell a failure
    // from a match; callers need the return value.
    out = static_cast<E>(0);
    if (word == nullptr) return HLIB_E_FAIL;
    for (size_t i = 0; i < N; ++i) {
        if (std::strcmp(words[i], word) == 0) {
            out = static_cast<E>(i);
            return HLIB_OK;
        }
    }
    return HLIB_E_FAIL;
}

}  // namespace

OscAddressAttrib::OscAddressAttrib()
    : xNum(0), yNum(0), min(0), max(0), unit(nullptr), type(TYPE_INTEGER), uiType(UI_ANY), access(ACCESS_RW),
      scaling(0) {}

// Restores the same values the constructor sets; a new field has to be added in both places.
uint32 OscAddressAttrib::clear() {
    name.clear();
    xNum = 0;
    yNum = 0;
    min = 0;
    max = 0;
    defaultValue.clear();
    // The unit text is not owned, so the pointer is dropped without freeing anything.
    unit = nullptr;
    type = TYPE_INTEGER;
    uiType = UI_ANY;
    access = ACCESS_RW;
    scaling = 0;
    return HLIB_OK;
}

const char* OscAddressAttrib::typeToString() const { return wordOf(kAddressTypeWords, type); }
const char* OscAddressAttrib::uiTypeToString() const { return wordOf(kUiTypeWords, uiType); }
const char* OscAddressAttrib::accessToString() const { return wordOf(kAccessWords, access); }

uint32 OscAddressAttrib::stringToType(Type& out, const char* word) { return valueOf(out, kAddressTypeWords, word); }
uint32 OscAddressAttrib::stringToUiType(UiType& out, const char* word) { return valueOf(out, kUiTypeWords, word); }
uint32 OscAddressAttrib::stringToAccess(Access& out, const char* word) { return valueOf(out, kAccessWords, word); }

OscMeterAttrib::OscMeterAttrib() : num(0), type(TYPE_LEVEL) {}

uint32 OscMeterAttrib::clear() {
    name.clear();
    num = 0;
    type = TYPE_LEVEL;
    return HLIB_OK;
}

const char* OscMeterAttrib::typeToString() const { return wordOf(kMeterTypeWords, type); }
uint32 OscMeterAttrib::stringToType(Type& out, const char* word) { return valueOf(out, kMeterTypeWords, word); }

OscSnapshotAttrib::OscSnapshotAttrib() : attrib(ATTRIB_EMPTY) {}

uint32 OscSnapshotAttrib::clear() {
    numText.clear();
    title.clear();
    comment.clear();
    attrib = ATTRIB_EMPTY;
    return HLIB_OK;
}

const char* OscSnapshotAttrib::attribToString() const { return wordOf(kSnapshotAttribWords, attrib); }
uint32 OscSnapshotAttrib::stringToAttrib(Attrib& out, const char* word) {
    return valueOf(out, kSnapshotAttribWords, word);
}

}  // namespace HOSC
