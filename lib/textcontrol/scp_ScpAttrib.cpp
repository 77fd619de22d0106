/*
 * Converts parameter, meter and snapshot kinds between their enum values and protocol words, and
 * puts the attribute objects back to their defaults. The kinds held as plain word arrays share two
 * templates, one per direction, that use the enum value as the table index. Meter types search a
 * table of their own, because each word there also carries the byte size of one value.
 */
#include "scp_ScpAttrib.h"

#include <string.h>

namespace SCP {

namespace {

// A word's position is its enum value, here and in the three tables below: "binary" sits at index
// 2 because TYPE_BINARY is 2. Inserting or reordering words without changing the enum would
// silently change the meaning of the others.
const char* const kTypeWords[] = {"integer", "freq", "binary", "string"};
const char* const kUiTypeWords[] = {"any", "fader", "latchsw", "unlatchsw", "list", "knob"};
const char* const kAccessWords[] = {"rw", "r", "w"};
const char* const kAttribWords[] = {"empty", "user", "preinst", "reserve"};

// N is deduced from the array, so the range check follows the table when a word is added.
template <size_t N> const char* wordOf(const char* const (&words)[N], uint32 value) {
    return value < N ? words[value] : "?";
}

// out is set to 0 before anything can fail, so after a failure it holds the first enumerator, such
// as ACCESS_RW. Only the return value tells an unknown word from a genuine first word.
template <typename E, size_t N> uint32 valueOf(const char* const (&words)[N], E& out, const char* word) {
    out = static_cast<E>(0);
    if (word == nullptr) return HLIB_E_FAIL;
    for (size_t i = 0; i < N; ++i) {
        if (strcmp(words[i], word) == 0) {
            out = static_cast<E>(i);
            return HLIB_OK;
        }
    }
    return HLIB_E_FAIL;
}

}  // namespace

ScpAddressAttrib::ScpAddressAttrib()
    : address(getScpHeapId(), "UnicodeString", kAddressLength),
      xnum(0),
      ynum(0),
      min(0),
      max(0),
      defaultValue(),
      unit(nullptr),
      type(TYPE_INTEGER),
      uiType(UI_ANY),
      access(ACCESS_RW),
      scaling(0) {}

uint32 ScpAddressAttrib::clear() {
    (void)address.clear();
    xnum = ynum = 0;
    min = max = 0;
    (void)defaultValue.clear();
    // The pointer is only dropped; the text it pointed to belongs to someone else.
    unit = nullptr;
    type = TYPE_INTEGER;
    uiType = UI_ANY;
    access = ACCESS_RW;
    scaling = 0;
    return HLIB_OK;
}

const char* ScpAddressAttrib::typeToString(uint32 v) { return wordOf(kTypeWords, v); }
const char* ScpAddressAttrib::uiTypeToString(uint32 v) { return wordOf(kUiTypeWords, v); }
const char* ScpAddressAttrib::accessToString(uint32 v) { return wordOf(kAccessWords, v); }
uint32 ScpAddressAttrib::stringToType(Type& out, const char* w) { return valueOf(kTypeWords, out, w); }
uint32 ScpAddressAttrib::stringToUiType(UiType& out, const char* w) { return valueOf(kUiTypeWords, out, w); }
uint32 ScpAddressAttrib::stringToAccess(Access& out, const char* w) { return valueOf(kAccessWords, out, w); }

// The order must match ScpMeterAttrib::Type: index 5 is "level100" with 2 bytes, so
// meterSize(TYPE_LEVEL100) gives 2. The bound 7 is repeated in the functions below and has to grow
// with the table.
const ScpMeterAttrib::TypeEntry ScpMeterAttrib::sMeterTypeTable[7] = {
    {"level", 1}, {"hold", 1}, {"gr", 1}, {"vu", 1}, {"raw", 1}, {"level100", 2}, {"gr+100", 2}};

uint32 ScpMeterAttrib::clear() {
    address = nullptr;
    num = 0;
    type = TYPE_LEVEL;
    return HLIB_OK;
}

unsigned int ScpMeterAttrib::meterSize(uint32 t) { return t < 7 ? sMeterTypeTable[t].bytes : 1u; }

const char* ScpMeterAttrib::typeToString(uint32 t) { return t < 7 ? sMeterTypeTable[t].word : "?"; }

uint32 ScpMeterAttrib::stringToType(Type& out, const char* word) {
    out = TYPE_LEVEL;
    if (word == nullptr) return HLIB_E_FAIL;
    for (uint32 i = 0; i < 7; ++i) {
        if (strcmp(sMeterTypeTable[i].word, word) == 0) {
            out = static_cast<Type>(i);
            return HLIB_OK;
        }
    }
    return HLIB_E_FAIL;
}

ScpSnapshotAttrib::ScpSnapshotAttrib()
    : numtext(getScpHeapId(), "UnicodeString", kNumTextLength),
      title(getScpHeapId(), "UnicodeString", kTitleLength),
      comment(getScpHeapId(), "UnicodeString", kCommentLength),
      attrib(ATTRIB_EMPTY) {}

uint32 ScpSnapshotAttrib::clear() {
    (void)numtext.clear();
    (void)title.clear();
    (void)comment.clear();
    attrib = ATTRIB_EMPTY;
    return HLIB_OK;
}

const char* ScpSnapshotAttrib::attribToString(uint32 v) { return wordOf(kAttribWords, v); }
uint32 ScpSnapshotAttrib::stringToAttrib(Attrib& out, const char* w) { return valueOf(kAttribWords, out, w); }

}  // namespace SCP
