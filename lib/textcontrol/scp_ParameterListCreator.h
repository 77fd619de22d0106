// A CSV listing of what a text control device offers: its status and information tags, the
// session settings, the parameter structure commands, and one group of rows per parameter
// address and per meter, annotated from built-in tables of descriptions and value texts.
#ifndef SCP_PARAMETERLISTCREATOR_H
#define SCP_PARAMETERLISTCREATOR_H

#include "hlib_defs.h"
#include "scp_ScpAttrib.h"
#include "scp_ScpDeviceController.h"
#include "scp_ScpMeter.h"
#include "scp_ScpParameter.h"

#include <string>

namespace SCP {

// One row of a description table.
struct T_SCP_PRMLIST_SPEC_ITEM {
    const char* description;
    const char* command;
    const char* address;
    const char* value;
};

// The parameter and meter description tables: their row counts; the table through table when
// it is not null.
unsigned int getScpParameterListParameterSpecItems(const T_SCP_PRMLIST_SPEC_ITEM** table);
unsigned int getScpParameterListMeterSpecItems(const T_SCP_PRMLIST_SPEC_ITEM** table);

// Picks one text out of a table row.
class IGetter {
public:
    virtual ~IGetter() {}
    virtual const char* get(const T_SCP_PRMLIST_SPEC_ITEM& item) const = 0;
};

// The picked text of the first row whose command and address equal the arguments byte for
// byte; the empty text when there is none or the text is null.
const char* getScpSpecString(const char* command, const char* address, const T_SCP_PRMLIST_SPEC_ITEM* table,
                             unsigned int count, const IGetter& g);
const char* getScpSpecCaseString(const char* command, const char* address, const T_SCP_PRMLIST_SPEC_ITEM* table,
                                 unsigned int count);
const char* getScpSpecValueString(const char* command, const char* address, const T_SCP_PRMLIST_SPEC_ITEM* table,
                                  unsigned int count);

// The text as one CSV field: double quotes doubled, the whole between double quotes.
std::string encodeEscapeSequenceCsv(const char* text);

class ParameterListCreator {
public:
    // A printf-style text sink.
    class IWriter {
    public:
        virtual ~IWriter() {}
        virtual void print(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    };

    // Values arrive as UTF-8 texts.
    class IFormatter {
    public:
        virtual void printDevStatus(const char* description, const char* command, const char* tag,
                                    const char* type, const char* value) = 0;
        virtual void printScpMode(const char* description, const char* command, const char* tag, int min,
                                  int max, int defaultValue, const char* unit) = 0;
        virtual void printDevInfo(const char* description, const char* command, const char* tag,
                                  ScpAddressAttrib::Type type, const char* value) = 0;
        virtual void printPrmInfo(const char* description, const char* command, const char* third,
                                  const char* fourth, const char* fifth, const ScpParameter* parameters) = 0;
        virtual void format(const char* command, const ScpAddressAttrib& attrib) = 0;
        virtual void format(const char* command, const ScpMeterAttrib& attrib) = 0;
        virtual ~IFormatter() {}
    };

    // Rows numbered from 1 across every list written through one formatter.
    class CsvFormatter : public IFormatter {
    public:
        explicit CsvFormatter(IWriter& writer) : m_writer(writer), m_row(0) {}
        void printDevStatus(const char* description, const char* command, const char* tag, const char* type,
                            const char* value) override;
        void printScpMode(const char* description, const char* command, const char* tag, int min, int max,
                          int defaultValue, const char* unit) override;
        void printDevInfo(const char* description, const char* command, const char* tag,
                          ScpAddressAttrib::Type type, const char* value) override;
        void printPrmInfo(const char* description, const char* command, const char* third, const char* fourth,
                          const char* fifth, const ScpParameter* parameters) override;
        void format(const char* command, const ScpAddressAttrib& attrib) override;
        void format(const char* command, const ScpMeterAttrib& attrib) override;
        // The next row's number, "o" and the three texts as they are, each ended by a comma.
        void printDeviceCommon(const char* a, const char* b, const char* c);

    private:
        IWriter& m_writer;
        uint32 m_row;
    };

    // Each writes one list through out; always 0. Rows whose model query fails are skipped.
    static uint32 CreateScpDeviceControlList(const ScpDeviceController& device, const ScpParameter& parameters,
                                             IFormatter& out);
    static uint32 CreateScpParameterList(const ScpParameter& parameters, IFormatter& out);
    static uint32 CreateScpMeterList(const ScpMeter& meters, IFormatter& out);
};

}  // namespace SCP

#endif  // SCP_PARAMETERLISTCREATOR_H
