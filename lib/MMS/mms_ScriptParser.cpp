/*
 * Evaluates one integer expression held in a text, in which "$name" stands for a value from the
 * caller's table. A Scanner carries the table, the text, the read position and the result between
 * the calls: it is created first, then given its macros and its text, then parsed and asked for
 * the result. The parse pulls tokens one at a time from mms_yylex and folds them on a Stack of its
 * own, so only the final value goes back into the Scanner. Table and text are borrowed, not
 * copied, and must live until the parse is over.
 */
#include "mms_ScriptParser.h"

#include "hlib_ctype.h"
#include "hlib_str2value.h"
#include "mms_PureFunction.h"

#include <new>

namespace {

constexpr unsigned int kNullScanner = 0x80000000u;
constexpr unsigned int kNoMemory = 0x80000003u;

// A number token grows one character at a time while the text so far is a number; this caps the
// growth, so a long run of digits costs a bounded amount per token. No 32-bit number needs more,
// and the parse handler keeps no value text longer than this.
constexpr uint32 kMaxNumberText = 255;

struct Scanner {
    int32 result;
    T_MMS_SCRIPT_MACRO const* macros;
    uint32 macroCount;
    char const* text;
    uint32 length;
    uint32 position;
};

Scanner* scannerOf(void* scanner) {
    return static_cast<Scanner*>(scanner);
}

bool isNameStart(char c) {
    return hlib_isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || hlib_isdigit(static_cast<unsigned char>(c)) != 0;
}

// The table is searched from the front, so the first of two equal names wins. An unknown or empty
// name counts as 0 and is not an error.
int32 macroValue(Scanner const& s, char const* name, uint32 length) {
    if (length == 0 || s.macros == nullptr) {
        return 0;
    }
    for (uint32 i = 0; i < s.macroCount; ++i) {
        char const* candidate = s.macros[i].name;
        // Measuring up to length + 1 bytes rules out longer names: for "ab" the candidate "abc"
        // measures 3, not 2, and is passed over before the bytes are compared.
        if (candidate != nullptr && mmsPureStrnlen(candidate, length + 1) == length &&
            mmsPureMemcmp(candidate, name, length) == 0) {
            return s.macros[i].value;
        }
    }
    return 0;
}

// ---- the parser's stack

enum : uint8 { kOperand, kOpen, kPlus, kMinus, kTimes, kDivide, kModulo };

struct Entry {
    uint32 value;
    uint8 kind;
};

// Meaningful for operators only, since every other kind would also get 2; reduce asks isOperator
// first.
int precedence(uint8 kind) {
    return kind == kPlus || kind == kMinus ? 1 : 2;
}

// Relies on the order of the enum: a kind that is not an operator must stand before kPlus.
bool isOperator(uint8 kind) {
    return kind >= kPlus;
}

// Sums, differences and products are taken unsigned, where overflow is defined to wrap: 0x7fffffff
// + 1 gives 0x80000000, the smallest integer once it is read as signed.
uint32 apply(uint8 op, uint32 a, uint32 b) {
    int32 const sa = static_cast<int32>(a);
    int32 const sb = static_cast<int32>(b);
    switch (op) {
    case kPlus:
        return a + b;
    case kMinus:
        return a - b;
    case kTimes:
        return a * b;
    case kDivide:
        if (sb == 0) {
            return 0;
        }
        // The one quotient that does not fit: it would trap.
        if (sb == -1) {
            // For 0x80000000 this gives 0x80000000 again; for other values it is the plain
            // negation.
            return 0u - a;
        }
        return static_cast<uint32>(sa / sb);
    default:
        if (sb == 0 || sb == -1) {
            return 0;
        }
        return static_cast<uint32>(sa % sb);
    }
}

// Entries live in the object itself until the first growth, so an ordinary expression needs no
// heap. Copying is deleted because a copied m_items would point into the other object or free its
// block a second time.
class Stack {
public:
    Stack() = default;
    Stack(Stack const&) = delete;
    Stack& operator=(Stack const&) = delete;
    ~Stack() {
        if (m_items != m_local) {
            (void)mmsPureFree(m_items);
        }
    }

