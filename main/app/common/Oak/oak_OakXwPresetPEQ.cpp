#include "oak_OakXwPresetPEQ.h"

namespace OAK {

unsigned utf8CharSize(char leadByte) {
    unsigned char b = static_cast<unsigned char>(leadByte);
    if (b < 0x80) {
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        return 2;
    }
    if ((b & 0xF0) == 0xE0) {
        return 3;
    }
    if ((b & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

std::string truncateUTF8(std::string const& text, uint64 maxBytes) {
    uint64 total = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        total += utf8CharSize(text[i]);
        if (total > maxBytes) {
            break;
        }
    }
    return text.substr(0, i);
}

}  // namespace OAK
