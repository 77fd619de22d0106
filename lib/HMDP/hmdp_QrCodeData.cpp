/*
 * Converts between the text of a QR code and its fields, in both directions. Reading cuts the text
 * at "@" into blocks and each block into key=value pieces, fills the members by key and then
 * empties everything if isValid() refuses the result. Writing asks the same isValid() first, so
 * both directions share one rule about which fields are needed and which characters they may hold.
 */
#include "hmdp_QrCodeData.h"

#include <map>

namespace QrCodeAsHsdp {

namespace {

// Every piece between separators, empty ones and the one after the last separator included.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    // find() matches an empty separator at once without moving from forward, so the loop below
    // would never end.
    if (separator.empty()) return {text};
    std::vector<std::string> pieces;
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type at = text.find(separator, from);
        if (at == std::string::npos) break;
        pieces.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

// key=value pieces of a block; anything else is ignored, a later key replaces an earlier one.
std::map<std::string, std::string> parseBlock(const std::string& block) {
    std::map<std::string, std::string> values;
    for (const std::string& piece : split(block, ",")) {
        const std::vector<std::string> parts = split(piece, "=");
        // "m=A" gives two parts and is kept; "m=" gives an empty second part and "m=A=1" gives
        // three, so both are dropped.
        if (parts.size() == 2 && !parts[0].empty() && !parts[1].empty()) values[parts[0]] = parts[1];
    }
    return values;
}

std::string valueOf(const std::map<std::string, std::string>& values, const char* key) {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

// A "," or "@" inside a field would cut it in two on reading, and an "=" would make parseBlock
// drop the whole piece.
bool readsBack(const std::string& field) { return field.find_first_of(",=@") == std::string::npos; }

}  // namespace

ProtocolInfo::ProtocolInfo(const std::string& serviceName, const std::string& ipAddress, const std::string& portNo,
                           const std::string& exInfo)
    : m_serviceName(serviceName), m_ipAddress(ipAddress), m_portNo(portNo), m_exInfo(exInfo) {}

// Stores the fields unchecked; a bad one shows only in isValid() or as an empty toStdString().
QrCodeData::QrCodeData(const std::string& vendor, const std::string& model, const ProtocolInfo& info)
    : m_vendor(vendor), m_model(model), m_protocols{info} {}

QrCodeData::QrCodeData(const std::string& vendor, const std::string& model, const std::vector<ProtocolInfo>& list)
    : m_vendor(vendor), m_model(model), m_protocols(list) {}

QrCodeData::QrCodeData(const std::string& text) {
    const std::vector<std::string> blocks = split(text, "@");
    if (blocks.size() < 2) return;
    const auto device = parseBlock(blocks[0]);
    if (device.count("b") != 0) m_vendor = device.at("b");
    if (device.count("m") != 0) m_model = device.at("m");
    // Each block after the first counts as a service, even an empty one: "b=V,m=M@" yields a
    // service without a name, so isValid() fails and the vendor and model are cleared too.
    for (size_t i = 1; i < blocks.size(); ++i) {
        const auto service = parseBlock(blocks[i]);
        m_protocols.emplace_back(valueOf(service, "serv"), valueOf(service, "ip"), valueOf(service, "port"),
                                 valueOf(service, "ex"));
    }
    if (!isValid()) clear();
}

bool QrCodeData::isValid() const {
    if (m_vendor.empty() || m_model.empty() || !readsBack(m_vendor) || !readsBack(m_model)) return false;
    for (const ProtocolInfo& p : m_protocols) {
        if (p.seviceName().empty() || p.ipAddress().empty() || p.portNo().empty()) return false;
        if (!readsBack(p.seviceName()) || !readsBack(p.ipAddress()) || !readsBack(p.portNo()) ||
            !readsBack(p.exInfo()))
            return false;
    }
    return true;
}

int QrCodeData::clear() {
    m_vendor.clear();
    m_model.clear();
    m_protocols.clear();
    return 0;
}

std::string QrCodeData::toStdString() const {
    if (!isValid()) return std::string();
    std::string text = "b=" + m_vendor + ",m=" + m_model;
    for (const ProtocolInfo& p : m_protocols) {
        text += "@serv=" + p.seviceName() + ",ip=" + p.ipAddress() + ",port=" + p.portNo();
        // An empty "ex=" would be ignored on reading anyway; valueOf gives an empty string for the
        // missing key.
        if (!p.exInfo().empty()) text += ",ex=" + p.exInfo();
    }
    return text;
}

}  // namespace QrCodeAsHsdp
