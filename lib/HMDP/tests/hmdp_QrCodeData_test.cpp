/*
 * Checks that the device and service data behind a QR code turn into text and back without loss.
 * The text is a device block followed by service blocks, each introduced by "@", with
 * comma-separated key=value fields inside a block. The tests cover writing, a round trip through
 * the parser, hand-written texts with odd fields, and data that must not be written at all. An
 * object that fails to parse is expected to hold no names and no services.
 */
#include "hmdp_QrCodeData.h"

#include <gtest/gtest.h>

using QrCodeAsHsdp::ProtocolInfo;
using QrCodeAsHsdp::QrCodeData;

namespace {

// The size assertion ends only this helper, which is enough to keep the loop from indexing past
// the shorter list; the calling test goes on.
void expectSame(const QrCodeData& a, const QrCodeData& b) {
    EXPECT_EQ(a.benderName(), b.benderName());
    EXPECT_EQ(a.modelName(), b.modelName());
    ASSERT_EQ(a.protocolInfoList().size(), b.protocolInfoList().size());
    for (size_t i = 0; i < a.protocolInfoList().size(); ++i) {
        const ProtocolInfo& x = a.protocolInfoList()[i];
        const ProtocolInfo& y = b.protocolInfoList()[i];
        EXPECT_EQ(x.seviceName(), y.seviceName());
        EXPECT_EQ(x.ipAddress(), y.ipAddress());
        EXPECT_EQ(x.portNo(), y.portNo());
        EXPECT_EQ(x.exInfo(), y.exInfo());
    }
}

}  // namespace

TEST(QrCodeData, TextOfTheDataModel) {
    const QrCodeData one("V", "M1", ProtocolInfo("S", "10.0.0.5", "80", ""));
    // An empty extra field is left out of the text altogether rather than written as a key without
    // a value.
    EXPECT_EQ("b=V,m=M1@serv=S,ip=10.0.0.5,port=80", one.toStdString());
    const QrCodeData none("V", "M1", std::vector<ProtocolInfo>{});
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ("b=V,m=M1", none.toStdString());
}

TEST(QrCodeData, RoundTrips) {
    // The colons in "tls:no" and "fe80::1" are deliberate: a colon is not a separator, so both
    // must come back unchanged.
    const std::vector<ProtocolInfo> services = {ProtocolInfo("osc", "192.168.0.10", "9000", ""),
                                                ProtocolInfo("cnp", "192.168.0.10", "50368", "tls:no"),
                                                ProtocolInfo("web", "fe80::1", "80", "")};
    for (size_t n = 0; n <= 3; ++n) {
        for (bool extra : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << (extra ? " with extra" : ""));
            std::vector<ProtocolInfo> list(services.begin(), services.begin() + static_cast<long>(n));
            // With n at 0 there is no first element to replace, so both passes of the inner loop
            // then test the same empty list.
            if (extra && n > 0) list[0] = ProtocolInfo("osc", "192.168.0.10", "9000", "x");
            const QrCodeData data("Vendor", "Model 7", list);
            ASSERT_TRUE(data.isValid());
            const std::string text = data.toStdString();
            const QrCodeData parsed(text);
            if (n == 0) {
                // A device block alone does not parse: the text needs at least one "@".
                EXPECT_FALSE(parsed.isValid());
                continue;
            }
            EXPECT_TRUE(parsed.isValid());
            expectSame(data, parsed);
            // Writing the parsed object again must give the same text, which also fixes the order
            // of fields and services.
            EXPECT_EQ(text, parsed.toStdString());
        }
    }
}

TEST(QrCodeData, Parsing) {
    struct Case {
        const char* text;
        bool valid;
        const char* vendor;
        size_t services;
        const char* port0;
    };
    // Fields may come in any order, and unknown keys or pieces such as "junk", "=x" and "a=b=c"
    // are skipped. A repeated key takes its last value, so "b=V,b=W" yields W and "port=1,port=2"
    // yields 2. One bad block spoils the whole text: the trailing "@" opens an empty service
    // block, and the complete service before it is dropped too.
    const Case cases[] = {
        {"b=V,m=M", false, "", 0, ""},
        {"b=V,m=M@serv=S,ip=1.2.3.4", false, "", 0, ""},  // no port: everything cleared
        {"b=V,m=M@serv=S,ip=1.2.3.4,port=1", true, "V", 1, "1"},
        {"m=M,b=V,x=y@port=1,ip=1.2.3.4,serv=S,zz=9", true, "V", 1, "1"},
        {"b=V,m=M,junk,=x,y=,a=b=c@serv=S,ip=i,port=1", true, "V", 1, "1"},
        {"b=V,b=W,m=M@serv=S,ip=i,port=1,port=2", true, "W", 1, "2"},
        {"B=V,m=M@serv=S,ip=i,port=1", false, "", 0, ""},  // keys are case-sensitive
        {"b=V,m=M@serv=S,ip=i,port=1@", false, "", 0, ""},
        {"b=V,m=M@serv=S,ip=i,port=1@serv=T,ip=j,port=2", true, "V", 2, "1"},
        {"@serv=S,ip=i,port=1", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QrCodeData d{std::string(c.text)};
        EXPECT_EQ(c.valid, d.isValid());
        EXPECT_EQ(c.vendor, d.benderName());
        ASSERT_EQ(c.services, d.protocolInfoList().size());
        // Cases without services have no first element to look at; their empty port0 is only a
        // filler.
        if (c.services > 0) {
            EXPECT_EQ(c.port0, d.protocolInfoList()[0].portNo());
        }
        // The vendor was compared above for every case; this adds that a failed parse leaves no
        // model name behind either.
        if (!c.valid) {
            EXPECT_TRUE(d.modelName().empty());
        }
    }
}

// Nothing is escaped: a field holding a separator would not read back, so the data are not
// valid and no text is written.
TEST(QrCodeData, SeparatorsInFieldsAreNotValid) {
    // Each entry spoils a single field with one of the separators "@", "," and "=", so a field
    // left out of the check shows up as one failing entry.
    const std::vector<QrCodeData> bad = {
        QrCodeData("V,x", "M", std::vector<ProtocolInfo>{}),
        QrCodeData("V", "M=2", std::vector<ProtocolInfo>{}),
        QrCodeData("V", "M", ProtocolInfo("a@b", "i", "1", "")),
        QrCodeData("V", "M", ProtocolInfo("s", "i,j", "1", "")),
        QrCodeData("V", "M", ProtocolInfo("s", "i", "1=1", "")),
        QrCodeData("V", "M", ProtocolInfo("s", "i", "1", "k=v")),
        QrCodeData("V", "M", ProtocolInfo("s", "i", "1", "@")),
    };
    for (const QrCodeData& d : bad) {
        EXPECT_FALSE(d.isValid());
        EXPECT_EQ("", d.toStdString());
    }
    // An empty service name makes the data invalid even without a separator, and clear leaves the
    // object invalid although it returns 0.
    QrCodeData d("V", "M", ProtocolInfo("", "i", "1", ""));
    EXPECT_FALSE(d.isValid());
    EXPECT_EQ(0, d.clear());
    EXPECT_FALSE(d.isValid());
}
