// velum-fakeunit: a stand-in unit on TCP 50368 for trying the link by hand and for tests that
// start it as a separate process. Control lines on standard input, one answer line each.
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_Config.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_ThreadRepository.h"
#include "velum_FakeUnit.h"
#include "vsock_wrappedSocket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>
#include <mutex>
#include <string>

namespace {

// Held for a whole line, because answers come from the command loop while event lines come from
// the unit's thread.
std::mutex g_out;
// Standard output carries only the program's own lines; the libraries' log goes to standard
// error, so that a reader of the lines never meets a log line among them.
FILE* g_lines = stdout;

void printLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_out);
    std::fputs(line.c_str(), g_lines);
    std::fputc('\n', g_lines);
    // Flushed at once: a pipe is fully buffered, and a process waiting for the line would
    // otherwise not see it.
    std::fflush(g_lines);
}

// Keeps a duplicate of descriptor 1 for the program's lines, then points descriptor 1 at standard
// error, so whatever writes to stdout afterwards ends up there. If a step fails, g_lines stays
// stdout.
void separateLinesFromLog() {
    std::fflush(stdout);
    const int lines = ::dup(1);
    if (lines < 0) return;
    FILE* f = ::fdopen(lines, "w");
    if (f == nullptr || ::dup2(2, 1) < 0) {
        // fclose() closes the duplicated descriptor as well, so close() is needed only when
        // fdopen() made no stream.
        if (f != nullptr) std::fclose(f);
        else ::close(lines);
        return;
    }
    g_lines = f;
}

// Returns the exit status 2, which main() also uses for failures while starting.
int usage(const char* why) {
    std::fprintf(stderr, "[E] velum-fakeunit: %s\n", why);
    return 2;
}

// "A:2,B:1" appends ("A", 2) and ("B", 1). A type must not be empty and a count must be a whole
// decimal number up to 32. Empty text and a trailing comma are accepted.
bool parseSessions(const std::string& text, velum_fakeunit::Options& options) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t colon = item.find(':');
        if (colon == std::string::npos || colon == 0) return false;
        char* end = nullptr;
        const unsigned long count = std::strtoul(item.c_str() + colon + 1, &end, 10);
        if (end == item.c_str() + colon + 1 || *end != '\0' || count > 32) return false;
        options.sessions.emplace_back(item.substr(0, colon), static_cast<unsigned>(count));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

// The bound matters where unsigned long has 64 bits: 4294967296 is refused instead of being cut to
// 0. On failure out keeps its value, so the caller's default survives.
bool parseNumber(const char* text, uint32& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32>(v);
    return true;
}

// The object component under the unit's component id, of the type the device loads from its
// component library; it lands in the unit's "Component" database, which is the process's.
class ObjectComponent : private KESTREL::IAudioComponentCallback {
public:
    // Used both to create the component and to describe it in Status, so the two cannot disagree.
    static constexpr uint32 kObjects = 64;
    static constexpr uint32 kSpeakers = 32;

