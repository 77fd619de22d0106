// Feeds arbitrary bytes to a command tokenizer in chunks, as the server does, and runs every
// complete command's tokens through every element kind, their encodings and the key look-ups.
// Each complete command is also bound to the command its word names and run on default models,
// and its reply or error line written.
// Checked besides crashes: the tokenizer's limits, reads inside the stored code points (the
// reserve behind them is poisoned), writes inside the output stream, no line end inside an
// encoded value, a reply or error line ending in its one line end, and no block left on the heap.
#include "../scp_CommandTestSupport.h"
#include "../scp_TestHeap.h"
#include "scp_ScpDecoderJSON.h"
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpElementAlNum.h"
#include "scp_ScpElementArray.h"
#include "scp_ScpElementBinary.h"
#include "scp_ScpElementCodec.h"
#include "scp_ScpElementDecimal.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementParameter.h"
#include "scp_ScpElementString.h"

#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace SCP;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkLimits(const ScpAbstractDecoder& d) {
    const UnicodeJointString& t = d.getDataTable();
    check(t.getPieceCount() <= ScpAbstractDecoder::kMaxTokens);
    check(t.size() <= ScpAbstractDecoder::kMaxCodePoints);
    check(d.getKeyTable().size() <= ScpDecoderJSON::kMaxKeys);
    check(d.getCarryCount() < 6);
    const uint32* top = t.getTopOffset();
    for (uint32 i = 0; top != nullptr && i <= t.getPieceCount(); ++i) check(top[i] <= t.size());
    for (uint32 k = 0; k < d.getKeyTable().size(); ++k) {
        const uint32 v = d.getKeyTable().getValueIndex(k);
        check(v == ScpUnicodeStringTable::kNone || v < ScpAbstractDecoder::kMaxPieces);
    }
}

// One output stream of exactly 1000 bytes, so a write past it is a heap overflow.
std::vector<unsigned char>& streamMemory() {
    static std::vector<unsigned char> memory(1000);
    return memory;
}

void encodeOnce(const ScpElement& e, ScpFormat f, ScpEncoding enc) {
    std::vector<unsigned char>& memory = streamMemory();
    ScpOutputStream stream;
    stream.attach(memory.data(), static_cast<uint32>(memory.size()));
    (void)e.encode(f, enc, stream);
    check(stream.count() <= memory.size());
    for (uint32 i = 0; i < stream.count(); ++i) check(memory[i] != '\n' && memory[i] != '\r');
}

void encodeEverywhere(const ScpElement& e) {
    encodeOnce(e, SCP_FORMAT_RAW, SCP_ENCODING_ASCII);
    encodeOnce(e, SCP_FORMAT_RAW, SCP_ENCODING_UTF8);
    encodeOnce(e, SCP_FORMAT_JSON, SCP_ENCODING_ASCII);
    encodeOnce(e, SCP_FORMAT_JSON, SCP_ENCODING_UTF8);
}

// Every element kind, made once per input and cleared before each token.
struct Kinds {
    ScpElementAlNum alnum;
    ScpElementString text;
    ScpElementString shortText{10};
    ScpElementInteger integer;
    ScpElementDecimal decimal;
    ScpElementMeter meter;
    ScpElementSubAddress sub;
    ScpElementParameter parameter;
    ScpElementBinary binary;
    ScpElementArray<ScpElementString> strings{2};
    ScpElementArray<ScpElementParameter> parameters{2};
    ScpElementArray<ScpElementInteger> integers{2};
    ScpElementArray<ScpElementMeter> meters{2};
};

void decodeAndEncode(ScpElement& e, const UnicodeJointString& tokens) {
    (void)e.initialize("tag");
    (void)e.decode(tokens);
    if (e.isSet()) encodeEverywhere(e);
    (void)e.clear();
}

