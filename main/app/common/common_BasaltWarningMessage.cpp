/*
 * Defines the constant table of the device's alerts and hands it out as a pointer with a row
 * count. Two small builders, one for ordinary alerts and one for the PCIe link, fill in the
 * columns that are the same throughout their group, so a table line shows just what sets that
 * alert apart. Everything is built from literals in constexpr functions, so the table is ready
 * before any code runs, needs no lock and is never changed. Finding the row for an alert number is
 * left to the caller.
 */
#include "common_BasaltWarningMessage.h"

namespace BASALT {

namespace {

// The columns that tell alerts apart; kind, interval, flag 2 and the reserved ones follow from the row.
constexpr WarningMessageItem row(const char* id, uint32 number, uint32 level, uint32 flag1, const char* longText,
                                 const char* shortText, uint32 flag3, uint32 code, uint32 subIndex) {
    // The values are positional and must follow the field order of WarningMessageItem, so a field
    // added there in the middle means changing this line and the one in pcie(). The constants are
    // kind 2, interval 3000 and flag 2 set; the zeros and the empty braces are the reserved
    // columns. For example, the alert numbered 52 becomes {id, 52, 2, 0, 5, 0, 3000, 1, {}, long
    // text, short text, 1, 30069, 0, 0}: level 5, flag 1 clear, flag 3 set, code 30069 with
    // sub-index 0.
    return {id, number, 2, 0, level, flag1, 3000, 1, {}, longText, shortText, flag3, code, subIndex, 0};
}

// The PCIe link alerts form a kind of their own.
constexpr WarningMessageItem pcie(const char* id, uint32 number, uint32 level, const char* text) {
    // Differs from row() in kind 4 instead of 2 and in having all three flags clear. One text
    // serves as both the long and the short form, so it should hold no placeholder, which the
    // short form of an ordinary alert leaves out. Code and sub-index are 0 for the whole group, so
    // these alerts can be told apart by number or id but not by code. The interval 3000 is the
    // same as in row() and has nothing to do with the alert number 3000 of the first PCIe row.
    return {id, number, 4, 0, level, 0, 3000, 0, {}, text, text, 0, 0, 0, 0};
}

}  // namespace

// Position is not the alert number, and the numbers are not fully ascending: 502 and 503 stand
// before 500 and 501, so a binary search by number would go wrong. Code and sub-index together are
// not a unique key either: alerts 11 and 12 both carry 30011 with 0 and the same text, differing
// in level (5 and 3) and flag 1. Elsewhere the sub-index separates variants of one code, as in
// 30018 with 0, 1 and 2 for the three interfaces. Change kWarningMessageNum together with the
// rows: too many fail to compile, too few leave zero-filled entries at the end.
const WarningMessageItem gTable[kWarningMessageNum] = {
    row("ALRT_NO_DEVNG_CPU_ERR", 2, 8, 0, "Sub Module Error:Sub CPU", "Sub Module Error:Sub CPU", 1, 30058, 0),
    row("ALRT_NO_DEVNG_SSD_ERR", 3, 8, 0, "Sub Module Error:SSD", "Sub Module Error:SSD", 1, 30058, 1),
    row("ALRT_NO_DEVNG_ILLEGAL_MAC_ADR", 4, 8, 0, "Illegal MAC Address", "Illegal MAC Address", 1, 30012, 0),
    row("ALRT_NO_DEVNG_NETWORK_HW_ERR", 5, 8, 0, "Network Hardware Error", "Network Hardware Error", 1, 30013, 0),
    row("ALRT_NO_DEVNG_DANTE_ERR", 6, 8, 0, "Dante Module Error", "Dante Module Error", 1, 30059, 0),
    row("ALRT_NO_DEVNG_CRITICAL_BATTERY", 11, 5, 0, "Low Battery", "Low Battery", 0, 30011, 0),
    row("ALRT_NO_DEVNG_LOW_BATTERY", 12, 3, 1, "Low Battery", "Low Battery", 0, 30011, 0),
    row("ALRT_NO_DEVNG_RTC_ERR", 13, 5, 0, "Internal Clock Error", "Internal Clock Error", 1, 30014, 0),
    row("ALRT_NO_DEVNG_BACKUP_MEM_LOST", 14, 5, 0, "Backup Memory Lost", "Backup Memory Lost", 1, 30015, 0),
    row("ALRT_NO_DEVNG_FPGA_ERR", 15, 8, 0, "FPGA Error", "FPGA Error", 1, 30016, 0),
    row("ALRT_NO_DEVNG_WCLK_UNLOCKED", 16, 5, 1, "Word Clock Unlocked", "Word Clock Unlocked", 1, 30017, 0),
    row("ALRT_NO_DEVNG_INVALID_IP_ADR", 40, 5, 1, "Invalid IP Address:KRVc", "Invalid IP Address:KRVc", 1, 30018, 0),
    row("ALRT_NO_UNFIXED_IP_ADR", 41, 3, 1, "IP Address Not Fixed", "IP Address Not Fixed", 1, 30019, 0),
    row("ALRT_NO_DEVNG_SNTP_SRVR_RSLV_ERR", 42, 3, 1, "SNTP Server Name Resolution Error", "SNTP Server Name Resolution Error", 1, 30020, 0),
    row("ALRT_NO_DEVNG_DANTE_FLOW_NUM_OVER_ERR", 43, 5, 1, "Dante Flow Count Exceeded[%1]", "Dante Flow Count Exceeded", 1, 30021, 0),
    row("ALRT_NO_DEVNG_LUX_NET_ERR", 52, 5, 0, "LUX[%1] Network Error", "LUX Network Error", 1, 30069, 0),
    row("ALRT_NO_DEVNG_LUX_UNIT_ERR", 53, 5, 0, "LUX[%2] Configuration Error", "LUX Configuration Error", 1, 30070, 0),
    row("ALRT_NO_DEVNG_SD_READ_ERR", 60, 5, 1, "SD Card Read Error", "SD Card Read Error", 1, 30022, 0),
    row("ALRT_NO_DEVNG_SD_FILE_READ_ERR", 61, 5, 1, "SD Card File Read Error[%1]", "SD Card File Read Error", 1, 30023, 0),
    row("ALRT_NO_DEVNG_SD_FILE_WRITE_ERR", 62, 5, 1, "SD Card File Write Error[%1]", "SD Card File Write Error", 1, 30024, 0),
    row("ALRT_NO_DEVNG_SNAPSHOT_RCALL_ERR", 70, 3, 1, "Snapshot Recall Error[%1]", "Snapshot Recall Error", 1, 30025, 0),
    row("ALRT_NO_AMPNG_SYNC_INCOMPLETE", 100, 5, 1, "Synchronization Incomplete", "Synchronization Incomplete", 0, 30026, 0),
    row("ALRT_NO_DEVNG_DANTE_DEVICE_LOCK_ERR", 101, 5, 1, "Dante Device Lock Error", "Dante Device Lock Error", 1, 30059, 1),
    row("ALRT_NO_AMPNG_FAN_STOP", 126, 8, 0, "FAN Rotation Error[%1]", "FAN Rotation Error", 0, 30009, 0),
    row("ALRT_NO_DEVINFO_TURNED_ON", 200, 0, 1, "Power ON", "Power ON", 1, 30047, 0),
    row("ALRT_NO_DEVINFO_DEVICE_UPDATED", 201, 0, 1, "Firmware Updated", "Firmware Updated", 1, 30048, 0),
    row("ALRT_NO_DEVINFO_INIT_DEVICE", 202, 0, 1, "Device Initialized", "Device Initialized", 1, 30049, 0),
    row("ALRT_NO_DEVINFO_USLOCK_UNLOCKED", 203, 0, 1, "Security Unlocked", "Security Unlocked", 1, 30050, 0),
    row("ALRT_NO_DEVINFO_IP_FIXED", 204, 0, 1, "IP Address Fixed:KRVc", "IP Address Fixed:KRVc", 1, 30060, 0),
    row("ALRT_NO_DEVINFO_IP_FIXED_DHCP", 205, 0, 1, "IP Address Assigned(DHCP):KRVc", "IP Address Assigned(DHCP):KRVc", 1, 30061, 0),
    row("ALRT_NO_DEVINFO_PORT_REL_DHCP", 206, 0, 1, "IP Address Released(DHCP):KRVc", "IP Address Released(DHCP):KRVc", 1, 30062, 0),
    row("ALRT_NO_DEVINFO_SD_COGNITION", 207, 0, 1, "SD Card Recognized", "SD Card Recognized", 1, 30051, 0),
    row("ALRT_NO_DEVNG_SD_OPEN_ERR", 208, 5, 1, "SD Card Mount Error", "SD Card Mount Error", 1, 30027, 0),
    row("ALRT_NO_DEVINFO_SNTP_SYNC_DONE", 209, 0, 1, "Clock Synchronized(SNTP)", "Clock Synchronized(SNTP)", 1, 30052, 0),
    row("ALRT_NO_AMPINFO_SNAPSHOT_RECALLED", 210, 0, 1, "Snapshot Recalled[%1]", "Snapshot Recalled", 0, 30053, 0),
    row("ALRT_NO_AMPINFO_SNAPSHOT_STORED", 211, 0, 1, "Snapshot Stored[%1]", "Snapshot Stored", 0, 30054, 0),
    row("ALRT_NO_DEVNG_PLAYER_OVERLOAD", 212, 5, 1, "Player Overload", "Player Overload", 1, 30028, 0),
    row("ALRT_NO_DEVNG_CONFIG_DATA_ERR", 213, 8, 0, "Configuration Data Error", "Configuration Data Error", 1, 30029, 0),
    row("ALRT_NO_DEVNG_COMM_VERSION_MISMATCH", 214, 5, 1, "Communication Version Mismatch", "Communication Version Mismatch", 1, 30030, 0),
    row("ALRT_NO_DEVNG_SD_FILE_NOT_EXIST", 215, 3, 1, "SD Card File Not Found[%1]", "SD Card File Not Found", 1, 30031, 0),
    row("ALRT_NO_DEVNG_SD_UNSUPPORTED_FORMAT", 216, 3, 1, "SD Card Unsupported Format", "SD Card Unsupported Format", 1, 30032, 0),
    row("ALRT_NO_DEVINFO_IP_AUTO_DHCP", 311, 0, 1, "IP Address Assigned(Auto IP):KRVc", "IP Address Assigned(Auto IP):KRVc", 1, 30063, 0),
    row("ALRT_NO_DEVINFO_IP_AUTO_DHCP_DEV_CTRL", 312, 0, 1, "IP Address Assigned(Auto IP):KRVh", "IP Address Assigned(Auto IP):KRVh", 1, 30063, 1),
    row("ALRT_NO_DEVINFO_IP_AUTO_DHCP_DANTE", 313, 0, 1, "IP Address Assigned(Auto IP):Dante", "IP Address Assigned(Auto IP):Dante", 1, 30063, 2),
    row("ALRT_NO_DEVNG_INVALID_IP_ADR_DEV_CTRL", 314, 5, 1, "Invalid IP Address:KRVh", "Invalid IP Address:KRVh", 1, 30018, 1),
    row("ALRT_NO_DEVNG_INVALID_IP_ADR_DANTE", 315, 5, 1, "Invalid IP Address:Dante", "Invalid IP Address:Dante", 1, 30018, 2),
    row("ALRT_NO_DEVINFO_IP_FIXED_DEV_CTRL", 316, 0, 1, "IP Address Fixed:KRVh", "IP Address Fixed:KRVh", 1, 30060, 1),
    row("ALRT_NO_DEVINFO_IP_FIXED_DANTE", 317, 0, 1, "IP Address Fixed:Dante", "IP Address Fixed:Dante", 1, 30060, 2),
    row("ALRT_NO_DEVINFO_IP_FIXED_DHCP_DEV_CTRL", 318, 0, 1, "IP Address Assigned(DHCP):KRVh", "IP Address Assigned(DHCP):KRVh", 1, 30061, 1),
    row("ALRT_NO_DEVINFO_IP_FIXED_DHCP_DANTE", 319, 0, 1, "IP Address Assigned(DHCP):Dante", "IP Address Assigned(DHCP):Dante", 1, 30061, 2),
    row("ALRT_NO_DEVINFO_PORT_REL_DHCP_DEV_CTRL", 320, 0, 1, "IP Address Released(DHCP):KRVh", "IP Address Released(DHCP):KRVh", 1, 30062, 1),
    row("ALRT_NO_DEVINFO_PORT_REL_DHCP_DANTE", 321, 0, 1, "IP Address Released(DHCP):Dante", "IP Address Released(DHCP):Dante", 1, 30062, 2),
    row("ALRT_NO_DEVNG_DANTE_ILLEGAL_MAC_ADR", 340, 5, 0, "Dante Illegal MAC Address", "Dante Illegal MAC Address", 1, 30033, 0),
    row("ALRT_NO_DEVNG_DANTE_ILLEGAL_SUBNET", 341, 5, 1, "Dante Illegal Subnet", "Dante Illegal Subnet", 1, 30034, 0),
    row("ALRT_NO_DEVNG_DANTE_DUPLICATED_ADDRESS", 342, 5, 1, "Dante Duplicated IP Address", "Dante Duplicated IP Address", 1, 30035, 0),
    row("ALRT_NO_DEVNG_DANTE_NOT_COMMUNICATE", 343, 5, 1, "Dante Cannot Communicate", "Dante Cannot Communicate", 1, 30036, 0),
    row("ALRT_NO_DEVNG_DANTE_NOT_GIGA_ETHER", 344, 3, 1, "Dante Not Gigabit Ethernet(Primary)", "Dante Not Gigabit Ethernet(Primary)", 1, 30037, 0),
    row("ALRT_NO_DEVNG_DANTE_NOT_GIGA_ETHER_SEC", 345, 3, 1, "Dante Not Gigabit Ethernet(Secondary)", "Dante Not Gigabit Ethernet(Secondary)", 1, 30037, 1),
    row("ALRT_NO_DEVNG_DANTE_NOT_CONNECT", 346, 5, 1, "Dante Not Connected", "Dante Not Connected", 1, 30038, 0),
    row("ALRT_NO_DEVNG_DANTE_LOST_CONNECTION", 347, 5, 1, "Dante Connection Lost", "Dante Connection Lost", 1, 30039, 0),
    row("ALRT_NO_DEVNG_DANTE_REDUNDANT_SEC_ERR", 348, 5, 1, "Dante Redundant Secondary Error", "Dante Redundant Secondary Error", 1, 30040, 0),
    row("ALRT_NO_DEVNG_DANTE_REDUNDANT_SEC", 349, 3, 1, "Dante Secondary Port in Use", "Dante Secondary Port in Use", 1, 30040, 1),
    row("ALRT_NO_DEVNG_DANTE_DDM_ACCESS_POLICY", 350, 3, 1, "Dante Access Policy Restricted", "Dante Access Policy Restricted", 1, 30059, 2),
    row("ALRT_NO_DEVNG_DANTE_MUTE", 351, 5, 1, "Dante Muted", "Dante Muted", 1, 30059, 3),
    row("ALRT_NO_DEVNG_DANTE_WRONG_WCLK", 352, 5, 1, "Dante Wrong Word Clock", "Dante Wrong Word Clock", 1, 30041, 0),
    row("ALRT_NO_DEVNG_DANTE_REBOOTED", 353, 5, 1, "Dante Module Rebooted", "Dante Module Rebooted", 1, 30059, 4),
    row("ALRT_NO_DEVNG_FILE_NOT_FOUND", 382, 3, 1, "File Not Found[%1]", "File Not Found", 1, 30086, 0),
    row("ALRT_NO_DEVNG_STORAGE_FULL_ERROR", 383, 5, 1, "Storage Full", "Storage Full", 1, 30087, 0),
    row("ALRT_NO_DEVINFO_AUTHENTICATION_FAILED_PANEL", 502, 0, 1, "Authentication Failed:Panel", "Authentication Failed:Panel", 1, 30080, 0),
    row("ALRT_NO_DEVINFO_AUTHENTICATION_FAILED_SYNC", 503, 0, 1, "Authentication Failed:Editor", "Authentication Failed:Editor", 1, 30080, 1),
    row("ALRT_NO_DEVNG_DANTE_TX_FLOW_NUM_OVER_ERR", 500, 5, 1, "Dante Transmit Flow Count Exceeded[%1]", "Dante Transmit Flow Count Exceeded", 1, 30021, 1),
    row("ALRT_NO_DEVINFO_USLOCK_LOCKED", 501, 0, 1, "Security Locked", "Security Locked", 1, 30050, 1),
    pcie("ALRT_NO_DEVNG_PCIE_LINK_DOWN", 3000, 8, "PCIe Link Down"),
    pcie("ALRT_NO_DEVNG_PCIE_LINK_1_LANE", 3001, 5, "PCIe Link 1 Lane"),
    pcie("ALRT_NO_DEVNG_PCIE_LINK_2_LANE", 3002, 5, "PCIe Link 2 Lanes"),
    pcie("ALRT_NO_DEVNG_PCIE_LINK_3_LANE", 3003, 5, "PCIe Link 3 Lanes"),
};

// Cannot fail and allocates nothing: the pointer refers to static storage, stays valid for the
// life of the process and must not be freed. Valid positions run from 0 to rows - 1. To find an
// alert, compare the number field row by row; alert 100, for instance, sits at position 21 and
// alert 500 at position 70.
const WarningMessageItem* getWarningMessageTable(unsigned int& rows) {
    // Whatever the caller had in rows is overwritten. The count is the same constant that sizes
    // the array, so a loop bounded by it stays inside the table.
    rows = kWarningMessageNum;
    return gTable;
}

}  // namespace BASALT