    [[nodiscard]] bool push(uint8 kind, uint32 value) {
        if (m_size == m_capacity && !grow()) {
            return false;
        }
        m_items[m_size++] = Entry{value, kind};
        return true;
    }
    // Folds "operand operator operand" at the top while the operator binds at least as tightly
    // as minimum (0 folds every operator down to the nearest open parenthesis).
    void reduce(int minimum) {
        // Equal precedence folds too, which groups operators to the left: the second "-" of 8-3-2
        // first turns 8-3 into 5. In 1+2*3 the "*" asks for 2, so the "+" stays pending until the
        // end, where 2*3 folds first and then 1+6.
        while (m_size >= 3 && isOperator(m_items[m_size - 2].kind) &&
               precedence(m_items[m_size - 2].kind) >= minimum) {
            Entry& left = m_items[m_size - 3];
            left.value = apply(m_items[m_size - 2].kind, left.value, m_items[m_size - 1].value);
            m_size -= 2;
        }
    }
    // "( operand" at the top becomes the operand.
    [[nodiscard]] bool closeParenthesis() {
        if (m_size < 2 || m_items[m_size - 2].kind != kOpen) {
            return false;
        }
        // The operand takes the place of the parenthesis, so a closed group looks like a plain
        // number to whatever lies below it.
        m_items[m_size - 2] = m_items[m_size - 1];
        --m_size;
        return true;
    }
    [[nodiscard]] bool single(uint32* value) const {
        // A parenthesis left open keeps its entry, so "(1" ends with two entries and is refused
        // here.
        if (m_size != 1 || m_items[0].kind != kOperand) {
            return false;
        }
        *value = m_items[0].value;
        return true;
    }

private:
    bool grow() {
        if (m_capacity >= MMS_YY_MAX_DEPTH) {
            return false;
        }
        // The capacity runs 200, 400, 800, 1600, 3200, 6400 and then 10000, where doubling would
        // pass the limit.
        uint32 const next = m_capacity * 2 < MMS_YY_MAX_DEPTH ? m_capacity * 2 : MMS_YY_MAX_DEPTH;
        void* block = mmsPureMalloc(next * uint32(sizeof(Entry)));
        if (block == nullptr) {
            return false;
        }
        Entry* items = new (block) Entry[next];
        for (uint32 i = 0; i < m_size; ++i) {
            items[i] = m_items[i];
        }
        if (m_items != m_local) {
            (void)mmsPureFree(m_items);
        }
        m_items = items;
        m_capacity = next;
        return true;
    }

    Entry m_local[MMS_YY_INITIAL_DEPTH];
    Entry* m_items = m_local;
    uint32 m_size = 0;
    uint32 m_capacity = MMS_YY_INITIAL_DEPTH;
};

// kOperand serves as the answer for a token that is no operator.
uint8 operatorOf(int token) {
    switch (token) {
    case '+':
        return kPlus;
    case '-':
        return kMinus;
    case '*':
        return kTimes;
    case '/':
        return kDivide;
    case '%':
        return kModulo;
    default:
        return kOperand;
    }
}

// Alternates between two states, expecting an operand and expecting what follows one. There is no
// sign operator: "-$a" is refused, "0-$a" is not.
bool parse(void* scanner, uint32* result) {
    Stack stack;
    bool expectOperand = true;
    for (;;) {
        int value = 0;
        int const token = mms_yylex(&value, scanner);
        if (expectOperand) {
            if (token == MMS_YY_NUMBER) {
                if (!stack.push(kOperand, static_cast<uint32>(value))) {
                    return false;
                }
                expectOperand = false;
            } else if (token == '(') {
                if (!stack.push(kOpen, 0)) {
                    return false;
                }
            } else {
                return false;
            }
            continue;
        }
        uint8 const op = operatorOf(token);
        if (op != kOperand) {
            // Whatever binds at least as tightly is folded before the new operator is pushed, so
            // its left operand is already complete.
            stack.reduce(precedence(op));
            if (!stack.push(op, 0)) {
                return false;
            }
            expectOperand = true;
        } else if (token == ')') {
            // The fold stops at the open parenthesis, which is no operator. expectOperand stays
            // false, because the closed group is itself an operand.
            stack.reduce(0);
            if (!stack.closeParenthesis()) {
                return false;
            }
        } else if (token == MMS_YY_END) {
            stack.reduce(0);
            return stack.single(result);
        } else {
            return false;
        }
    }
}

} // namespace