// The single-token kinds on the token at the read position.
void everySingleKind(Kinds& k, const UnicodeJointString& tokens) {
    const elementcodec::Token token = elementcodec::currentToken(tokens);
    check(token.first >= tokens.data() && token.last <= tokens.data() + tokens.size() && token.first <= token.last);
    ScpElement* singles[] = {&k.alnum, &k.text,  &k.shortText, &k.integer,
                             &k.decimal, &k.meter, &k.sub,       &k.parameter};
    for (ScpElement* e : singles) decodeAndEncode(*e, tokens);
}

// A binary block reads on to the end of the data table; its bytes are written alike in every
// format and encoding, and list elements take the tokens after it: both once per command, from token first.
void blockAndListKinds(Kinds& k, UnicodeJointString& tokens, uint32 first, uint32 count) {
    tokens.setCurrentPiece(first);
    (void)k.binary.decode(tokens);
    check(k.binary.getDecodedCount() <= ScpElementBinary::kDecodeSize);
    // A reply carries the decoded bytes only.
    const unsigned char* block = nullptr;
    if (k.binary.isSet() && k.binary.data(block) == HLIB_OK && k.binary.getDecodedCount() > 0) {
        ScpElementBinary reply("datablock", block, k.binary.getDecodedCount());
        encodeOnce(reply, SCP_FORMAT_RAW, SCP_ENCODING_ASCII);
    }
    (void)k.binary.clear();
    ScpElement* arrays[] = {&k.strings, &k.parameters, &k.integers, &k.meters};
    for (ScpElement* a : arrays) {
        (void)a->initialize("tag");
        for (uint32 i = first; i < count + 1 && i < first + 3; ++i) {
            tokens.setCurrentPiece(i);
            (void)a->decode(tokens);
        }
        encodeEverywhere(*a);
        (void)a->clear();
    }
}

// The data table's reserve past its stored code points is poisoned while the elements read, so a
// read there is reported as an overflow.
class PoisonedReserve {
public:
    explicit PoisonedReserve(const UnicodeJointString& t)
        : m_first(t.data() + t.size()), m_bytes((t.capacity() - t.size()) * sizeof(HLIB::HUnicode)) {
        ASAN_POISON_MEMORY_REGION(m_first, m_bytes);
    }
    ~PoisonedReserve() { ASAN_UNPOISON_MEMORY_REGION(m_first, m_bytes); }

private:
    const void* m_first;
    size_t m_bytes;
};

// Default models and one session, as the server hands them to a command.
struct Models {
    ScpParameter parameter;
    ScpDeviceController device;
    ScpMeter meter;
    ScpFileController file;
    ScpSessionData session;
    ScpInfoAccessor info{device, parameter, meter, file, session};
    Models() { check(session.initialize(2) == 0 && session.start() == 0); }
};

void checkLine(const ScpOutputStream& stream) {
    const std::vector<unsigned char>& memory = streamMemory();
    check(stream.count() > 0 && stream.count() <= memory.size() && memory[stream.count() - 1] == '\n');
    for (uint32 i = 0; i + 1 < stream.count(); ++i) check(memory[i] != '\n' && memory[i] != '\r');
}

void runCommand(Models& m, ScpAbstractDecoder& d) {
    const std::vector<std::string> tokens = scp_test::tokensOf(d);
    std::string word;
    if (d.getKeyTable().size() != 0) {
        const uint32 pos = d.getKeyTable().findValueIndex("command");
        if (pos < tokens.size()) word = tokens[pos];
    } else if (!tokens.empty()) {
        word = tokens[0];
    }
    std::vector<unsigned char>& memory = streamMemory();
    ScpOutputStream stream;
    stream.attach(memory.data(), static_cast<uint32>(memory.size()));
    const IScpServerCommandFactory* f = scp_test::findFactory(word);
    if (f == nullptr) {
        check(ScpServerError::makeError(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, stream, SCP_E_UNKNOWN_COMMAND, nullptr) == 0);
        checkLine(stream);
        return;
    }
    ScpServerCommand* c = f->create();
    check(c != nullptr);
    uint32 r = c->receive(0, d.getKeyTable(), d.getDataTable(), m.info);
    const ScpFormat format = static_cast<ScpFormat>(m.session.getScpFormat());
    const ScpEncoding encoding = static_cast<ScpEncoding>(m.session.getEncoding());
    if (!HLIB_FAILED(r)) {
        const uint32 made = c->makeReply(format, encoding, stream, r == 1 || r == 2 ? r : 0);
        if (made != 0) r = made;
    }
    if (HLIB_FAILED(r)) check(ScpServerError::makeError(format, encoding, stream, r, f->getCommandName()) == 0);
    checkLine(stream);
    check(f->destroy(c) == 0);
    m.session.releaseReplacedDecoder();
}

