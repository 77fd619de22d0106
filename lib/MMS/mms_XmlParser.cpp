/*
 * Feeds an XML definition, from a file or from memory, block by block through expat into a
 * ParseHandler. Both Parse overloads check their arguments, settle which macros apply and pass
 * runParse a loop that supplies the blocks. Expat calls back into three plain functions that
 * forward elements and text to the handler. An error ends the loop early, and an exception from
 * the handler is held there and thrown again once expat has returned.
 */
#include "mms_XmlParser.h"

#include "mms_Function.h"
#include "mms_Result.h"

#include <expat.h>

#include <cstring>

namespace MMS {

// Defaults shared by all parses, used when a call brings no macros of its own.
T_MMS_SCRIPT_MACRO const* XmlParser::m_pMacros = nullptr;
uint32 XmlParser::m_macroSize = 0;

namespace {

// Definitions are fed to expat in blocks of this size, so no buffer grows with the document.
constexpr uint32 kBlockSize = 256;

// The pointer is the one given to XML_SetUserData, so both sides must keep using the type
// Parser::ParseHandler.
Parser::ParseHandler& handlerOf(void* handler) {
    return *static_cast<Parser::ParseHandler*>(handler);
}

// An expat parser with the handler's callbacks; released with the object.
class Expat {
public:
    // A null parser means expat could not get its memory. The constructor cannot return that, so
    // made() has to be asked before feed.
    explicit Expat(Parser::ParseHandler& handler) : m_parser(XML_ParserCreate(nullptr)) {
        if (m_parser != nullptr) {
            XML_SetUserData(m_parser, &handler);
            XML_SetElementHandler(m_parser, element_start, element_end);
            XML_SetCharacterDataHandler(m_parser, characters);
        }
    }
    ~Expat() {
        if (m_parser != nullptr) {
            XML_ParserFree(m_parser);
        }
    }
    // A copy would free the same parser twice.
    Expat(Expat const&) = delete;
    Expat& operator=(Expat const&) = delete;

    [[nodiscard]] bool made() const { return m_parser != nullptr; }
    // 0 when expat took the block and the handler recorded nothing; otherwise the recorded
    // error, or MMSP_E_PARSE.
    [[nodiscard]] uint32 feed(Parser::ParseHandler const& handler, char const* block, uint32 size, bool final) {
        bool const refused = XML_Parse(m_parser, block, int(size), final ? 1 : 0) == XML_STATUS_ERROR;
        // The handler's own error goes first: it can be set although expat accepted the block, and
        // it says more than a general parse failure.
        if (handler.getError() != 0) {
            return handler.getError();
        }
        return refused ? MMSP_E_PARSE : MMS_OK;
    }

private:
    XML_Parser m_parser;
};

// Holds the open file for the length of a parse and closes it on every way out, a rethrown
// exception included.
class File {
public:
    File() = default;
    ~File() {
        if (m_file != nullptr) {
            (void)mmsFileClose(m_file);
        }
    }
    File(File const&) = delete;
    File& operator=(File const&) = delete;

