// Feeds arbitrary bytes to the event service's decoders and answer sizing, checks that an
// answer written into a view of exactly that size fits, and runs the event text functions over
// the same bytes as text, with and without a length and with small output buffers.
#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_EventMessenger.h"
#include "comctrl_EventText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "comctrl_FuzzLogHooks.h"

namespace {

// A view over a heap block of exactly its size.
class ExactView final : public ComControl::IWriteBuffer {
public:
    explicit ExactView(unsigned size) : m_bytes(size), m_used(0) {}
    unsigned size() const override { return static_cast<unsigned>(m_bytes.size()) - m_used; }
    uint32 put(unsigned offset, unsigned char byte) override {
        if (offset >= size()) return 0x80000006u;
        m_bytes[m_used + offset] = byte;
        return 0;
    }
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override {
        if (uint64_t(offset) + length > size()) return 0x80000006u;
        if (length > 0) std::memcpy(&m_bytes[m_used + offset], data, length);
        if (written != nullptr) *written = length;
        return 0;
    }
    unsigned char* exportableArea(unsigned offset, unsigned length) override {
        if (uint64_t(offset) + length > size() || length == 0) return nullptr;
        return &m_bytes[m_used + offset];
    }
    uint32 finish(unsigned length) override {
        if (length > size()) return 0x80000006u;
        m_used += length;
        return 0;
    }

private:
    std::vector<unsigned char> m_bytes;
    unsigned m_used;
};

class Executor final : public ComControl::IEventExecutor {
public:
    uint32 execute(unsigned, const char* name, const char* text) override {
        // Both must be readable C strings when given.
        volatile size_t n = (name != nullptr ? std::strlen(name) : 0) + std::strlen(text);
        (void)n;
        return name != nullptr && name[0] == 'F' ? 0x80000000u : 0;
    }
};

void eventService(const unsigned char* data, unsigned length) {
    unsigned answer = 0;
    if (ComControl::EventMessengerProtocol::GetAnswerSize(&answer, 0x11, data, length) != 0) return;
    Executor executor;
    unsigned tag = 0;
    const char* name = nullptr;
    const char* text = nullptr;
    const uint32 r =
        ComControl::EventMessengerProtocol::Decode_Event(data, length, &executor, 16, &tag, &name, &text);
    if (r == 0) {
        // The answer of a request that ran fits a view of exactly the size announced.
        ExactView view(answer);
        unsigned size = 0;
        if (ComControl::EventMessengerProtocol::Encode_EventAnswer(view, &size, tag, name, text, 0) != 0 ||
            size != answer) {
            std::abort();
        }
    }
    unsigned result = 0;
    (void)ComControl::EventMessengerProtocol::Decode_EventAnswer(data, length, &tag, &name, &text, &result);
}

void eventText(const char* text, unsigned length) {
    char out[64];
    unsigned n = 0;
    for (unsigned size : {1u, 7u, 64u}) {
        (void)ComControl::evtpAttachEscapeSequence(out, size, text, length, &n);
        if (n > size) std::abort();
        (void)ComControl::evtpRemoveEscapeSequence(out, size, text, length, &n);
        if (n > size) std::abort();
        (void)ComControl::evtpEncodeStringEx(out, size, "Key1", text, length, &n);
        if (n > size) std::abort();
        unsigned char bytes[8];
        (void)ComControl::evtpDecodeStream<unsigned char>(bytes, size < 8 ? size : 8, text, length, &n);
    }
    const char* key = nullptr;
    const char* value = nullptr;
    unsigned keyLength = 0, valueLength = 0, consumed = 0;
    unsigned at = 0;
    // Every pair of the text, as a caller walks it.
    for (int guard = 0; guard < 256; ++guard) {
        const unsigned rest = length != 0 ? length - at : 0;
        if (length != 0 && rest == 0) break;
        if (ComControl::evtpParseCommand(&key, &keyLength, &value, &valueLength, text + at, rest, &consumed) != 0) break;
        if (consumed == 0 || (length != 0 && consumed > rest)) std::abort();
        // A length of 0 means "up to the terminator" to the evtp functions: an empty value is not
        // passed on as one, as a caller of a bounded text must do.
        if (valueLength != 0) (void)ComControl::evtpRemoveEscapeSequence(out, sizeof(out), value, valueLength, &n);
        at += consumed;
        if (length == 0 && text[at] == '\0') break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    // The decoders read exactly the message: a heap block of its length.
    std::vector<unsigned char> message(data, data + size);
    eventService(message.empty() ? nullptr : message.data(), static_cast<unsigned>(size));
    // As a text: bounded by a length, and terminated.
    std::vector<char> bounded(data, data + size);
    if (!bounded.empty()) eventText(bounded.data(), static_cast<unsigned>(bounded.size()));
    std::vector<char> terminated(data, data + size);
    terminated.push_back('\0');
    eventText(terminated.data(), 0);
    return 0;
}