    // 0, or non-zero with a reason: the unit then runs without the component.
    uint32 add(uint32 componentId, std::string& why) {
        if (HLIB_FAILED(PDB::createPDB(KESTREL::kComponentFTPDBInstance, "ComponentFT", &m_lockFT, 0))) {
            why = "cannot make ComponentFT";
            return 1;
        }
        // The destructor undoes only what this flag and m_initialized record, so add() may stop at
        // any of its returns.
        m_madeFT = true;
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
        if (KESTREL::AudioConfigDB::singleton().initialize() != 0 ||
            collection().initialize(VELUM_COMPONENT_DIR "/", 4) != 0) {
            why = "cannot open the component library in " VELUM_COMPONENT_DIR;
            return 1;
        }
        m_initialized = true;
        if (collection().beginByThread(this) != 0 ||
            collection().addComponent("Velum", 1, componentId, kObjects, kSpeakers) != 0) {
            why = "cannot add the object component";
            return 1;
        }
        return 0;
    }
    // "Status" lists the component as "<name>:<version>:<objects>x<speakers>" under its id, with
    // the version of the type just loaded, so that an editor of the same type finds it matching.
    static uint32 list(velum_fakeunit::FakeUnit& unit, uint32 componentId, std::string& why) {
        // Reads the process's collection, so the unit must have been started with unitSide set and
        // add() must have succeeded.
        PDB::IParameterDB& db = PDB::gPDBCollection[KESTREL::kComponentPDBInstance];
        const uint32 version = db.componentVersion(db.getComponentIndex(PDB::UniqId(componentId)));
        if (HLIB_FAILED(version)) {
            why = "no version of the object component";
            return 1;
        }
        // Version 5 would give "Velum:5:64x32".
        const std::string name = "Velum:" + std::to_string(version) + ":" + std::to_string(kObjects) + "x" +
                                 std::to_string(kSpeakers);
        for (const std::string& line : {"set Status ExtComponent/Name 0 0 " + name,
                                        "set Status ExtComponent/ID 0 0 " + std::to_string(componentId),
                                        std::string("set Status ExtComponent/UserLabel 0 0 Velum")})
            if (unit.control(line) != "OK") {
                why = "cannot list the object component in Status";
                return 1;
            }
        return 0;
    }
    // Takes down the collection's thread before the collection itself, and removes ComponentFT,
    // which was made first, last.
    ~ObjectComponent() override {
        if (m_initialized) {
            (void)collection().endByThread();
            (void)collection().finalize();
            (void)KESTREL::AudioConfigDB::singleton().clearAudioConfig();
            (void)KESTREL::AudioConfigDB::singleton().finalize();
            (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
        }
        if (m_madeFT) (void)PDB::destroyPDB(KESTREL::kComponentFTPDBInstance);
    }

private:
    static KESTREL::AudioComponentCollection& collection() { return KESTREL::AudioComponentCollection::singleton(); }
    uint32 rawCallbackChangeAudioComponentConfig() override { return 0; }

    PDB::ReadWriteMutex m_lockFT;
    bool m_madeFT = false;
    bool m_initialized = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Comes before any library call, so that no log line can reach the original standard output.
    separateLinesFromLog();
    velum_fakeunit::Options options;
    options.descriptors = VELUM_DESCRIPTOR_SOURCE_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so a lone last argument is refused before its name is looked
        // at.
        if (i + 1 >= argc) return usage(("missing value of " + arg).c_str());
        const char* value = argv[++i];
        if (arg == "--address") options.address = value;
        else if (arg == "--work") options.work = value;
        else if (arg == "--product") options.product = value;
        else if (arg == "--protocol") {
            if (!parseNumber(value, options.protocol)) return usage("--protocol takes a number");
        } else if (arg == "--session-key") options.sessionKey = value;
        else if (arg == "--component-id") {
            if (!parseNumber(value, options.componentId)) return usage("--component-id takes a number");
        } else if (arg == "--sessions") {
            if (!parseSessions(value, options)) return usage("--sessions takes TYPE:COUNT,...");
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    std::string temporary;
    if (options.work.empty()) {
        // mkdtemp() writes the final name into this array, so it cannot be a string literal. Only
        // a folder made here is remembered in temporary, so one given with --work is not deleted
        // at the end.
        char folder[] = "/tmp/velum-fakeunit-XXXXXX";
        if (mkdtemp(folder) == nullptr) return usage("cannot make a work folder");
        temporary = options.work = folder;
    }
    options.print = printLine;
    // Puts the unit's databases into the process's collection, where ObjectComponent expects the
    // "Component" database.
    options.unitSide = true;
    if (oswrap_init() != 0 || vsock_wrappedSocketInitModule() != 0 || TMS::createThreadRepository() != 0) return usage("cannot start the thread system");
    int status = 0;
    {
        // Lives in an inner block so that it is destroyed before the thread repository and oswrap
        // are shut down.
        velum_fakeunit::FakeUnit unit(options);
        std::string error;
        if (unit.start(error) != 0) {
            status = usage(error.c_str());
        } else {
            {
                // Its own block ends before unit.stop(), because stopping withdraws the database
                // that holds the component.
                ObjectComponent object;
                std::string why;
                if (object.add(options.componentId, why) != 0 || ObjectComponent::list(unit, options.componentId, why) != 0)
                    std::fprintf(stderr, "[W] velum-fakeunit: %s\n", why.c_str());
                // Printed after the component has been handled, so a process waiting for this line
                // finds Status already filled in.
                printLine("LISTEN " + unit.address() + " " + std::to_string(velum_fakeunit::FakeUnit::kPort));
                std::string line;
                while (std::getline(std::cin, line)) {
                    if (line.empty()) continue;
                    printLine(unit.control(line));
                    // Tested after the answer is printed, so "quit" also gets its line. End of
                    // input leaves the loop in the same way.
                    if (line == "quit") break;
                }
            }
            unit.stop();
        }
    }
    (void)TMS::destroyThreadRepository();
    (void)oswrap_exit();
    if (!temporary.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(temporary, ec);
    }
    return status;
}
