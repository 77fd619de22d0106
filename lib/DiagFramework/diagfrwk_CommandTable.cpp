/*
 * Holds the constant list of diagnostic commands and the short list of preset commands, with the
 * searches for presets. A command row gives its id, category, name and up to four destination
 * threads, one for each step in order. Command rows are reached by index or by walking to the end
 * row, while presets are found by comparing names or ids. The data is constant and the searches
 * keep no state, so they need no lock or set-up call.
 */
#include "diagfrwk_CommandTable.h"

#include <strings.h>

namespace DiagFramework {

namespace {

// The rows store these texts as destinations, so a row marked EXT gives "ExtCtrl" to whoever asks
// for its thread.
constexpr const char* DC = "DeviceControl";
constexpr const char* DIO = "DIO";
constexpr const char* HUI = "HUI";
constexpr const char* EXT = "ExtCtrl";
constexpr const char* AUX = "AuxModule";
constexpr const char* DANTE = "Dante";
constexpr const char* MIDI = "MIDI";
constexpr const char* DSP = "DSP";

}  // namespace

// Row n must have id n, because look-ups by id index the array directly, while look-ups by name
// return the row's position. Steps left out of a row are null, which marks the end of its
// sequence: row 62 runs DIO, then DSP, and stops; row 73 uses all four steps. A new command goes
// before the end row and needs kDiagCommandNum raised, or the initializer no longer fits. The end
// row's negative id is what stops a walk, before its null name is used.
const DIAG_COMMAND_INFO gDiagCommandInfoTable[kDiagCommandNum + 1] = {
    {0, 0, "MAIN_VERSION", {DC}},
    {1, 0, "PLAYER_VERSION", {DC}},
    {2, 0, "DIO_VERSION", {DIO}},
    {3, 0, "HUI_VERSION", {HUI}},
    {4, 0, "EXTCTRL_VERSION", {EXT}},
    {5, 0, "AUX_VERSION", {AUX}},
    {6, 0, "DSP_VERSION", {DIO}},
    {7, 0, "FPGA_VERSION", {DC}},
    {8, 0, "DANTE_VER_FIRM", {DANTE}},
    {9, 0, "DANTE_VER_HARD", {DANTE}},
    {10, 0, "DANTE_VER_ORV_FIRM", {DANTE}},
    {11, 0, "DANTE_VER_ORV_SOFT", {DANTE}},
    {12, 0, "DIO_BOARD_VERSION", {DC}},
    {13, 0, "HUI_BOARD_VERSION", {HUI}},
    {14, 0, "EXTCTRL_BOARD_VERSION", {EXT}},
    {15, 0, "BIOS_VERSION", {DC}},
    {16, 1, "POFF_DIO", {DIO}},
    {17, 1, "POFF_A_HIGH", {HUI}},
    {18, 1, "POFF_A_LOW", {HUI}},
    {19, 1, "POFF_B_HIGH", {HUI}},
    {20, 1, "POFF_B_LOW", {HUI}},
    {21, 2, "TEMP_DIO", {DC}},
    {22, 2, "TEMP_HUI", {HUI}},
    {23, 3, "I2C_GPIO", {DC}},
    {24, 3, "SUB_CPU_IF", {DC}},
    {25, 3, "USB_CPU_IF", {DIO}},
    {26, 3, "RESET_PULSE_DIO", {DIO}},
    {27, 3, "RESET_PULSE_HUI", {HUI}},
    {28, 3, "RESET_PULSE_EXTCTRL", {EXT}},
    {29, 3, "RESET_ON_DIO", {DIO}},
    {30, 3, "RESET_ON_HUI", {HUI}},
    {31, 3, "RESET_ON_EXTCTRL", {EXT}},
    {32, 3, "RESET_OFF_DIO", {DIO}},
    {33, 3, "RESET_OFF_HUI", {HUI}},
    {34, 3, "RESET_OFF_EXTCTRL", {EXT}},
    {35, 4, "CPU_FAN", {DC}},
    {36, 4, "BODY_FAN_SPEED_H", {EXT}},
    {37, 4, "BODY_FAN_SPEED_L", {EXT}},
    {38, 4, "BODY_FAN_CAUTION_H", {EXT}},
    {39, 4, "BODY_FAN_CAUTION_L", {EXT}},
    {40, 5, "MIDI_LOOPBACK", {MIDI}},
    {41, 5, "MIDI_TX_ON", {MIDI}},
    {42, 5, "MIDI_TX_OFF", {MIDI}},
    {43, 6, "USB", {DC}},
    {44, 7, "BATTERY", {DIO}},
    {45, 7, "BATTERY_WITH_JIG", {DIO}},
    {46, 8, "SD_CARD", {DC}},
    {47, 8, "SD_LED_ON", {DIO}},
    {48, 8, "SD_LED_OFF", {DIO}},
    {49, 9, "AUX_TEST", {AUX}},
    {50, 9, "AUX_INFO", {AUX}},
    {51, 9, "AUX_RESET", {AUX}},
    {52, 9, "AUX_U1_OK", {AUX}},
    {53, 9, "AUX_U1_NG", {AUX}},
    {54, 9, "AUX_U2_OK", {AUX}},
    {55, 9, "AUX_U2_NG", {AUX}},
    {56, 9, "AUX_U1_RELAY_ON", {AUX}},
    {57, 9, "AUX_U2_RELAY_ON", {AUX}},
    {58, 9, "AUX_U1_RELAY_OFF", {AUX}},
    {59, 9, "AUX_U2_RELAY_OFF", {AUX}},
    {60, 9, "AUX_U1_ERR_CLEAR", {AUX}},
    {61, 9, "AUX_U2_ERR_CLEAR", {AUX}},
    {62, 11, "DSP_FPGA_AUDIO", {DIO, DSP}},
    {63, 11, "DSP_FPGA_WCLK", {DIO}},
    {64, 11, "FPGA_PCIE", {DC}},
    {65, 11, "FPGA_ROM", {DIO}},
    {66, 11, "DSP_AUDIO_ROUTING_NORMAL", {DIO}},
    {67, 11, "DSP_AUDIO_ROUTING_LOOPBACK", {DIO}},
    {68, 11, "DSP_RESET_ON", {DIO}},
    {69, 11, "DSP_RESET_OFF", {DIO}},
    {70, 12, "SLOT_MII", {DANTE}},
    {71, 12, "SLOT_RESET", {DIO}},
    {72, 12, "SLOT_RESET_WITH_RDY", {DIO}},
    {73, 12, "SLOT_AUDIO", {DANTE, DSP, DANTE, DANTE}},
    {74, 12, "SLOT_CON", {DIO}},
    {75, 12, "SLOT_RDY", {DIO}},
    {76, 12, "SLOT_SPI", {DIO}},
    {77, 12, "SLOT_FS", {DANTE}},
    {78, 13, "LCD", {HUI}},
    {79, 13, "LCD_1", {HUI}},
    {80, 13, "LCD_2", {HUI}},
    {81, 13, "LCD_3", {HUI}},
    {82, 13, "LCD_4", {HUI}},
    {83, 13, "BACKLIGHT_MIN", {HUI}},
    {84, 13, "BACKLIGHT_MAX", {HUI}},
    {85, 14, "SW_FUNC", {HUI}},
    {86, 14, "SW_HOME", {HUI}},
    {87, 14, "SW_BACK", {HUI}},
    {88, 14, "SW_ENC", {HUI}},
    {89, 15, "ENC_ONE", {HUI}},
    {90, 16, "LUX", {EXT}},
    {91, 16, "LUX_ON", {EXT}},
    {92, 16, "LUX_OFF", {EXT}},
    {93, 17, "GPI_GPO", {EXT}},
    {94, 17, "GPO_H", {EXT}},
    {95, 17, "GPO_L", {EXT}},
    {96, 17, "GPI", {EXT}},
    {97, 18, "VBUS_EN_LOW", {DIO}},
    {98, 18, "VBUS_EN_HIGH", {DIO}},
    {99, 18, "VBUS_OC_ACTIVE", {DIO}},
    {100, 18, "VBUS_OC_INACTIVE", {DIO}},
    {101, 19, "DANTE_INIT", {DANTE}},
    {102, 19, "DANTE_IP", {DANTE}},
    {103, 19, "DANTE_TELNET_MODE", {DANTE}},
    {104, 20, "RTC", {DC}},
    {105, 20, "FACTORY_SET", {DC}},
    {-1, 0, nullptr, {}},
};

// The ids lie at the top of the positive int range: they survive the cast to int in
// DiagAccessor::getCommandId without turning negative, and stay far above the row indices 0 to
// 105. The number of entries must equal kPresetCommandNum, since a slot left empty would have a
// null name, which findPresetByName would pass to strcasecmp.
const DIAG_PRESET_COMMAND gPresetCommandTable[kPresetCommandNum] = {
    {"DIAG_INIT", kPresetDiagInit},
    {"DIAG_START", kPresetDiagStart},
    {"ABORT", kPresetAbort},
    {"DIAG_END", kPresetDiagEnd},
};

const DIAG_COMMAND_INFO* getDiagCommandInfoTable() { return gDiagCommandInfoTable; }

// Returns a pointer into the constant table, so it stays valid and must not be freed. The whole
// name has to match: "abort" finds "ABORT", but "DIAG" finds nothing.
const DIAG_PRESET_COMMAND* findPresetByName(const char* name) {
    // strcasecmp must not be given a null pointer.
    if (name == nullptr) return nullptr;
    for (const DIAG_PRESET_COMMAND& p : gPresetCommandTable) {
        if (strcasecmp(p.name, name) == 0) return &p;
    }
    return nullptr;
}

// Compares every entry because the ids have a gap: 0x7FFFFFFB is "DIAG_END", but 0x7FFFFFFC
// belongs to no preset and gives null. An ordinary command id such as 62 gives null too, which
// lets callers try this first and then the command table.
const DIAG_PRESET_COMMAND* findPresetById(uint32 id) {
    for (const DIAG_PRESET_COMMAND& p : gPresetCommandTable) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

}  // namespace DiagFramework
