// The checked walk of a received datagram: what reaches the handler, what is refused before any
// of it is read, and the overlong object number that ends a datagram.
#include "admosc_AdmOscAddress.h"
#include "admosc_AdmOscPacket.h"
#include "hosc_TestPackets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ADMOSC;
using namespace hosc_test;

namespace {

// Runs the walker and returns one line of text for each message its handler was given, in order.
// The handler answers with the address parser's result, so the walker sees the same codes a
// failing address produces.
std::vector<std::string> walk(const Bytes& d, uint32* result = nullptr) {
    std::vector<std::string> seen;
    const uint32 r =
        walkAdmOscPacket(d.data(), static_cast<uint32>(d.size()),
                         [&](std::string_view address, const std::vector<OscArgument>& args) -> uint32 {
                             std::string line(address);
                             for (const OscArgument& a : args) {
                                 line += " ";
                                 line += a.tag;
                                 if (a.tag == 's') {
                                     // Each argument is written as its tag followed by its value.
                                     // A value of zero is left out, so an integer 0 reads as a
                                     // bare "i", just as T and F do.
                                     line += a.text;
                                 } else if (a.number != 0.0) {
                                     line += std::to_string(static_cast<long long>(a.number));
                                 }
                             }
                             // Noted before the address is parsed, so a message whose address
                             // fails still shows up in the list.
                             seen.push_back(line);
                             AdmOscAddress parsed{};
                             return parseAdmOscAddress(address, parsed);
                         });
    if (result != nullptr)
        *result = r;
    return seen;
}

TEST(AdmOscPacket, MessagesAndBundlesReachTheHandler) {
    struct Row {
        Bytes datagram;
        std::vector<std::string> seen;
    };
    // In the mixed row T and F take no data, so the four words go to i (3), to h (0 and 7, high
    // word first) and to c (65). A message without a tag string counts as having no arguments, and
    // nested bundles come out flat, in order.
    const Row rows[] = {
        {str("/adm/obj/1/x"), {"/adm/obj/1/x"}},
        // An empty address is well-formed; it finds no command later.
        {Bytes{0, 0, 0, 0}, {""}},
        {cat({str("/adm/obj/1/x"), str(",")}), {"/adm/obj/1/x"}},
        {cat({str("/adm/obj/1/mute"), str(",iTFhc"), be32(3), be32(0), be32(7), be32(65)}),
         {"/adm/obj/1/mute i3 T F h7 c65"}},
        {cat({str("/adm/obj/2/name"), str(",s"), str("Choir")}), {"/adm/obj/2/name sChoir"}},
        {cat({bundleHead(), element(str("/a")), element(cat({bundleHead(), element(str("/b"))}))}),
         {"/a", "/b"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(walk(row.datagram), row.seen);
}

// Refused whole: oscpack never sees these.
TEST(AdmOscPacket, MalformedDatagramsReachNothing) {
    // Among these are an element size that reads as -4 when signed, a blob that claims 4000 bytes
    // with four present, an unknown tag, and a float tag without its data.
    const std::vector<Bytes> rows = {
        Bytes{},
        raw("/adm/obj/1/x"),
        cat({bundleHead(), be32(0xFFFFFFFCu), be32(0)}),
        cat({str("/adm/obj/1/name"), str(",b"), be32(4000), be32(0)}),
        cat({str("/adm/obj/1/x"), str(",q"), be32(0)}),
        cat({str("/adm/obj/1/x"), str(",f")}),
        // Padding that is not zero: oscpack would read the tags as a longer string.
        cat({raw("/adm/z\0\0"), raw(",FFccccccccccccbbb\0c"), Bytes(64, 0)}),
        cat({raw("/adm/obj/1/x\0\0\0\x01"), str(",f"), be32(0)}),
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        uint32 r = 0;
        // Several rows start with a well-formed address, so an empty list shows that the whole
        // datagram is checked before the first handler call.
        EXPECT_TRUE(walk(rows[i], &r).empty()) << i;
        EXPECT_EQ(r, 0x80000000u) << i;
    }
    EXPECT_EQ(
        walkAdmOscPacket(nullptr, 4, [](std::string_view, const std::vector<OscArgument>&) { return 0u; }),
        0x80000000u);
}

TEST(AdmOscPacket, OverlongObjectNumberEndsTheDatagram) {
    uint32 r = 0;
    const Bytes d = cat({bundleHead(), element(str("/adm/obj/1/x")), element(str("/adm/obj/12345678901/x")),
                         element(str("/adm/obj/2/x"))});
    // The second address is listed because the handler ran for it; the third is not, because the
    // walk stopped there and returned the handler's code.
    EXPECT_EQ(walk(d, &r), (std::vector<std::string>{"/adm/obj/1/x", "/adm/obj/12345678901/x"}));
    EXPECT_EQ(r, kAdmOscNumberTooLarge);
    // Other failures end only their message.
    const Bytes e = cat(
        {bundleHead(), element(str("/adm/obj/0/x")), element(str("/other")), element(str("/adm/obj/2/x"))});
    // "/other" makes the handler return 0x80000000, yet the third message still arrives and the
    // walk reports 0. Object number 0 is not a failure at all.
    EXPECT_EQ(walk(e, &r).size(), 3u);
    EXPECT_EQ(r, 0u);
}

} // namespace