    [[nodiscard]] uint32 open(char const* directory, uint32 directoryLength, char const* fileName,
                              uint32 fileNameLength) {
        uint32 const dirLength = mmsStrnlen(directory, directoryLength);
        uint32 const nameLength = mmsStrnlen(fileName, fileNameLength);
        // The two extra bytes are the slash and the terminator: a directory of 4 characters and a
        // name of 5 need 11 bytes, with the slash at index 4 and the terminator at 10.
        uint64 const size = uint64(dirLength) + nameLength + 2;
        if (size > 0xFFFFFFFFu) {
            return MMSP_E_NOMEM;
        }
        char* path = static_cast<char*>(mmsMalloc(uint32(size)));
        if (path == nullptr) {
            return MMSP_E_NOMEM;
        }
        std::memcpy(path, directory, dirLength);
        path[dirLength] = '/';
        std::memcpy(path + dirLength + 1, fileName, nameLength);
        path[dirLength + 1 + nameLength] = '\0';
        uint32 const rc = mmsFileOpen(&m_file, path, MMS_FILE_READ | MMS_FILE_EXISTING);
        (void)mmsFree(path);
        // The path is needed only for the open call and is freed on success and failure alike;
        // every failure to open becomes MMSP_E_OPEN.
        return mmsFailed(rc) ? MMSP_E_OPEN : MMS_OK;
    }
    // Reads up to kBlockSize bytes, so the caller's block must be at least that large.
    [[nodiscard]] uint32 read(char* block, uint32* count) { return mmsFileRead(block, count, kBlockSize, m_file); }

private:
    T_MMS_FILE* m_file = nullptr;
};

// Makes the handler and the expat parser, runs the feeding loop and ends the document; an
// exception held by the handler is thrown again once the loop is done.
template <class Feed>
uint32 runParse(IField* field, char const* descName, uint32 descNameLength, char const* rootName,
                uint32 rootNameLength, BUILD_OPTION option, T_MMS_SCRIPT_MACRO const* macros, uint32 macroCount,
                Feed&& feed) {
    Parser::ParseHandler handler(field, descName, descNameLength, rootName, rootNameLength, option, macros,
                                 macroCount);
    // Declared after the handler and therefore destroyed before it, since expat keeps the
    // handler's address.
    Expat expat(handler);
    if (!expat.made()) {
        return MMSP_E_NOMEM;
    }
    handler.startDocument();
    uint32 const failure = feed(expat, handler);
    // A held exception outranks any error code and skips endDocument; unwinding still frees the
    // parser.
    if (std::exception_ptr const held = handler.heldException()) {
        std::rethrow_exception(held);
    }
    uint32 const ended = handler.endDocument();
    // The document is ended even after a failed feed, but the earlier failure is the one reported.
    return failure != MMS_OK ? failure : ended;
}

bool validOption(BUILD_OPTION option) {
    return option <= MMS_BUILD_FINISH;
}

} // namespace

// Expat is a C library, so no exception may travel through its frames. Each of the three callbacks
// catches everything and leaves it with the handler for runParse to throw again.
void element_start(void* handler, char const* name, char const** attributes) noexcept {
    try {
        handlerOf(handler).startElement(name, attributes);
    } catch (...) {
        handlerOf(handler).holdException(std::current_exception());
    }
}

void element_end(void* handler, char const* name) noexcept {
    try {
        handlerOf(handler).endElement(name);
    } catch (...) {
        handlerOf(handler).holdException(std::current_exception());
    }
}

// Expat passes text without a terminator, so length is the only bound, and one run of text may
// arrive in several calls.
void characters(void* handler, char const* text, int length) noexcept {
    try {
        handlerOf(handler).characters(text, length);
    } catch (...) {
        handlerOf(handler).holdException(std::current_exception());
    }
}

uint32 XmlParser::setScriptMacros(T_MMS_SCRIPT_MACRO const* macros, uint32 count) {
    if (macros == nullptr && count != 0) {
        return MMSP_E_ARG;
    }
    // Only the pointer is stored, so the array must outlive every parse that may use it. Null with
    // a count of 0 clears the defaults.
    m_pMacros = macros;
    m_macroSize = count;
    return MMS_OK;
}

uint32 XmlParser::Parse(IField* field, char const* descName, uint32 descNameLength, char const* rootName,
                        uint32 rootNameLength, char const* directory, uint32 directoryLength, char const* fileName,
                        uint32 fileNameLength, BUILD_OPTION option, T_MMS_SCRIPT_MACRO const* macros,
                        uint32 macroCount) {
    if (field == nullptr || rootName == nullptr || rootNameLength == 0 || directory == nullptr ||
        directoryLength == 0 || fileName == nullptr || fileNameLength == 0 || !validOption(option)) {
        return MMSP_E_ARG;
    }
    // Pointer and count are replaced together, so a count is never paired with another array.
    if (macros == nullptr || macroCount == 0) {
        macros = m_pMacros;
        macroCount = m_macroSize;
    }
    File file;
    uint32 const opened = file.open(directory, directoryLength, fileName, fileNameLength);
    if (opened != MMS_OK) {
        return opened;
    }
    return runParse(field, descName, descNameLength, rootName, rootNameLength, option, macros, macroCount,
                    [&file](Expat& expat, Parser::ParseHandler const& handler) -> uint32 {
                        char block[kBlockSize];
                        for (;;) {
                            uint32 count = 0;
                            if (mmsFailed(file.read(block, &count))) {
                                return MMSP_E_PARSE;
                            }
                            // A short read marks the end. A file of 600 bytes gives blocks of 256,
                            // 256 and a final 88; one of 512 bytes gives two full blocks and then
                            // an empty final one.
                            bool const final = count < kBlockSize;
                            uint32 const rc = expat.feed(handler, block, count, final);
                            if (rc != MMS_OK || final) {
                                return rc;
                            }
                        }
                    });
}

uint32 XmlParser::Parse(IField* field, char const* descName, uint32 descNameLength, char const* rootName,
                        uint32 rootNameLength, char const* xml, uint32 xmlLength, BUILD_OPTION option,
                        T_MMS_SCRIPT_MACRO const* macros, uint32 macroCount) {
    if (field == nullptr || rootName == nullptr || rootNameLength == 0 || xml == nullptr || xmlLength == 0 ||
        !validOption(option)) {
        return MMSP_E_ARG;
    }
    if (macros == nullptr || macroCount == 0) {
        macros = m_pMacros;
        macroCount = m_macroSize;
    }
    return runParse(field, descName, descNameLength, rootName, rootNameLength, option, macros, macroCount,
                    [xml, xmlLength](Expat& expat, Parser::ParseHandler const& handler) -> uint32 {
                        uint32 position = 0;
                        for (;;) {
                            uint32 n = 0;
                            // The text ends at xmlLength or at the first null character, whichever
                            // comes first. The bound is tested before the character is read, and
                            // blocks are passed from the caller's buffer without a copy.
                            while (n < kBlockSize && position + n < xmlLength && xml[position + n] != '\0') {
                                ++n;
                            }
                            // Looking ahead spares the empty last block: 512 characters give one
                            // block of 256 that is not final and a second that is.
                            bool const final = position + n >= xmlLength || xml[position + n] == '\0';
                            uint32 const rc = expat.feed(handler, xml + position, n, final);
                            if (rc != MMS_OK || final) {
                                return rc;
                            }
                            position += n;
                        }
                    });
}

} // namespace MMS
