// The state of one XML definition parse: turns the elements expat reports into the field's build
// calls (root, collections, parameters with their values) and records the one kind of failure
// that ends a parse, a refused "function" element. Everything else that is refused is dropped.
#ifndef MMS_PARSEHANDLER_H
#define MMS_PARSEHANDLER_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "mms_CommonFunction.h"
#include "mms_ScriptParser.h"

#include <exception>

namespace MMS {

class IField;

// What an XML parse does with the field's build.
enum BUILD_OPTION : uint32 {
    MMS_BUILD_NONE = 0,    // neither starts nor ends it
    MMS_BUILD_START = 1,   // startBuild at the "function" element
    MMS_BUILD_LINK = 2,    // and linkBuild(1) at the end of the document
    MMS_BUILD_FINISH = 3,  // and finishBuild(1) at the end of the document
};

namespace Parser {

// The value elements of a parameter; bit n of T_PRM_INFO::taken stands for element n.
enum CATEGORY_PRM_ATTRIB : uint32 {
    PRM_ATTRIB_MINIMUM = 0,
    PRM_ATTRIB_MAXIMUM,
    PRM_ATTRIB_DEFAULT,
    PRM_ATTRIB_STEP,
    PRM_ATTRIB_NOMINAL,
    PRM_ATTRIB_UNIT,
    PRM_ATTRIB_SCALING,
    PRM_ATTRIB_KIND,
    PRM_ATTRIB_NAMEFORMAT,
};

class ParseHandler {
public:
    // The parameter being collected.
    struct T_PRM_INFO {
        CATEGORY_PRM_ATTRIB target;
        uint32 taken;
        char text[256];
        char name[24];
        uint32 type;
        uint32 arraySize;
        HVariant minimum;
        HVariant maximum;
        HVariant defaultValue;
        HVariant step;
        HVariant nominal;
        char unit[24];
        uint32 scaling;
        uint32 kind;
        char nameFormat[65];
    };

    // Names are taken up to their length or a zero byte, at most 23 characters; null is empty.
    // The macro table is the caller's and must outlive the handler.
    ParseHandler(IField* field, char const* descName, uint32 descNameLength, char const* rootName,
                 uint32 rootNameLength, BUILD_OPTION option, T_MMS_SCRIPT_MACRO const* macros,
                 uint32 macroCount);
    ParseHandler(ParseHandler const&) = delete;
    ParseHandler& operator=(ParseHandler const&) = delete;

    void startDocument();
    // Ends the build as the option asks: 0, or the translated failure.
    [[nodiscard]] uint32 endDocument();
    void startElement(char const* name, char const** attributes);
    void endElement(char const* name);
    void characters(char const* text, int length);

    // The recorded error, 0 when none.
    [[nodiscard]] uint32 getError() const { return m_error; }
    // Records code unless an error is recorded already.
    void setImportantError(uint32 code);
    // Skips the element just started, with everything inside it.
    void enterIgnoringState();
    void exitIgnoringState();
    static void initPrmInfo(T_PRM_INFO* info);
    // 0x80000000 for a name that is not a value element.
    [[nodiscard]] static uint32 getTargetFromElmName(CATEGORY_PRM_ATTRIB* out, char const* elementName);

    // An exception from the field, held while expat's frames are on the stack; once one is held,
    // the handler does nothing more.
    void holdException(std::exception_ptr e);
    [[nodiscard]] std::exception_ptr heldException() const { return m_exception; }

private:
    enum State : uint8 { kBefore, kFunction, kTree, kParameter, kValue, kSkipping };

    void startFunction(char const** attributes);
    void startCollection(char const** attributes);
    void startParameter(char const** attributes);
    void endValue();
    void endParameter();
    [[nodiscard]] uint32 unsignedAttribute(char const** attributes, char const* name) const;
    [[nodiscard]] uint32 arraySizeAttribute(char const** attributes) const;

    IField* m_field;
    char m_descName[24];
    char m_rootName[24];
    BUILD_OPTION m_option;
    T_MMS_SCRIPT_MACRO const* m_macros;
    uint32 m_macroCount;
    uint32 m_fast[kMaxAddressLevels];
    uint32 m_depth;
    State m_state;
    State m_returnState;
    uint32 m_skipDepth;
    uint32 m_error;
    T_PRM_INFO m_prm;
    std::exception_ptr m_exception;
};

} // namespace Parser

} // namespace MMS

#endif // MMS_PARSEHANDLER_H
