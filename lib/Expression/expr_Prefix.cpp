/*
 * Scales a magnitude to an SI prefix and assembles display text piece by piece. selectPrefix
 * yields the index that TextBuilder::prefix turns into a letter, while add and number append to
 * one fixed buffer. A piece that does not fit sets a flag that stays set, so put later delivers
 * the whole text or an error.
 */
#include "expr_Prefix.h"

#include "expr_IExpression.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Expression {

double selectPrefix(double a, int& index, bool singleDownStep) {
    index = PREFIX_NONE;
    // The index bound also ends the loop for an infinity, which never shrinks.
    while (a >= 999.5 && index < PREFIX_INFINITE) {
        a *= 0.001;
        ++index;
    }
    if (a < 1) {
        // 0.00002 becomes 0.02 at index 7 here, but 20 at index 6 in the loop below.
        if (singleDownStep) {
            a *= 1000;
            --index;
            return a;
        }
        while (a < 1 && index >= 0) {
            a *= 1000;
            --index;
        }
    }
    return a;
}

uint32 putText(char* buffer, uint32 capacity, char const* text, size_t n) {
    if (buffer == nullptr) return 0;
    if (n >= capacity) {
        if (capacity > 0) buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    // Success counts the NUL, so even an empty text gives 1 and 0 can only mean failure.
    return static_cast<uint32>(n + 1);
}

TextBuilder& TextBuilder::add(char const* text) {
    const size_t n = std::strlen(text);
    if (m_n + n >= sizeof m_text) {
        m_overflow = true;
        return *this;
    }
    std::memcpy(m_text + m_n, text, n + 1);
    m_n += n;
    return *this;
}

TextBuilder& TextBuilder::add(char c) {
    const char text[2] = {c, '\0'};
    return add(text);
}

TextBuilder& TextBuilder::number(char const* format, double value) {
    const size_t room = sizeof m_text - m_n;
    const int w = std::snprintf(m_text + m_n, room, format, value);
    // snprintf returns the untruncated length; a cut number is taken back by restoring the NUL.
    if (w < 0 || static_cast<size_t>(w) >= room) {
        m_text[m_n] = '\0';
        m_overflow = true;
        return *this;
    }
    m_n += static_cast<size_t>(w);
    return *this;
}

TextBuilder& TextBuilder::prefix(int index) {
    if (index != PREFIX_NONE && index >= 0 && index < PREFIX_INFINITE) add(unit[index]);
    return *this;
}

uint32 TextBuilder::put(char* buffer, uint32 capacity, uint32& length) const {
    length = 0;
    if (m_overflow) {
        if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
        return EXPR_E_BUFFER;
    }
    length = putText(buffer, capacity, m_text, m_n);
    return length == 0 ? EXPR_E_BUFFER : 0;
}

bool hasDigit(double y) { return std::fmod(std::round(y), 10.0) != 0; }

}  // namespace Expression
