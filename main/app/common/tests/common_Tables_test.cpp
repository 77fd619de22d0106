// The database configuration table and the alert table.
#include "common_BasaltPDBConfig.h"
#include "common_BasaltWarningMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using BASALT::WarningMessageItem;

// The three arrays run in parallel: entry i of each describes row i, and the row's own index must
// equal its position. Adding or moving a row means changing all three arrays, the count and both
// loop limits.
TEST(PDBConfigTable, RowsAndLookUp) {
    const char* const names[] = {"Profile",      "Status",       "Setup",      "ServerSetup",
                                 "DLocalSetup",  "VDLocalSetup", "ParamSetInfo", "SnapshotInfo",
                                 "PresetInfo",   "ProjectInfo",  "Component"};
    const char* const tags[] = {"PRF", "STT", "SET", "SVS", "DLC", "VDL", "PST", "SSI", "PSI", "PJI", "CMP"};
    const uint32 classes[] = {1, 1, 2, 3, 0, 0, 0, 0, 0, 0, 2};
    // A fatal check, so a table of another size stops the test before rows are compared with the
    // wrong names.
    ASSERT_EQ(BASALT::getPDBConfigNum(), 11u);
    for (uint32 i = 0; i < 11; ++i) {
        const BASALT::PDBConfigItem* row = BASALT::getPDBConfig(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->index, i);
        EXPECT_STREQ(row->name, names[i]);
        EXPECT_STREQ(row->portTag, tags[i]);
        EXPECT_EQ(row->syncClass, classes[i]);
    }
    EXPECT_STREQ(BASALT::getPDBConfig(10)->name, "Component");
    // 11 is the first index past the end. 0xFFFFFFFF would turn into -1 in a signed comparison and
    // pass a check against the upper limit alone, so it is tried as well.
    EXPECT_EQ(BASALT::getPDBConfig(11), nullptr);
    EXPECT_EQ(BASALT::getPDBConfig(0xFFFFFFFFu), nullptr);
}

