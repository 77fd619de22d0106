// Builds a root of a field from an XML definition, read from a file or from memory with expat.
// Numeric texts are plain numbers or integer expressions over named macros ("$NAME").
#ifndef MMS_XMLPARSER_H
#define MMS_XMLPARSER_H

#include "hlib_defs.h"
#include "mms_ParseHandler.h"
#include "mms_ParserFunction.h"
#include "mms_ScriptParser.h"

namespace MMS {

class IField;

// expat's callbacks: they forward to the handler given as user data. An exception thrown below
// them is held by the handler and thrown again once expat is done.
void element_start(void* handler, char const* name, char const** attributes) noexcept;
void element_end(void* handler, char const* name) noexcept;
void characters(void* handler, char const* text, int length) noexcept;

class XmlParser {
public:
    // The table a parse given none uses. One setting for the process, without a lock: set it
    // before parses start; the table must outlive them. MMSP_E_ARG for a null table with a count.
    [[nodiscard]] static uint32 setScriptMacros(T_MMS_SCRIPT_MACRO const* macros, uint32 count);

    // The file directory + "/" + fileName (each part up to its length or a zero byte). Names are
    // taken up to their lengths, at most 23 characters. Field, root name, directory and file name
    // with their lengths are required (MMSP_E_ARG). 0, or the failure: MMSP_E_OPEN when the file
    // cannot be opened, MMSP_E_PARSE when expat refuses the document or a read fails, the
    // "function" element's failure, or how ending the build failed.
    [[nodiscard]] static uint32 Parse(IField* field, char const* descName, uint32 descNameLength,
                                      char const* rootName, uint32 rootNameLength, char const* directory,
                                      uint32 directoryLength, char const* fileName, uint32 fileNameLength,
                                      BUILD_OPTION option, T_MMS_SCRIPT_MACRO const* macros, uint32 macroCount);
    // The same from text in memory, which ends at xmlLength bytes or at its first zero byte.
    [[nodiscard]] static uint32 Parse(IField* field, char const* descName, uint32 descNameLength,
                                      char const* rootName, uint32 rootNameLength, char const* xml,
                                      uint32 xmlLength, BUILD_OPTION option, T_MMS_SCRIPT_MACRO const* macros,
                                      uint32 macroCount);

private:
    static T_MMS_SCRIPT_MACRO const* m_pMacros;
    static uint32 m_macroSize;
};

} // namespace MMS

#endif // MMS_XMLPARSER_H
