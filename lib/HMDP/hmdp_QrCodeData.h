// The text carried by a device's QR code: vendor, model and the network services that reach it.
#ifndef HMDP_QRCODEDATA_H
#define HMDP_QRCODEDATA_H

#include <string>
#include <vector>

namespace QrCodeAsHsdp {

class ProtocolInfo {
public:
    ProtocolInfo(const std::string& serviceName, const std::string& ipAddress, const std::string& portNo,
                 const std::string& exInfo);
    [[nodiscard]] const std::string& seviceName() const { return m_serviceName; }
    [[nodiscard]] const std::string& ipAddress() const { return m_ipAddress; }
    [[nodiscard]] const std::string& portNo() const { return m_portNo; }
    [[nodiscard]] const std::string& exInfo() const { return m_exInfo; }

private:
    std::string m_serviceName;
    std::string m_ipAddress;
    std::string m_portNo;
    std::string m_exInfo;
};

// Text: "b=" vendor "," "m=" model, then per service "@serv=" name ",ip=" address ",port=" port,
// and ",ex=" extra information when there is some. Nothing is escaped.
class QrCodeData {
public:
    QrCodeData(const std::string& vendor, const std::string& model, const ProtocolInfo& info);
    QrCodeData(const std::string& vendor, const std::string& model, const std::vector<ProtocolInfo>& list);
    // Parses a text; the result is valid or empty.
    explicit QrCodeData(const std::string& text);

    // Vendor, model and every service's name, address and port are set, and no field holds a
    // separator (",", "=" or "@"), which would not read back.
    [[nodiscard]] bool isValid() const;
    int clear();
    // The payload text; empty when the data are not valid.
    [[nodiscard]] std::string toStdString() const;

    [[nodiscard]] const std::string& benderName() const { return m_vendor; }
    [[nodiscard]] const std::string& modelName() const { return m_model; }
    [[nodiscard]] const std::vector<ProtocolInfo>& protocolInfoList() const { return m_protocols; }

private:
    std::string m_vendor;
    std::string m_model;
    std::vector<ProtocolInfo> m_protocols;
};

}  // namespace QrCodeAsHsdp

#endif  // HMDP_QRCODEDATA_H