void exercise(Kinds& kinds, ScpAbstractDecoder& d, Models* models = nullptr) {
    UnicodeJointString& tokens = d.getDataTable();
    const PoisonedReserve poisoned(tokens);
    const uint32 count = tokens.getPieceCount();
    // An empty command (a line end alone) holds nothing to read.
    if (tokens.empty() && d.getKeyTable().size() == 0) return;
    // Every complete token, the unfinished piece after them and a position past every start.
    for (uint32 k = 0; k <= count + 1 && k < ScpAbstractDecoder::kMaxPieces + 1; ++k) {
        tokens.setCurrentPiece(k);
        everySingleKind(kinds, tokens);
    }
    if (count > 0) blockAndListKinds(kinds, tokens, count > 1 ? 1 : 0, count);
    static const char* const tags[] = {"command", "address", "x", "y", "value", "text", "data", "eventid"};
    const ScpUnicodeStringTable& keys = d.getKeyTable();
    for (const char* tag : tags) {
        (void)keys.findPos(tag);
        const uint32 v = keys.findValueIndex(tag);
        if (v != ScpUnicodeStringTable::kNone && v < count) {
            tokens.setCurrentPiece(v);
            decodeAndEncode(kinds.text, tokens);
        }
    }
    if (models != nullptr) runCommand(*models, d);
    tokens.setCurrentPiece(0);
}

// The server's rule: after a command or a structure error the rest is fed again; after a stop
// the bad byte is skipped and decoding goes on with the same chunk, unless the stop left a cut
// sequence in the carry, which is the rest of the chunk.
void feed(Kinds& kinds, Models& models, ScpAbstractDecoder& d, const std::vector<unsigned char>& chunk) {
    uint32 off = 0;
    const uint32 n = static_cast<uint32>(chunk.size());
    while (off < n) {
        unsigned int consumed = 0;
        const uint32 r = d.decode(chunk.data() + off, n - off, consumed);
        check(consumed <= n - off);
        checkLimits(d);
        off += consumed;
        if (r == ScpAbstractDecoder::kComplete) {
            check(consumed > 0);
            exercise(kinds, d, &models);
            (void)d.clearAll();
        } else if (HLIB_FAILED(r)) {
            check(consumed > 0);
        } else if (r == ScpAbstractDecoder::kStopped) {
            if (d.getCarryCount() > 0) break;
            ++off;
        } else {
            check(r == ScpAbstractDecoder::kGoOn && off == n);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    scp_test::CountingHeap& heap = scp_test::testHeap();
    {
        const bool json = (data[0] & 1) != 0;
        uint32 seed = data[0] >> 1;
        Kinds kinds;
        Models models;
        std::unique_ptr<ScpAbstractDecoder> decoder;
        if (json) {
            decoder.reset(new ScpDecoderJSON);
        } else {
            decoder.reset(new ScpDecoderRAW);
        }
        size_t pos = 1;
        while (pos < size) {
            seed = seed * 1103515245u + 12345u;
            size_t len = 1 + (seed >> 16) % 97;
            if (len > size - pos) len = size - pos;
            feed(kinds, models, *decoder, std::vector<unsigned char>(data + pos, data + pos + len));
            pos += len;
        }
        // Whatever is left when the connection ends.
        exercise(kinds, *decoder);
    }
    check(heap.liveBlocks() == 0);
    return 0;
}