namespace {

// Identifiers without their common ALRT_NO_ prefix, in table order. The order matters beyond this
// list: the tests below treat rows 0 to 67, 68 to 71 and 72 to 75 as separate groups. With the
// size fixed at 76, an entry too many won't compile, but one too few leaves a null pointer at the
// end.
const char* const kIds[76] = {
    "DEVNG_CPU_ERR", "DEVNG_SSD_ERR", "DEVNG_ILLEGAL_MAC_ADR", "DEVNG_NETWORK_HW_ERR", "DEVNG_DANTE_ERR",
    "DEVNG_CRITICAL_BATTERY", "DEVNG_LOW_BATTERY", "DEVNG_RTC_ERR", "DEVNG_BACKUP_MEM_LOST", "DEVNG_FPGA_ERR",
    "DEVNG_WCLK_UNLOCKED", "DEVNG_INVALID_IP_ADR", "UNFIXED_IP_ADR", "DEVNG_SNTP_SRVR_RSLV_ERR",
    "DEVNG_DANTE_FLOW_NUM_OVER_ERR", "DEVNG_LUX_NET_ERR", "DEVNG_LUX_UNIT_ERR", "DEVNG_SD_READ_ERR",
    "DEVNG_SD_FILE_READ_ERR", "DEVNG_SD_FILE_WRITE_ERR", "DEVNG_SNAPSHOT_RCALL_ERR", "AMPNG_SYNC_INCOMPLETE",
    "DEVNG_DANTE_DEVICE_LOCK_ERR", "AMPNG_FAN_STOP", "DEVINFO_TURNED_ON", "DEVINFO_DEVICE_UPDATED",
    "DEVINFO_INIT_DEVICE", "DEVINFO_USLOCK_UNLOCKED", "DEVINFO_IP_FIXED", "DEVINFO_IP_FIXED_DHCP",
    "DEVINFO_PORT_REL_DHCP", "DEVINFO_SD_COGNITION", "DEVNG_SD_OPEN_ERR", "DEVINFO_SNTP_SYNC_DONE",
    "AMPINFO_SNAPSHOT_RECALLED", "AMPINFO_SNAPSHOT_STORED", "DEVNG_PLAYER_OVERLOAD", "DEVNG_CONFIG_DATA_ERR",
    "DEVNG_COMM_VERSION_MISMATCH", "DEVNG_SD_FILE_NOT_EXIST", "DEVNG_SD_UNSUPPORTED_FORMAT", "DEVINFO_IP_AUTO_DHCP",
    "DEVINFO_IP_AUTO_DHCP_DEV_CTRL", "DEVINFO_IP_AUTO_DHCP_DANTE", "DEVNG_INVALID_IP_ADR_DEV_CTRL",
    "DEVNG_INVALID_IP_ADR_DANTE", "DEVINFO_IP_FIXED_DEV_CTRL", "DEVINFO_IP_FIXED_DANTE",
    "DEVINFO_IP_FIXED_DHCP_DEV_CTRL", "DEVINFO_IP_FIXED_DHCP_DANTE", "DEVINFO_PORT_REL_DHCP_DEV_CTRL",
    "DEVINFO_PORT_REL_DHCP_DANTE", "DEVNG_DANTE_ILLEGAL_MAC_ADR", "DEVNG_DANTE_ILLEGAL_SUBNET",
    "DEVNG_DANTE_DUPLICATED_ADDRESS", "DEVNG_DANTE_NOT_COMMUNICATE", "DEVNG_DANTE_NOT_GIGA_ETHER",
    "DEVNG_DANTE_NOT_GIGA_ETHER_SEC", "DEVNG_DANTE_NOT_CONNECT", "DEVNG_DANTE_LOST_CONNECTION",
    "DEVNG_DANTE_REDUNDANT_SEC_ERR", "DEVNG_DANTE_REDUNDANT_SEC", "DEVNG_DANTE_DDM_ACCESS_POLICY",
    "DEVNG_DANTE_MUTE", "DEVNG_DANTE_WRONG_WCLK", "DEVNG_DANTE_REBOOTED", "DEVNG_FILE_NOT_FOUND",
    "DEVNG_STORAGE_FULL_ERROR", "DEVINFO_AUTHENTICATION_FAILED_PANEL", "DEVINFO_AUTHENTICATION_FAILED_SYNC",
    "DEVNG_DANTE_TX_FLOW_NUM_OVER_ERR", "DEVINFO_USLOCK_LOCKED", "DEVNG_PCIE_LINK_DOWN", "DEVNG_PCIE_LINK_1_LANE",
    "DEVNG_PCIE_LINK_2_LANE", "DEVNG_PCIE_LINK_3_LANE",
};

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

// The row count comes back through the reference argument. The pointer must be that of gTable
// itself, so both ways of reaching the table see the same rows.
TEST(AlertTable, IdentifiersInOrder) {
    unsigned int rows = 0;
    const WarningMessageItem* table = BASALT::getWarningMessageTable(rows);
    ASSERT_EQ(rows, 76u);
    ASSERT_EQ(table, BASALT::gTable);
    for (uint32 i = 0; i < 76; ++i) EXPECT_EQ(std::string(table[i].id), std::string("ALRT_NO_") + kIds[i]) << i;
}

// Checks rules that hold for whole groups of rows, so a mistyped column is noticed even in rows
// that aren't spelled out in full further down.
TEST(AlertTable, NumbersAndColumns) {
    std::set<uint32> numbers;
    uint32 previous = 0;
    for (uint32 i = 0; i < 76; ++i) {
        const WarningMessageItem& r = BASALT::gTable[i];
        const std::string id = r.id;
        // insert() reports false for a number already in the set, which makes this the uniqueness
        // check across all three groups.
        EXPECT_TRUE(numbers.insert(r.number).second) << id;
        if (i < 68) {
            // The device rows rise from 2 to 383.
            EXPECT_GT(r.number, previous) << id;
            EXPECT_GE(r.number, 2u);
            EXPECT_LE(r.number, 383u);
            previous = r.number;
        } else if (i < 72) {
            EXPECT_GE(r.number, 500u);
            EXPECT_LE(r.number, 503u);
        } else {
            // The last four rows count up from 3000, so row 75 must hold 3003.
            EXPECT_EQ(r.number, 3000u + (i - 72)) << id;
        }
        // The PCIe rows differ from the others in three columns: kind 4 instead of 2, flag2
        // cleared, and code 0 instead of a value from 30009 to 30087.
        const bool pcie = i >= 72;
        EXPECT_EQ(r.kind, pcie ? 4u : 2u) << id;
        EXPECT_EQ(r.flag2, pcie ? 0u : 1u) << id;
        EXPECT_EQ(r.interval, 3000u) << id;
        EXPECT_EQ(r.reserved1, 0u);
        EXPECT_EQ(r.reserved3, 0u);
        for (uint8 b : r.reserved2) EXPECT_EQ(b, 0);
        EXPECT_TRUE(r.level == 8 || r.level == 5 || r.level == 3 || r.level == 0) << id;
        // Matches both the DEVINFO_ and AMPINFO_ identifiers. The rule goes one way only: an
        // information row has level 0, but a row of level 0 isn't required to be an information
        // row.
        if (has(id, "INFO_")) {
            EXPECT_EQ(r.level, 0u) << id;
        }
        EXPECT_LE(r.flag1, 1u);
        EXPECT_LE(r.flag3, 1u);
        if (pcie) {
            EXPECT_EQ(r.code, 0u) << id;
        } else {
            EXPECT_GE(r.code, 30009u) << id;
            EXPECT_LE(r.code, 30087u) << id;
        }
        EXPECT_LE(r.subIndex, 4u) << id;
        // The short text carries no placeholders, while the long one may: LUX[%2] Configuration
        // Error is shortened to LUX Configuration Error.
        EXPECT_FALSE(has(r.shortText, "%")) << id;
        EXPECT_GT(std::strlen(r.longText), 0u) << id;
    }
    EXPECT_EQ(BASALT::gTable[68].number, 502u);
    EXPECT_EQ(BASALT::gTable[69].number, 503u);
    EXPECT_EQ(BASALT::gTable[70].number, 500u);
    EXPECT_EQ(BASALT::gTable[71].number, 501u);
    EXPECT_EQ(BASALT::gTable[0].number, 2u);
    EXPECT_EQ(BASALT::gTable[67].number, 383u);
}

TEST(AlertTable, ThePortsShareACode) {
    // Each alert naming a port has the alerts of the other two ports under its code.
    for (const WarningMessageItem& r : BASALT::gTable) {
        const std::string text = r.longText;
        // 9 lies outside the permitted sub-indexes 0 to 4, so it can stand for a text that names
        // no port.
        uint32 sub = 9;
        // The length test must come first: size() is unsigned, and subtracting 5 from a shorter
        // length would wrap to a huge position and make compare() throw.
        if (text.size() > 5 && text.compare(text.size() - 5, 5, ":KRVc") == 0) sub = 0;
        if (text.size() > 5 && text.compare(text.size() - 5, 5, ":KRVh") == 0) sub = 1;
        if (text.size() > 6 && text.compare(text.size() - 6, 6, ":Dante") == 0) sub = 2;
        // Only a port name at the very end after a colon counts, so Dante Module Rebooted is
        // passed over here although it contains the word.
        if (sub == 9) continue;
        EXPECT_EQ(r.subIndex, sub) << r.id;
        int siblings = 0;
        // The stem is everything before the last colon: IP Address Assigned(Auto IP):Dante leaves
        // IP Address Assigned(Auto IP).
        const std::string stem = text.substr(0, text.rfind(':'));
        // The row under test is counted too, so 3 means itself and the two other ports. Comparing
        // the stem together with its colon keeps out longer titles that merely begin with the same
        // words.
        for (const WarningMessageItem& o : BASALT::gTable)
            if (o.code == r.code && std::string(o.longText).substr(0, stem.size() + 1) == stem + ":") ++siblings;
        EXPECT_EQ(siblings, 3) << r.id;
    }
}

// Sample rows compared column by column. The two battery rows show why a text or code can't serve
// as a key: both read Low Battery under code 30011 and differ only in identifier, number, level
// and flag1.
TEST(AlertTable, FullyGivenRows) {
    const struct {
        const char* id;
        uint32 number, kind, level, flag1, flag2;
        const char* longText;
        const char* shortText;
        uint32 flag3, code, subIndex;
    } given[] = {
        {"ALRT_NO_DEVNG_CPU_ERR", 2, 2, 8, 0, 1, "Sub Module Error:Sub CPU", "Sub Module Error:Sub CPU", 1, 30058, 0},
        {"ALRT_NO_DEVNG_CRITICAL_BATTERY", 11, 2, 5, 0, 1, "Low Battery", "Low Battery", 0, 30011, 0},
        {"ALRT_NO_DEVNG_LOW_BATTERY", 12, 2, 3, 1, 1, "Low Battery", "Low Battery", 0, 30011, 0},
        {"ALRT_NO_DEVNG_LUX_UNIT_ERR", 53, 2, 5, 0, 1, "LUX[%2] Configuration Error", "LUX Configuration Error", 1,
         30070, 0},
        {"ALRT_NO_AMPNG_FAN_STOP", 126, 2, 8, 0, 1, "FAN Rotation Error[%1]", "FAN Rotation Error", 0, 30009, 0},
        {"ALRT_NO_DEVINFO_TURNED_ON", 200, 2, 0, 1, 1, "Power ON", "Power ON", 1, 30047, 0},
        {"ALRT_NO_DEVINFO_IP_AUTO_DHCP_DANTE", 313, 2, 0, 1, 1, "IP Address Assigned(Auto IP):Dante",
         "IP Address Assigned(Auto IP):Dante", 1, 30063, 2},
        {"ALRT_NO_DEVNG_DANTE_REBOOTED", 353, 2, 5, 1, 1, "Dante Module Rebooted", "Dante Module Rebooted", 1, 30059, 4},
        {"ALRT_NO_DEVNG_PCIE_LINK_DOWN", 3000, 4, 8, 0, 0, "PCIe Link Down", "PCIe Link Down", 0, 0, 0},
    };
    for (const auto& g : given) {
        // Rows are found by identifier, not position, so these checks don't depend on table order.
        // The pointer stays null if nothing matches, and the fatal check after the search ends the
        // test before it is dereferenced.
        const WarningMessageItem* row = nullptr;
        for (const WarningMessageItem& r : BASALT::gTable)
            if (std::strcmp(r.id, g.id) == 0) row = &r;
        ASSERT_NE(row, nullptr) << g.id;
        EXPECT_EQ(row->number, g.number) << g.id;
        EXPECT_EQ(row->kind, g.kind) << g.id;
        EXPECT_EQ(row->level, g.level) << g.id;
        EXPECT_EQ(row->flag1, g.flag1) << g.id;
        EXPECT_EQ(row->flag2, g.flag2) << g.id;
        EXPECT_STREQ(row->longText, g.longText);
        EXPECT_STREQ(row->shortText, g.shortText);
        EXPECT_EQ(row->flag3, g.flag3) << g.id;
        EXPECT_EQ(row->code, g.code) << g.id;
        EXPECT_EQ(row->subIndex, g.subIndex) << g.id;
    }
}
