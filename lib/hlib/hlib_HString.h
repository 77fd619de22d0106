// HString: a heap-bound string of code points with whole-text conversions and comparisons.
#ifndef HLIB_HSTRING_H
#define HLIB_HSTRING_H

#include <stddef.h>

#include "hlib_HUnicode.h"
#include "hlib_HVector.h"
#include "hlib_defs.h"

// Fills a string from narrow or wide text, converts it to several encodings, compares it and
// searches it. The output conversions all end in convert(), which owns the bounds checks, the
// terminator and the written count, and takes a small encoder for each format. The versions that
// take a start position let a derived class work on one part of the storage, as HJointString does
// with its pieces. Filling clears the string first and then appends until the source ends or
// push_back fails.
#define HLIB_HSTRING_E_FULL ((uint32)0x80000002u)  // output full and the text cut; string full while filling
#define HLIB_HSTRING_E_ARG ((uint32)0x80000005u)   // null or too small output, empty string, bad start or source

namespace HLIB {

// CompareNoCase folds ASCII letters to lower case; any other value compares exactly.
enum CompareMode { CompareExact = 0, CompareNoCase = 1 };

// Little endian without a byte order mark has no value here; toUTF16LE gives that form.
enum UTF16Type { UTF16BigEndian = 0, UTF16BigEndianWithBOM = 1, UTF16LittleEndianWithBOM = 2 };

// A null code point ends the text for every conversion and comparison.
template <typename T> class HString : public HVector<T> {
public:
    HString(HeapId id, const char* tag, uint32 maxLength) : HVector<T>(id, tag, maxLength) {}
    ~HString() override {}

    virtual uint32 toAscii(char* out, unsigned int size, unsigned int* written, char substitute) const {
        return toSingleBytes(0, out, size, written, substitute, false);
    }
    virtual uint32 toLatin1(char* out, unsigned int size, unsigned int* written, char substitute) const {
        return toSingleBytes(0, out, size, written, substitute, true);
    }
    virtual uint32 toWChar(wchar_t* out, unsigned int size, unsigned int* written) const {
        return toWChar(0, out, size, written);
    }
    virtual uint32 toUTF8(unsigned char* out, unsigned int size, unsigned int* written) const {
        return convert(0, out, size, written, 0, 1, 1, false,
                       [](T const& c, unsigned char* p, uint32 room) -> uint32 {
                           unsigned int n = 0;
                           // A count of 0 tells convert() that the character was not written,
                           // which ends the text there.
                           return c.toUTF8(p, room, &n) == HLIB_OK ? n : 0;
                       });
    }
    virtual uint32 toUTF16(unsigned char* out, unsigned int size, UTF16Type type, unsigned int* written) const {
        return toUTF16(0, out, size, type, written);
    }
    virtual uint32 toUTF16BE(unsigned char* out, unsigned int size, unsigned int* written) const {
        return toUTF16(0, out, size, UTF16BigEndian, written);
    }
    virtual uint32 toUTF16LE(unsigned char* out, unsigned int size, unsigned int* written) const {
        return utf16From(0, out, size, written, 0, true);
    }
    // This string's own size is passed as len, so strings with different element counts are
    // unequal even if their texts match up to the first null code point.
    virtual bool compare(HString const& other, CompareMode mode) const { return compare(0, this->size(), other, mode); }
    virtual bool compare(char const* s, CompareMode mode) const { return compare(0u, s, mode); }
    virtual bool compare(wchar_t const* s, CompareMode mode) const { return compare(0u, s, mode); }

    uint32 toWChar(unsigned int pos, wchar_t* out, unsigned int size, unsigned int* written) const {
        // The true argument makes a character that one wchar_t can't hold end the text with
        // HLIB_HSTRING_E_FULL, even if room is left.
        return convert(pos, out, size, written, 0, 1, 1, true, [](T const& c, wchar_t* p, uint32) -> uint32 {
            return c.toWChar(*p) == HLIB_OK ? 1u : 0u;
        });
    }

    uint32 toUTF16(unsigned int pos, unsigned char* out, unsigned int size, UTF16Type type,
                   unsigned int* written) const {
        // Cleared here as well as in convert(), because the argument checks below can return
        // before convert() is reached.
        if (written != nullptr) {
            *written = 0;
        }
        if (type != UTF16BigEndian && type != UTF16BigEndianWithBOM && type != UTF16LittleEndianWithBOM) {
            return HLIB_HSTRING_E_ARG;
        }
        if (type == UTF16BigEndian) {
            return utf16From(pos, out, size, written, 0, false);
        }
        // Four bytes are the mark plus the 2-byte terminator. Checking size and pos before the
        // mark is written leaves the output untouched on failure.
        if (out == nullptr || size < 4 || pos >= this->size()) {
            return HLIB_HSTRING_E_ARG;
        }
        const bool little = type == UTF16LittleEndianWithBOM;
        out[0] = little ? 0xFF : 0xFE;
        out[1] = little ? 0xFE : 0xFF;
        // The prefix of 2 makes convert() write after the mark and count it in written.
        return utf16From(pos, out, size, written, 2, little);
    }

    // len must be other's element count; true when other's text ends exactly where this text from pos ends.
    bool compare(unsigned int pos, unsigned int len, HString const& other, CompareMode mode) const {
        // An empty string has no valid pos, so it equals nothing here, not even another empty
        // string. The overloads for char and wchar_t text do match an empty string with an empty
        // text.
        if (other.size() != len || pos >= this->size()) {
            return false;
        }
        const T* a = this->data();
        const T* b = other.data();
        const uint32 na = this->size(), nb = other.size();
        for (uint32 i = pos, j = 0;; ++i, ++j) {
            const bool endA = i >= na || a[i].isNull();
            const bool endB = j >= nb || b[j].isNull();
            if (endA || endB) {
                // Equal only if both texts end at the same step; "ab" against "abc" stops here
                // with just one side ended.
                return endA && endB;
            }
            if (!same(a[i].get(), b[j].get(), mode)) {
                return false;
            }
        }
    }

    // Bytes of s are code points; 0x80 and above stand for U+FFFD.
    bool compare(unsigned int pos, char const* s, CompareMode mode) const {
        if (s == nullptr) {
            return false;
        }
        uint32 i = pos;
        for (;; ++i, ++s) {
            const bool endA = i >= this->size() || this->data()[i].isNull();
            if (endA || *s == '\0') {
                return endA && *s == '\0';
            }
            if (!same(this->data()[i].get(), T(*s).get(), mode)) {
                return false;
            }
        }
    }

    // Wide characters are code points; surrogate pairs are combined.
    bool compare(unsigned int pos, wchar_t const* s, CompareMode mode) const {
        if (s == nullptr) {
            return false;
        }
        uint32 i = pos;
        for (;; ++i) {
            const bool endA = i >= this->size() || this->data()[i].isNull();
            if (endA || *s == L'\0') {
                return endA && *s == L'\0';
            }
            T c;
            // Looking at s[1] stays within the text: s[0] is not the terminator, so s[1] is at
            // worst the terminator itself. A combined pair sets used to 2, and s then moves past
            // both halves.
            unsigned int used = 1;
            (void)c.fromWChar(s[0], s[1], &used);
            if (!same(this->data()[i].get(), c.get(), mode)) {
                return false;
            }
            s += used;
        }
    }

    HLIB_NODISCARD uint32 fromAscii(char const* s, unsigned int n) { return fromBytes(s, n); }
    HLIB_NODISCARD uint32 fromLatin1(char const* s, unsigned int n) { return fromBytes(s, n); }

    HLIB_NODISCARD uint32 fromWChar(wchar_t const* s, unsigned int n) {
        // Tested before clear(), so a null source leaves the present contents alone.
        if (s == nullptr) {
            return HLIB_HSTRING_E_ARG;
        }
        (void)this->clear();
        for (unsigned int i = 0; i < n && s[i] != L'\0';) {
            T c;
            // The last of the n characters is paired with a null instead of s[i + 1], so nothing
            // beyond n is read and a high surrogate there stays single.
            unsigned int used = 1;
            (void)c.fromWChar(s[i], i + 1 < n ? s[i + 1] : L'\0', &used);
            // The characters stored so far remain in the string when it fills up.
            if (this->push_back(c) != HLIB_OK) {
                return HLIB_HSTRING_E_FULL;
            }
            i += used;
        }
        return HLIB_OK;
    }

    // The index of sub's text (from sub's begin) in this string; this string's end when not found,
    // or the index of a null code point that ends this text first.
    uint32 findSub(HString const& sub) const {
        const T* sb = sub.begin();
        const T* se = sub.end();
        const uint32 n = this->size();
        // An empty sub counts as not found.
        if (sb == se) {
            return n;
        }
        const T* a = this->data();
        for (uint32 i = 0; i < n; ++i) {
            if (a[i].isNull()) {
                return i;
            }
            if (a[i] != *sb) {
                continue;
            }
            // A separate index is used so that after a mismatch the search resumes at i + 1.
            // Finding "aab" in "aaab" fails from 0 at the third character and then succeeds from
            // 1.
            uint32 k = i;
            for (const T* p = sb; p != se; ++p, ++k) {
                // This string ran out while sub still matched. Later starts have even fewer
                // elements left, so the search can stop at once.
                if (k >= n) {
                    return n;
                }
                if (a[k] != *p) {
                    break;
                }
                if (p + 1 == se) {
                    return i;
                }
            }
        }
        return n;
    }

protected:
    static bool same(uint32 a, uint32 b, CompareMode mode) {
        // Both sides are folded, so 0x41 and 0x61 are the same in this mode.
        if (mode == CompareNoCase) {
            return charcodec::asciiLower(a) == charcodec::asciiLower(b);
        }
        return a == b;
    }

    uint32 toSingleBytes(uint32 pos, char* out, unsigned int size, unsigned int* written, char substitute,
                         bool latin1) const {
        // The character's status is dropped and one byte is always reported, so an unrepresentable
        // character becomes the substitute and the conversion goes on. HJointString passes the
        // start of its current piece as pos.
        return convert(pos, out, size, written, 0, 1, 1, false,
                       [substitute, latin1](T const& c, char* p, uint32) -> uint32 {
                           (void)(latin1 ? c.toLatin1(*p, substitute) : c.toAscii(*p, substitute));
                           return 1u;
                       });
    }

    uint32 utf16From(uint32 pos, unsigned char* out, unsigned int size, unsigned int* written, uint32 prefix,
                     bool little) const {
        // Sizes are in bytes here, so both the terminator and the smallest step are 2.
        return convert(pos, out, size, written, prefix, 2, 2, false,
                       [little](T const& c, unsigned char* p, uint32 room) -> uint32 {
                           unsigned int n = 0;
                           const uint32 r = little ? c.toUTF16LE(p, room, &n) : c.toUTF16BE(p, room, &n);
                           return r == HLIB_OK ? n : 0u;
                       });
    }

    // Converts from element pos to the end or a null code point into out (size elements, of which
    // prefix are already written). Each step needs room for at least one unit beside the terminator;
    // without it the text is cut (HLIB_HSTRING_E_FULL). A character that does not fit the room left
    // ends the text quietly, unless cutOnNoFit.
    template <typename Out, typename Enc>
    uint32 convert(uint32 pos, Out* out, uint32 size, unsigned int* written, uint32 prefix, uint32 term,
                   uint32 unit, bool cutOnNoFit, Enc enc) const {
        if (written != nullptr) {
            *written = 0;
        }
        // This also keeps the subtraction for room below from wrapping. An empty string fails here
        // too, with written at 0 and no terminator stored.
        if (out == nullptr || size < prefix + term || pos >= this->size()) {
            return HLIB_HSTRING_E_ARG;
        }
        uint32 at = prefix;
        bool cut = false;
        const T* a = this->data();
        for (uint32 i = pos; i < this->size() && !a[i].isNull(); ++i) {
            // Throughout the loop at + term stays within size, provided enc returns no more than
            // room. With size 6, prefix 2 and term 2, the first UTF-16 unit has room 2 and moves
            // at to 4; the next has room 0, so the text is cut.
            const uint32 room = size - at - term;
            if (room < unit) {
                cut = true;
                break;
            }
            const uint32 n = enc(a[i], out + at, room);
            if (n == 0) {
                cut = cutOnNoFit;
                break;
            }
            at += n;
        }
        // Runs after a cut too, so the output is terminated whenever the argument check passed.
        for (uint32 k = 0; k < term; ++k) {
            out[at + k] = Out(0);
        }
        // The count includes prefix and terminator: "ab" as ASCII gives 3.
        if (written != nullptr) {
            *written = at + term;
        }
        return cut ? HLIB_HSTRING_E_FULL : HLIB_OK;
    }

    uint32 fromBytes(char const* s, unsigned int n) {
        if (s == nullptr) {
            return HLIB_HSTRING_E_ARG;
        }
        (void)this->clear();
        // Stops at a null byte even if n is larger, so n is an upper limit and not a required
        // length.
        for (unsigned int i = 0; i < n && s[i] != '\0'; ++i) {
            if (this->push_back(T(s[i])) != HLIB_OK) {
                return HLIB_HSTRING_E_FULL;
            }
        }
        return HLIB_OK;
    }
};

}  // namespace HLIB

#endif  // HLIB_HSTRING_H
