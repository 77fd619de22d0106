// The SDPlay module: the song player's requests, and test commands that print, fill or clear the
// player's settings in the databases and the player trigger of a parameter set.
#include <string>

#include "dbgc_DebugModules.h"
#include "dbgc_ModuleSupport.h"
#include "pdb_ParameterDBCollection.h"
#include "prmset_KRVSDPlayFacade.h"
#include "prmset_ParameterSetFacade.h"

namespace DBGC {

namespace {

// Goes with the database writes of the test commands as well as with the player requests.
constexpr uint8 kSetSource = 255;
// Index into the database collection, used through database(). The song settings are in this one;
// the player's state and the panel's switches are in the component database below.
constexpr uint32 kSetupDatabase = 2;
constexpr uint32 kComponentDatabase = 10;
constexpr uint32 kPlayerUniqId = 61501;
constexpr uint32 kPanelUniqId = 61401;
// Song numbers run from 1 to 100 and their elements from 0 to 99, so song n is stored at element n
// - 1.
constexpr uint32 kSongCount = 100;
// Sizes kPanelSamples and bounds the loops over the panel. If it is raised without new rows, the
// added rows hold null function names, which writePanel would pass on.
constexpr uint32 kPanelSwitches = 4;

const char kType[] = "SDPlay/Type";
const char kPath[] = "SDPlay/Path";
const char kPlayMode[] = "SDPlay/PlayMode";
const char kStopMode[] = "SDPlay/StopMode";
const char kInterval[] = "SDPlay/Interval";
// The addresses that make up one song, walked by clearSongs. A setting added to writeSampleSongs
// has to be added here too, or pdb_clear leaves it behind.
const char* const kSongAddresses[] = {kType, kPath, kPlayMode, kStopMode, kInterval};
const char kSwitchFunction[] = "LUXSwitch/Function";
const char kSwitchIndex[] = "LUXSwitch/SDPlay/Index";

const char* const kHelpLines[] = {
    "help | ?                     : This help\n",
    "play [song_number]           : If the number entry is 0 or omitted, it will be replaced with the current\n",
    "stop                         : \n",
    "pause                        : \n",
    "next                         : play next songNo\n",
    "prev                         : play prev songNo\n",
    "info                         : print internal information\n",
    "\n",
    "---- for test ---- \n",
    "pdb_info                     : print sdplay pdb info\n",
    "pdb_sample                   : construct sample sdplay pdb setting for test\n",
    "pdb_clear                    : clear sdplay pdb\n",
    "\n",
    "lux_info                     : print pdb for lux\n",
    "lux_sample                   : construct sample pdb for lux test\n",
    "lux_clear                    : clear pdb for lux test\n",
    "\n",
    "prmset_info [id]             : print prmset information\n",
    "prmset_setmode [id] [0/1/2]  : prmset set trigger mode. 0:no assign, 1:pause, 2:play\n",
    "prmset_setnumber [id] [n]    : prmset set song number, n=0-100, 0:no assign\n",
    "\n",
};

// In this and the next three tables the position is the stored value, so the order must not
// change. The same word can have different values: "Stop" is 0 here but 1 among the stop modes.
const char* const kStatusNames[] = {"Stop", "Play", "Rec", "Pause"};
const char* const kTypeNames[] = {"NoAssign", "Song", "Folder"};
const char* const kPlayModeNames[] = {"Normal", "Repeat", "Shuffle"};
const char* const kStopModeNames[] = {"Pause", "Stop"};

// The array is taken by reference so that its length N is deduced and the bound follows the table.
// A plain pointer would not compile here.
template <size_t N>
const char* nameOf(const char* const (&names)[N], uint32 value) {
    // Values come from the database and may lie outside the table: with four status names, 3 gives
    // "Pause" and 4 gives "Unknown".
    return value < N ? names[value] : "Unknown";
}

// One row of sample settings. The element counts from zero, so the row with element 0 belongs to
// song number 1.
struct SampleSong {
    uint32 element;
    uint32 type;
    const char* path;
    uint32 playMode;
    uint32 stopMode;
    uint32 interval;
};

// Files, folders, names beyond ASCII and degenerate paths, on purpose.
const SampleSong kSampleSongs[] = {
    {0, 1, "1.mp3", 0, 1, 0},
    {1, 1, "1.mp3", 1, 1, 0},
    {2, 1, "1.mp3", 0, 0, 0},
    {3, 1, "2.mp3", 1, 0, 0},
    {4, 1, "dir1/3.mp3", 0, 1, 0},
    {5, 2, "dir1", 0, 1, 0},
    {6, 2, "dir1", 0, 1, 15},
    {7, 2, "dir1", 0, 1, 100},
    {8, 2, "dir2", 1, 1, 0},
    {9, 2, "dir3", 2, 1, 0},
    {10, 1, "日本語.mp3", 0, 1, 0},
    {11, 1, "日本語/日本語.mp3", 0, 1, 0},
    {12, 2, "日本語", 0, 1, 0},
    {13, 2, "", 0, 1, 0},
    {14, 2, ".", 0, 1, 0},
    {15, 2, "/", 0, 1, 0},
    {16, 2, "./", 0, 1, 0},
    {18, 1, "1.mp3", 0, 1, 0},
    {20, 1, "2.mp3", 0, 1, 0},
};

struct PanelSample {
    const char* function;
    uint32 index;
};

// Row x is written to switch x. The rows pair a play and a pause switch for index 1, then the same
// for index 2.
const PanelSample kPanelSamples[kPanelSwitches] = {
    {"SDPlay/SelectPlay", 1}, {"SDPlay/Pause", 1}, {"SDPlay/SelectPlay", 2}, {"SDPlay/Pause", 2}};

// Looked up at every use: the console outlives the databases.
PDB::IParameterDB& database(uint32 instanceId) { return PDB::gPDBCollection[instanceId]; }

// The setup database and the information of a parameter set are addressed with id 0, the component
// database with the id of the player or the panel.
PDB::AddressId addressOf(const PDB::IParameterDB& db, uint32 uniqId, const char* address) {
    return db.getAddressId(PDB::UniqId(uniqId), address);
}

// Returns the number alone, so a caller cannot tell a failed read from a stored value.
uint32 readUInt(const PDB::IParameterDB& db, const PDB::AddressId& id, uint32 x) {
    return db.getUInt32(id, x, 0, nullptr, 0, nullptr);
}

// A failed read, a value that is not a string and a null string all give an empty string, so
// callers can print the result without a check. The text is copied because the variant ends with
// this function.
std::string readText(const PDB::IParameterDB& db, const PDB::AddressId& id, uint32 x) {
    HVariant value;
    if (HLIB_FAILED(db.getVariant(value, id, x, 0, nullptr, 0))) return std::string();
    const char* text = value.getType() == HVariant::STR ? value.toString() : nullptr;
    return text != nullptr ? text : "";
}

// Prints the player's current state from the component database, then a table of the songs in the
// setup database.
uint32 printSongs(DebugConsole& console) {
    const PDB::IParameterDB& component = database(kComponentDatabase);
    (void)console.output("---- PDB Compoennt(%u)\n", kPlayerUniqId);
    // The level is read and printed as signed, unlike the other values, so that negative levels
    // show as such.
    const int32 level = component.getSInt32(addressOf(component, kPlayerUniqId, "Level"), 0, 0, nullptr, 0, nullptr);
    const uint32 song = readUInt(component, addressOf(component, kPlayerUniqId, "SongNumber"), 0);
    const uint32 status = readUInt(component, addressOf(component, kPlayerUniqId, "Status"), 0);
    (void)console.output("Level             %d\n", static_cast<int>(level));
    (void)console.output("SongNumber        %u\n", song);
    (void)console.output("Status            %u (%s)\n", status, nameOf(kStatusNames, status));

    const PDB::IParameterDB& setup = database(kSetupDatabase);
    (void)console.output("---- PDB Setup\n");
    (void)console.output("                 Type    PlayMode  StopMode  Interval  Path\n");
    // The five ids are resolved once before the loop; only the element changes from song to song.
    const PDB::AddressId type = addressOf(setup, 0, kType);
    const PDB::AddressId path = addressOf(setup, 0, kPath);
    const PDB::AddressId playMode = addressOf(setup, 0, kPlayMode);
    const PDB::AddressId stopMode = addressOf(setup, 0, kStopMode);
    const PDB::AddressId interval = addressOf(setup, 0, kInterval);
    for (uint32 n = 1; n <= kSongCount; ++n) {
        const uint32 x = n - 1;
        const std::string text = readText(setup, path, x);
        const uint32 t = readUInt(setup, type, x);
        // Type 0 is "NoAssign": such a song gets no line, even if a path is stored for it.
        if (t == 0) continue;
        const uint32 play = readUInt(setup, playMode, x);
        const uint32 stop = readUInt(setup, stopMode, x);
        (void)console.output(" SongNumber %2u : %-7s %-9s %-9s %-9u %s\n", n, nameOf(kTypeNames, t),
                             nameOf(kPlayModeNames, play), nameOf(kStopModeNames, stop), readUInt(setup, interval, x),
                             text.c_str());
    }
    return HLIB_OK;
}

// Fills only the elements listed in the table. Elements 17 and 19 have no row and keep what they
// held before, so run pdb_clear first for a known starting point.
uint32 writeSampleSongs() {
    PDB::IParameterDB& setup = database(kSetupDatabase);
    const PDB::AddressId type = addressOf(setup, 0, kType);
    const PDB::AddressId path = addressOf(setup, 0, kPath);
    const PDB::AddressId playMode = addressOf(setup, 0, kPlayMode);
    const PDB::AddressId stopMode = addressOf(setup, 0, kStopMode);
    const PDB::AddressId interval = addressOf(setup, 0, kInterval);
    for (const SampleSong& s : kSampleSongs) {
        (void)setup.setUInt32(type, s.element, 0, s.type, kSetSource);
        (void)setup.setString(path, s.element, 0, s.path, kSetSource);
        (void)setup.setUInt32(playMode, s.element, 0, s.playMode, kSetSource);
        (void)setup.setUInt32(stopMode, s.element, 0, s.stopMode, kSetSource);
        (void)setup.setUInt32(interval, s.element, 0, s.interval, kSetSource);
    }
    return HLIB_OK;
}

// Resets 100 elements of each of the five addresses, 500 in all. That covers every song, not just
// those the sample data sets.
uint32 clearSongs() {
    PDB::IParameterDB& setup = database(kSetupDatabase);
    for (const char* address : kSongAddresses) {
        const PDB::AddressId id = addressOf(setup, 0, address);
        for (uint32 x = 0; x < kSongCount; ++x) (void)setup.setDefault(id, x, 0, kSetSource);
    }
    return HLIB_OK;
}

uint32 printPanel(DebugConsole& console) {
    const PDB::IParameterDB& component = database(kComponentDatabase);
    const PDB::AddressId function = addressOf(component, kPanelUniqId, kSwitchFunction);
    const PDB::AddressId index = addressOf(component, kPanelUniqId, kSwitchIndex);
    (void)console.output("---- PDB Setup\n");
    (void)console.output("    LUXSwitch/Function     LUXSwitch/SDPlay/Index\n");
    for (uint32 x = 0; x < kPanelSwitches; ++x) {
        (void)console.output("%u   %-20s   %u\n", x, readText(component, function, x).c_str(),
                             readUInt(component, index, x));
    }
    // Reported as a failure after its output.
    return HLIB_E_FAIL;
}

// Serves both lux_sample and lux_clear, so clearing reaches exactly the elements that the sample
// fills.
uint32 writePanel(bool sample) {
    PDB::IParameterDB& component = database(kComponentDatabase);
    const PDB::AddressId function = addressOf(component, kPanelUniqId, kSwitchFunction);
    const PDB::AddressId index = addressOf(component, kPanelUniqId, kSwitchIndex);
    // The functions of all four switches are written before any index, so each index is set when
    // its switch already has its function.
    for (uint32 x = 0; x < kPanelSwitches; ++x) {
        if (sample) {
            (void)component.setString(function, x, 0, kPanelSamples[x].function, kSetSource);
        } else {
            (void)component.setDefault(function, x, 0, kSetSource);
        }
    }
    for (uint32 x = 0; x < kPanelSwitches; ++x) {
        if (sample) {
            (void)component.setUInt32(index, x, 0, kPanelSamples[x].index, kSetSource);
        } else {
            (void)component.setDefault(index, x, 0, kSetSource);
        }
    }
    return HLIB_OK;
}

// Both early returns come before the lock is taken, so neither needs to release it.
uint32 printTrigger(DebugConsole& console, uint32 argc, const StringElement* argv) {
    if (argc < 2) return HLIB_E_FAIL;
    PRMSET::ParameterSetFacade& facade = PRMSET::ParameterSetFacade::getInstance();
    const PRMSET::ParameterSetHandle handle = facade.find(argv[1].dec2UInt());
    if (!handle.isValid()) return HLIB_E_FAIL;
    (void)facade.readLock();
    // A reference to the set's own database, valid here under the lock. The two values are copied
    // into locals so that the console output can wait until the lock is released.
    const PDB::IParameterDB& info = facade.parameterSetInfo(handle);
    const uint32 mode = readUInt(info, addressOf(info, 0, "SDPlay/TriggerMode"), 0);
    const uint32 song = readUInt(info, addressOf(info, 0, "SDPlay/SongNumber"), 0);
    (void)facade.readUnlock();
    (void)console.output("SDPlay/TriggerMode : %u\n", mode);
    (void)console.output("SDPlay/SongNumber  : %u\n", song);
    return HLIB_OK;
}

// Shared by the two commands that change the trigger; the address passed in decides which setting
// is written. Argument 1 is the set, argument 2 the number.
uint32 setTrigger(const char* address, uint32 argc, const StringElement* argv) {
    if (argc < 3) return HLIB_E_FAIL;
    PRMSET::ParameterSetFacade& facade = PRMSET::ParameterSetFacade::getInstance();
    const PRMSET::ParameterSetHandle handle = facade.find(argv[1].dec2UInt());
    if (!handle.isValid()) return HLIB_E_FAIL;
    PDB::IParameterDB& info = facade.parameterSetInfo(handle);
    const uint32 r = info.setUInt32(addressOf(info, 0, address), 0, 0, argv[2].dec2UInt(), kSetSource);
    // The write has already run when the update is called, so the update sees the new value. It is
    // called even if the write failed, and a failure of either one shows in the merged result.
    return failureOnly(r | facade.updateParameterSetInfo(handle, 0));
}

}  // namespace

// Commands take one of three routes: playback goes to the player facade, info goes out as a
// request, and the test commands use the databases or the parameter-set facade directly. The
// player is fetched before the command is compared, so even help calls getInstance().
uint32 dbgSDPlayModule(DebugConsole& console, uint32 argc, const StringElement* argv) {
    if (argc == 0) return HLIB_E_FAIL;
    const StringElement& command = argv[0];
    BASALT::KRVSDPlayFacade& player = BASALT::KRVSDPlayFacade::getInstance();
    if (command == "help" || command == "?") {
        for (const char* line : kHelpLines) (void)console.output("%s", line);
        return HLIB_OK;
    }
    if (command == "play") return failureOnly(player.play(argv[1].dec2UInt(), kSetSource));
    if (command == "stop") return failureOnly(player.stop(false, kSetSource));
    if (command == "pause") return failureOnly(player.pause(kSetSource));
    if (command == "next") return failureOnly(player.playNext(kSetSource));
    if (command == "prev") return failureOnly(player.playPrev(kSetSource));
    // Prints nothing to this console itself; the request asks "RecPlay" to do the printing, and
    // only the result of sending comes back.
    if (command == "info") {
        return failureOnly(Request("DebugSDPlay").add("Operation", "DebugPrint").sendTo("RecPlay"));
    }
    if (command == "pdb_info") return printSongs(console);
    if (command == "pdb_sample") return writeSampleSongs();
    if (command == "pdb_clear") return clearSongs();
    if (command == "lux_info") return printPanel(console);
    if (command == "lux_sample") return writePanel(true);
    if (command == "lux_clear") return writePanel(false);
    if (command == "prmset_info") return printTrigger(console, argc, argv);
    // The setters take the address from here, so another numeric trigger setting would need only
    // one more line like these.
    if (command == "prmset_setmode") return setTrigger("SDPlay/TriggerMode", argc, argv);
    if (command == "prmset_setnumber") return setTrigger("SDPlay/SongNumber", argc, argv);
    return HLIB_E_FAIL;
}

}  // namespace DBGC
