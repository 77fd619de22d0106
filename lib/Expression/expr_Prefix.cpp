#include "expr_Prefix.h"

#include <cstring>

namespace Expression {

double selectPrefix(double a, int& index) {
    index = PREFIX_NONE;
    while (a >= 999.5 && index < PREFIX_INFINITE) {
        a *= 0.001;
        ++index;
    }
    if (a < 1) {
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
    return static_cast<uint32>(n + 1);
}

}  // namespace Expression
