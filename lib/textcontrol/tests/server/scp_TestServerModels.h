// The models of the protocol test server: six array-backed parameters with two snapshot
// categories, two meters of constant bytes, and a small device controller.
#ifndef SCP_TESTSERVERMODELS_H
#define SCP_TESTSERVERMODELS_H

#include "scp_ScpDeviceController.h"
#include "scp_ScpMeter.h"
#include "scp_ScpParameter.h"

#include <string>
#include <vector>

namespace scp_server {

// Keeps parameter, meter and device data in memory and offers it through the SCP base interfaces.
// A caller first turns an address text into an index with getIndexFromAddress, then passes that
// index to the value, text, ratio and attribute calls. Parameter values rest in m_cells and
// snapshot state in m_categories, while the meter model declares no fields and the device one
// keeps just its mode. Calls report a status as uint32 and hand data back through reference
// arguments. The classes declare no lock of their own, so calls from several threads need ordering
// from outside.
class TestParameter : public SCP::ScpParameter {
public:
    // Only declared here, so code that includes this header can pass Address pointers around but
    // cannot create one or read its members.
    struct Address;

    TestParameter();

    uint32 getIndexFromAddress(unsigned int& index, const SCP::UnicodeString& address) const override;
    uint32 getAddress(SCP::UnicodeString& address, unsigned int index) const override;
    uint32 getAddressNum() const override;
    uint32 setValue(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                    const HVariant& value) override;
    uint32 setRatio(unsigned char session, unsigned int index, unsigned int x, unsigned int y, unsigned int ratio,
                    unsigned int resolution) override;
    // The step is signed, so one call covers both directions.
    uint32 incDec(unsigned char session, unsigned int index, unsigned int x, unsigned int y, int step, unsigned int,
                  unsigned int) override;
    uint32 setText(unsigned char session, unsigned int index, unsigned int x, unsigned int y,
                   const SCP::UnicodeString& text) override;
    // Getters put the output reference first and the session after it, whereas setters begin with
    // the session; keep this in mind when copying argument lists.
    uint32 getValue(HVariant& value, unsigned char session, unsigned int index, unsigned int x,
                    unsigned int y) const override;
    uint32 getRatio(unsigned int& ratio, unsigned int resolution, unsigned char session, unsigned int index,
                    unsigned int x, unsigned int y) const override;
    uint32 getText(SCP::UnicodeString& text, unsigned char session, unsigned int index, unsigned int x,
                   unsigned int y) const override;
    uint32 getAttrib(SCP::ScpAddressAttrib& attrib, unsigned int index) const override;

    uint32 getSnapshotNum(const SCP::UnicodeString& category) const override;
    uint32 getSnapshotAttrib(SCP::ScpSnapshotAttrib& attrib, const SCP::UnicodeString& category,
                             unsigned int index) const override;
    uint32 getCurrentSnapshot(unsigned int& index, bool& modified, const SCP::UnicodeString& category) const override;
    uint32 recallSnapshot(unsigned char session, const SCP::UnicodeString& category, unsigned int index) override;
    uint32 updateSnapshot(unsigned char session, const SCP::UnicodeString& category, unsigned int index) override;

private:
    // Number and text sit side by side, so one array type serves both kinds of parameter. A fresh
    // cell is 0 with an empty text.
    struct Cell {
        int number = 0;
        std::string text;
    };
    // Unlike the fields of Category below, attrib has no default here, so give it a value together
    // with the title.
    struct Snapshot {
        std::string title;
        SCP::ScpSnapshotAttrib::Attrib attrib;
    };
    struct Category {
        std::string name;
        std::vector<Snapshot> snapshots;
        unsigned int current = 0;
        bool modified = false;
    };

    const Address* address(unsigned int index) const;
    // The const overload lets the const getters look up the same cells that the setters change. A
    // pointer into m_cells lasts only until the vector holding the cell is resized.
    Cell* cell(unsigned int index, unsigned int x, unsigned int y);
    const Cell* cell(unsigned int index, unsigned int x, unsigned int y) const;
    // Stores a number, clamped; 1 when clamped. Reports a change.
    uint32 storeNumber(unsigned char session, unsigned int index, unsigned int x, unsigned int y, long long value);
    // Takes the std::string form that Cell keeps, so a UnicodeString has to be converted before it
    // gets here.
    uint32 storeText(unsigned char session, unsigned int index, unsigned int x, unsigned int y, const std::string& text);
    void changed(unsigned char session, unsigned int index, unsigned int x, unsigned int y);
    Category* category(const SCP::UnicodeString& name);
    const Category* category(const SCP::UnicodeString& name) const;

    // There are two levels for the three coordinates index, x and y, so two of them must share one
    // position. Inner vectors may differ in length, so a bound has to be checked per outer entry.
    std::vector<std::vector<Cell>> m_cells;
    std::vector<Category> m_categories;
};

class TestMeter : public SCP::ScpMeter {
public:
    uint32 getIndexFromAddress(unsigned int& index, const SCP::UnicodeString& address) const override;
    uint32 getAddress(SCP::UnicodeString& address, unsigned int index) const override;
    uint32 getAddressNum() const override;
    // Hands out a pointer and a count instead of filling a caller's buffer; the caller may read
    // the bytes but not write them.
    uint32 getMeters(const unsigned char*& data, unsigned int& count, unsigned int index) const override;
    uint32 getAttrib(SCP::ScpMeterAttrib& attrib, unsigned int index) const override;
};

class TestDevice : public SCP::ScpDeviceController {
public:
    uint32 getDeviceInfo(SCP::UnicodeString& data, const SCP::UnicodeString& tag) const override;
    uint32 getDeviceStatus(SCP::UnicodeString& data, const SCP::UnicodeString& tag) const override;
    uint32 changeDeviceMode(const SCP::UnicodeString& mode) override;
    uint32 runEvent(const SCP::UnicodeString& eventid, const SCP::ScpUnicodeStringTable& keys,
                    SCP::ScpSessionParam& param, SCP::ScpElementArray<SCP::ScpElementString>& data,
                    unsigned char session) override;
    uint32 getListItemNum(const SCP::UnicodeString& category, unsigned int& number, unsigned int& head,
                          unsigned int& tail) override;
    uint32 getListItem(const SCP::UnicodeString& category, unsigned int index, HVariant& data, bool& flag) override;

private:
    std::string m_mode = "normal";
};

// UTF-8 of a code-point text, and back.
std::string toUtf8(const SCP::UnicodeString& text);
void fromUtf8(SCP::UnicodeString& out, const std::string& text);

}  // namespace scp_server

#endif  // SCP_TESTSERVERMODELS_H