extern "C" {

unsigned int mms_yylex_init(void** scanner) {
    if (scanner == nullptr) {
        return kNullScanner;
    }
    *scanner = nullptr;
    void* block = mmsPureMalloc(sizeof(Scanner));
    if (block == nullptr) {
        return kNoMemory;
    }
    *scanner = new (block) Scanner{0, nullptr, 0, nullptr, 0, 0};
    return 0;
}

unsigned int mms_setScriptMacros(T_MMS_SCRIPT_MACRO const* macros, unsigned int count, void* scanner) {
    if (scanner == nullptr) {
        return kNullScanner;
    }
    scannerOf(scanner)->macros = macros;
    scannerOf(scanner)->macroCount = macros == nullptr ? 0 : count;
    return 0;
}

// Rewinds the scanner and clears the old result but leaves the macros, so one scanner can evaluate
// several texts in turn.
unsigned int mms_initializeLexicalAnalyzer(char const* text, unsigned int length, void* scanner) {
    if (scanner == nullptr) {
        return kNullScanner;
    }
    Scanner& s = *scannerOf(scanner);
    s.text = text;
    s.length = text == nullptr ? 0 : length;
    s.position = 0;
    s.result = 0;
    return 0;
}

// Each parse needs its text set anew: a second call reads on from where the first stopped, which
// after a success is the end, and so it is refused and the result cleared.
int mms_yyparse(void* scanner) {
    if (scanner == nullptr) {
        return 1;
    }
    uint32 result = 0;
    if (!parse(scanner, &result)) {
        mms_yyerror(scanner, "syntax error");
        return 1;
    }
    scannerOf(scanner)->result = static_cast<int32>(result);
    return 0;
}

int mms_getScriptParseResult(void* scanner) {
    return scanner == nullptr ? 0 : scannerOf(scanner)->result;
}

unsigned int mms_yylex_destroy(void* scanner) {
    (void)mmsPureFree(scanner);
    return 0;
}

int mms_yylex(int* value, void* scanner) {
    if (scanner == nullptr) {
        return MMS_YY_END;
    }
    Scanner& s = *scannerOf(scanner);
    while (s.position < s.length && (s.text[s.position] == ' ' || s.text[s.position] == '\t')) {
        ++s.position;
    }
    if (s.position >= s.length) {
        return MMS_YY_END;
    }
    char const* at = s.text + s.position;
    switch (*at) {
    // Line breaks and angle brackets end the expression just as a zero byte does: "$a>$b" gives
    // the value of $a and the rest is not read.
    case '\0':
    case '\n':
    case '\r':
    case '<':
    case '>':
        ++s.position;
        // The end stays the end, however often it is asked for.
        s.length = s.position;
        return MMS_YY_END;
    case '%':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '/':
        ++s.position;
        return *at;
    // A "$" without a name after it is the number 0 and uses up one character only, so in "$1" the
    // digit becomes a second number and the parser refuses the text.
    case '$': {
        uint32 n = 0;
        uint32 const room = s.length - s.position - 1;
        if (room > 0 && isNameStart(at[1])) {
            n = 1;
            while (n < room && isNameChar(at[1 + n])) {
                ++n;
            }
        }
        s.position += 1 + n;
        if (value != nullptr) {
            *value = macroValue(s, at + 1, n);
        }
        return MMS_YY_NUMBER;
    }
    default:
        break;
    }
    // A number: as long as the text so far is accepted.
    uint32 accepted = 0;
    uint32 bits = 0;
    CATEGORY_HLIB_TYPE category = CATEGORY_HLIB_UINT;
    uint32 const room = s.length - s.position;
    while (accepted < room && accepted < kMaxNumberText && at[accepted] != '\0') {
        uint32 nextBits = 0;
        CATEGORY_HLIB_TYPE nextCategory = CATEGORY_HLIB_UINT;
        // Each try converts the text from its start with one more character, and the first failure
        // ends the token with the last accepted value. A number form is therefore reached only if
        // all its shorter beginnings are accepted too.
        if (HLIB_FAILED(hlib_str2value(&nextBits, &nextCategory, at, accepted + 1))) {
            break;
        }
        bits = nextBits;
        category = nextCategory;
        ++accepted;
    }
    // If not even one character was accepted, the position stays and the token is the number 0.
    // The parser then expects an operator, gets a number again from the same place and refuses, so
    // the parse still ends.
    s.position += accepted;
    if (value != nullptr) {
        *value = accepted == 0 || category == CATEGORY_HLIB_FLOAT ? 0 : static_cast<int>(bits);
    }
    return MMS_YY_NUMBER;
}

void mms_yyerror(void* scanner, char const* /*message*/) {
    if (scanner != nullptr) {
        scannerOf(scanner)->result = 0;
    }
}

int mms_yywrap(void* /*scanner*/) {
    return 1;
}

} // extern "C"
