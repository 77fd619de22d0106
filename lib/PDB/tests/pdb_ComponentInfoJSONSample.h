// A generated 224-address component-information document shaped like the object component's own:
// the same mix of types, sizes, ranges, attribute sets and text quirks, one address per line.
#ifndef PDB_COMPONENTINFOJSONSAMPLE_H
#define PDB_COMPONENTINFOJSONSAMPLE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace PDB_SAMPLE {

// One row's shape. Numbers are held as text because document() copies them into quoted JSON
// strings unchanged, trailing spaces included.
struct RowTemplate {
    char const* part;  // middle of the address name
    char const* type;
    // Numeric counterpart of the type name. document() writes the name and leaves this code out.
    uint8_t code;
    char const* x;
    char const* y;
    char const* min;  // STRING rows: empty
    char const* max;  // STRING rows: the length
    char const* def;
    char const* nominal;
    char const* step;
    int scaling;           // -1: no "scaling" key
    char const* attr;      // letters R N S E P
    char const* unit;
    char const* commentX;
    char const* commentY;
    char const* defUI;
};

// Fourteen shapes, used in turn.
inline RowTemplate const* rowTemplates() {
    // The table is static, so the returned pointer stays valid. The pointer does not carry the
    // number of rows, so kTemplateCount must change together with the table.
    static RowTemplate const kRows[] = {
        {"Source", "BOOL", 0x41, "1", "1", "0", "1", "0", "0", "1 ", 1, "NSE", "", "", "", ""},
        {"Fader/Level", "SINT16", 0x22, "128", "1", "-13801", "1000", "0", "0", "1 ", 100, "RNS", "dB", "Input", "",
         ""},
        {"HPF/Freq", "UINT32", 0x14, "1", "1", "200", "200000", "800", "", "1 ", 10, "NSE", "Hz", "", "", ""},
        {"HPF/Type", "UINT8", 0x11, "1", "1", "0", "14", "1", "0", "1 ", 1, "NSE", "", "", "", ""},
        {"Label/Name", "STRING", 0x50, "128", "1", "", "128", "", "", "", -1, "RNS", "", "Input", "", ""},
        {"Label/Color", "STRING", 0x50, "128", "1", "", "8", "Off", "", "", -1, "RNS", "", "Input", "", ""},
        {"Object/Pair", "UINT16", 0x12, "128", "1", "0", "128", "0", "0", "1 ", 1, "NSE", "", "Input", "", ""},
        {"Space/Position@xy@x", "SINT32", 0x24, "32", "16", "-50000", "50000", "0", "0", "1 ", 1, "NSE", "cm",
         "Zone", "Position", ""},
        {"LogicalPosition@xyz@x", "FLOAT", 0x34, "128", "1", "0", "1", "0", "0", "1 ", 1, "RNS", "", "Input", "",
         ""},
        {"DistanceAttenuation", "SINT8", 0x21, "1", "1", "-6", "0", "-6", "0", "1 ", 1, "NSE", "dB", "", "", ""},
        {"PEQ1/Gain", "SINT16", 0x22, "64", "8", "-1800", "1800", "0", "", "10 ", 100, "NSE", "dB", "Speaker",
         "Band", ""},
        {"Oscillator/Level", "SINT16", 0x22, "1", "1", "-9600 ", "0 ", "-4000 ", "-9600", "1 ", 100, "NSE", "dB", "",
         "", ""},
        {"OutPortName", "STRING", 0x50, "64", "1", "", "48", "", "", "", -1, "NSP", "", "Output", "", "any"},
        {"Bank/Info/Protect", "BOOL", 0x41, "1000", "1", "0", "1", "0", "0", "1 ", 1, "SE", "", "", "", ""},
    };
    return kRows;
}

constexpr unsigned kTemplateCount = 14;
// 16 rounds of the 14 templates, so each shape appears equally often.
constexpr unsigned kRowCount = 224;

// Row 15, for example, uses template 1, "Fader/Level".
inline RowTemplate const& rowTemplate(unsigned row) { return rowTemplates()[row % kTemplateCount]; }

// The row number keeps names unique although the templates repeat: row 15 becomes
// "Gen015/Fader/Level". Even a ten-digit row number needs only 15 of the 16 bytes, with the
// terminator.
inline std::string addressName(unsigned row) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Gen%03u/", row);
    return prefix + std::string(rowTemplate(row).part);
}

// Scans the letters one by one, so their order does not matter, and an empty set gives false.
inline bool hasAttr(RowTemplate const& t, char letter) {
    for (char const* p = t.attr; *p != '\0'; ++p) {
        if (*p == letter) {
            return true;
        }
    }
    return false;
}

// The attribute flags the reader makes of a row's letters (E is "noeditflag").
inline uint32_t attrFlags(RowTemplate const& t) {
    // "NSE" gives 0x02 + 0x04 + 0x08 = 0x0E, and "RNS" gives 0x07.
    return (hasAttr(t, 'R') ? 0x01u : 0u) | (hasAttr(t, 'N') ? 0x02u : 0u) | (hasAttr(t, 'S') ? 0x04u : 0u) |
           (hasAttr(t, 'E') ? 0x08u : 0u) | (hasAttr(t, 'P') ? 0x10u : 0u);
}

// Component "Velum", version 1, X 1..128 inputs by Y 1..64 outputs.
inline std::string document() {
    // The texts are joined without JSON escaping, so a template must not contain a quote or a
    // backslash.
    std::string out =
        "{\"component\": {\"name\": \"Velum\", \"majorVer\": 1, \"minorVer\": 0, \"minX\": 1, \"minY\": 1, "
        "\"maxX\": 128, \"maxY\": 64, \"commentX\": \"Input\", \"commentY\": \"Output\",\n  \"parameters\": [\n";
    for (unsigned row = 0; row < kRowCount; ++row) {
        RowTemplate const& t = rowTemplate(row);
        // Returns text instead of a number, so that the result can be joined straight into the
        // string.
        auto flag = [&](char letter) { return hasAttr(t, letter) ? "1" : "0"; };
        out += "    {\"strAddress\": \"" + addressName(row) + "\", \"type\": \"" + t.type + "\", \"patternX\": \"" +
               t.x + "\", \"patternY\": \"" + t.y + "\", \"commentX\": \"" + t.commentX + "\", \"commentY\": \"" +
               t.commentY + "\", \"min\": \"" + t.min + "\", \"max\": \"" + t.max + "\", \"def\": \"" + t.def +
               "\", \"nominal\": \"" + t.nominal + "\", \"step\": \"" + t.step + "\", ";
        // STRING rows carry -1 and so get no "scaling" key at all, which is not the same as a key
        // with the value 0.
        if (t.scaling >= 0) {
            out += "\"scaling\": " + std::to_string(t.scaling) + ", ";
        }
        // The explicit std::string is needed because two plain character pointers cannot be joined
        // with +. Every row but the last ends in a comma, since JSON allows none before the
        // closing bracket.
        out += std::string("\"attr\": {\"recallable\": ") + flag('R') + ", \"nonvolatile\": " + flag('N') +
               ", \"syncable\": " + flag('S') + ", \"noeditflag\": " + flag('E') + ", \"private\": " + flag('P') +
               ", \"readonly\": 0, \"fading\": 0}, \"unit\": \"" + t.unit + "\", \"kind\": \"\", \"defUI\": \"" +
               t.defUI + "\"}" + (row + 1 < kRowCount ? ",\n" : "\n");
    }
    out += "  ]}}\n";
    return out;
}

}  // namespace PDB_SAMPLE

#endif  // PDB_COMPONENTINFOJSONSAMPLE_H
