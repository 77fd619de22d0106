// The audio-configuration JSON reader and the store "AudioCfg".
#include "kestrel_AudioConfig.h"

#include "hlib_TestHooks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include <string>
#include <thread>

using namespace KESTREL;

namespace {

// Expected for resultCode in a fresh record, and for fields with this default when the document
// gives no number. numInsertedLoopbackPort differs between the two cases: it is 0 in a fresh
// record but becomes this value when the reader finds no number for it.
constexpr uint32 kUnset = 0x80000000u;

// Parses text and answers what it printed.
std::string parse(char const* text, AudioConfig& out) {
    // The capture has to start before the parse and end right after it, because googletest allows
    // one stdout capture at a time. The parse result replaces the whole of out, so a test may pass
    // the same object again without clearing it.
    testing::internal::CaptureStdout();
    out = parseAudioConfigJSON(text);
    return testing::internal::GetCapturedStdout();
}

// Builds the expected text for absent tags, one line per key. The tests compare the whole output
// for equality, so the keys must be listed in the order in which the reader reports them.
std::string missing(std::initializer_list<char const*> keys) {
    std::string s;
    for (char const* k : keys)
        s += std::string("JSON: '") + k + "' tag not found.\n";
    return s;
}

// The output when dspSystem was read but none of the six lists is there. A document without
// dspSystem does not get this far: it reports that one tag and nothing about the lists.
std::string const kAllLists = missing({"components", "connections", "dspAssignments", "logicConnections",
                                       "originalComponents", "originalConnections"});
// Printed when a list element cannot be read as a number. Tests expect it as the entire output,
// which also shows that no missing-tag lines come before or after it.
std::string const kUnknown = "JSON: unknown exception occurred.\n";

// States what an untouched or cleared configuration looks like. It is shared by the tests for a
// failed parse, for clear() and for a store that was just initialised. The checks are EXPECTs, so
// one run reports all the fields that differ.
void expectInitial(AudioConfig const& c) {
    EXPECT_FALSE(c.configHash.isValid());
    EXPECT_TRUE(c.dspSystem.originalConfigHash.empty());
    EXPECT_EQ("", c.dspSystem.name);
    EXPECT_EQ(0u, c.dspSystem.fsHz);
    EXPECT_EQ(0u, c.dspSystem.syncVersion);
    EXPECT_EQ(0u, c.dspSystem.numInsertedLoopbackPort);
    EXPECT_EQ(0u, c.dspSystem.maxDspCoreProcessEndStep);
    EXPECT_EQ(int32(kUnset), c.dspSystem.resultCode);
    EXPECT_TRUE(c.components.empty());
    EXPECT_TRUE(c.connections.empty());
    EXPECT_TRUE(c.dspAssignments.empty());
    EXPECT_TRUE(c.logicConnections.empty());
    EXPECT_TRUE(c.originalComponents.empty());
    EXPECT_TRUE(c.originalConnections.empty());
}

// Numbers differ from field to field within a record, so that two swapped fields show up. Some
// entries are deliberate edge cases: 256 does not fit a hash byte, "extra" is an unknown key, the
// second component has only a uniqID, and the original connection lacks two of its keys.
char const* const kFull = R"({"compileResult": {
  "dspSystem": {"originalConfigHash": [1, 2, 255, 256], "syncVersion": 3, "compilerVersion": 4,
    "compileOption": 5, "compileStrategy": "fast", "name": "KRV-B", "capacity": 6, "fsHz": 48000,
    "numSamplePerFrame": 32, "renderSamples": 64, "resultCode": -2, "numInsertedLoopbackPort": 7,
    "numInsertedFrameDelayComponent": 8, "accumulatedFrameDelay": 9, "maxDspCoreProcessEndStep": 10,
    "numProcessingCore": 11, "numEProcessingCore": 12, "subThread": 13, "extra": "ignored"},
  "components": [{"uniqID": 100, "name": "Velum", "majorVersion": 1, "numX": 128, "numY": 64,
                  "accumulatedFrameDelay": 2, "frameDelayParameters": [5, 6, 7]}, {"uniqID": 101}],
  "connections": [{"fromUniqID": 100, "fromPortNo": 1, "toUniqID": 101, "toPortNo": 2}],
  "dspAssignments": [{"dspNo": 1, "coreNo": 2, "stepOffset": 3, "stepSize": 4, "uniqID": 100, "preUniqID": 5}],
  "logicConnections": [{"fromUniqID": 7, "fromPortNo": 8, "toUniqID": 9, "toPortNo": 10}],
  "originalComponents": [{"uniqID": 200, "name": "Velum", "majorVersion": 1, "numX": 4, "numY": 2,
                          "accumulatedFrameDelay": 9, "frameDelayParameters": [1]}],
  "originalConnections": [{"fromUniqID": 200, "toPortNo": 3}]
}})";

} // namespace

TEST(AudioConfigJSON, FullDocument) {
    AudioConfig c;
    // Empty output means that all the tags were found and that the unknown key "extra" was passed
    // over silently.
    EXPECT_EQ("", parse(kFull, c));
    AudioConfigDspSystem const& d = c.dspSystem;
    // Elements are reduced to a byte: 256 is 0x100, so its low eight bits give 0, while 255 still
    // fits.
    EXPECT_EQ((std::vector<uint8>{1, 2, 255, 0}), d.originalConfigHash);
    EXPECT_EQ(3u, d.syncVersion);
    EXPECT_EQ(4u, d.compilerVersion);
    EXPECT_EQ(5u, d.compileOption);
    EXPECT_EQ("fast", d.compileStrategy);
    EXPECT_EQ("KRV-B", d.name);
    EXPECT_EQ(6u, d.capacity);
    EXPECT_EQ(48000u, d.fsHz);
    EXPECT_EQ(32u, d.numSamplePerFrame);
    EXPECT_EQ(64u, d.renderSamples);
    EXPECT_EQ(-2, d.resultCode);
    EXPECT_EQ(7u, d.numInsertedLoopbackPort);
    EXPECT_EQ(8u, d.numInsertedFrameDelayComponent);
    EXPECT_EQ(9u, d.accumulatedFrameDelay);
    EXPECT_EQ(10u, d.maxDspCoreProcessEndStep);
    EXPECT_EQ(11u, d.numProcessingCore);
    EXPECT_EQ(12u, d.numEProcessingCore);
    EXPECT_EQ(13u, d.subThread);
    // The reader fills dspSystem.originalConfigHash, not configHash, which stays invalid even
    // after a complete document.
    EXPECT_FALSE(c.configHash.isValid());

    // The size is asserted, not just expected, because the lines below index into the list and
    // would read past its end if an entry were missing.
    ASSERT_EQ(2u, c.components.size());
    AudioConfigComponent const& v = c.components[0];
    EXPECT_EQ(100u, v.uniqID);
    EXPECT_EQ("Velum", v.name);
    EXPECT_EQ(1u, v.majorVersion);
    EXPECT_EQ(128u, v.numX);
    EXPECT_EQ(64u, v.numY);
    EXPECT_EQ(2u, v.accumulatedFrameDelay);
    EXPECT_EQ((std::vector<uint32>{5, 6, 7}), v.frameDelayParameters);
    EXPECT_EQ(101u, c.components[1].uniqID);
    // Keys left out of a component take their defaults without any message; a tag line is printed
    // for missing sections, not for missing fields.
    EXPECT_EQ("", c.components[1].name);

    ASSERT_EQ(1u, c.connections.size());
    EXPECT_EQ(100u, c.connections[0].fromUniqID);
    EXPECT_EQ(1u, c.connections[0].fromPortNo);
    EXPECT_EQ(101u, c.connections[0].toUniqID);
    EXPECT_EQ(2u, c.connections[0].toPortNo);
    ASSERT_EQ(1u, c.dspAssignments.size());
    AudioConfigDspAssignment const& a = c.dspAssignments[0];
    // Comparing the six fields as one list checks their mapping at once: the values 1, 2, 3, 4,
    // 100 and 5 are all different, so any exchange of two fields changes the list.
    EXPECT_EQ((std::vector<uint32>{1, 2, 3, 4, 100, 5}),
              (std::vector<uint32>{a.dspNo, a.coreNo, a.stepOffset, a.stepSize, a.uniqID, a.preUniqID}));
    ASSERT_EQ(1u, c.logicConnections.size());
    EXPECT_EQ(10u, c.logicConnections[0].toPortNo);
    // Original components are read in the short form.
    ASSERT_EQ(1u, c.originalComponents.size());
    EXPECT_EQ(4u, c.originalComponents[0].numX);
    // The document does give 9 and [1] for these two fields, so zero and empty prove that the
    // reader skips them here, not that they were absent.
    EXPECT_EQ(0u, c.originalComponents[0].accumulatedFrameDelay);
    EXPECT_TRUE(c.originalComponents[0].frameDelayParameters.empty());
    ASSERT_EQ(1u, c.originalConnections.size());
    EXPECT_EQ(200u, c.originalConnections[0].fromUniqID);
    // fromPortNo is not in the document for this connection and reads as 0, while the keys that
    // are present keep their values.
    EXPECT_EQ(0u, c.originalConnections[0].fromPortNo);
    EXPECT_EQ(3u, c.originalConnections[0].toPortNo);
}

TEST(AudioConfigJSON, DocumentsAndWhatTheyPrint) {
    // One document with its complete expected output and the few fields that show how far the
    // reading got. The components column is the number of entries created, readable or not.
    struct Row {
        char const* name;
        char const* text;
        std::string printed;
        uint32 fsHz;
        int32 resultCode;
        size_t components;
    };
    // A null compileResult counts as missing, whereas the number 5 counts as present and fails one
    // level down at dspSystem. The component counts match what nlohmann's size() gives: 2 for an
    // object with two members, 1 for a lone number, 3 for the array. The resultCode 2147483648 is
    // 0x80000000, which as an int32 equals the unset value.
    Row const rows[] = {
        {"no compileResult", R"({"dspSystem": {"fsHz": 1}})", missing({"compileResult"}), 0, int32(kUnset),
         0},
        {"compileResult no object", R"({"compileResult": 5})", missing({"dspSystem"}), 0, int32(kUnset), 0},
        {"no dspSystem", R"({"compileResult": {"components": [{}]}})", missing({"dspSystem"}), 0,
         int32(kUnset), 0},
        {"root an array", R"([1, 2])", missing({"compileResult"}), 0, int32(kUnset), 0},
        {"null compileResult", R"({"compileResult": null})", missing({"compileResult"}), 0, int32(kUnset), 0},
        {"no lists", R"({"compileResult": {"dspSystem": {"fsHz": 44100, "resultCode": 0}}})", kAllLists,
         44100, 0, 0},
        {"pre-compile configuration",
         R"({"compileResult": {"dspSystem": {"name": "KRV-B", "fsHz": 48000, "resultCode": 2147483648,
             "compileOption": 1}, "originalComponents": [{"uniqID": 1}], "originalConnections": [],
             "logicConnections": []}})",
         missing({"components", "connections", "dspAssignments"}), 48000, int32(kUnset), 0},
        {"components an object of two",
         R"({"compileResult": {"dspSystem": {}, "components": {"a": 1, "b": 2}}})",
         missing({"connections", "dspAssignments", "logicConnections", "originalComponents",
                  "originalConnections"}),
         0, int32(kUnset), 2},
        {"components a number", R"({"compileResult": {"dspSystem": {}, "components": 7}})",
         missing({"connections", "dspAssignments", "logicConnections", "originalComponents",
                  "originalConnections"}),
         0, int32(kUnset), 1},
        {"components entries not objects",
         R"({"compileResult": {"dspSystem": {}, "components": [1, "x", null]}})",
         missing({"connections", "dspAssignments", "logicConnections", "originalComponents",
                  "originalConnections"}),
         0, int32(kUnset), 3},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.name);
        AudioConfig c;
        EXPECT_EQ(r.printed, parse(r.text, c));
        EXPECT_EQ(r.fsHz, c.dspSystem.fsHz);
        EXPECT_EQ(r.resultCode, c.dspSystem.resultCode);
        // Asserted before the loop, which would otherwise pass without checking anything if the
        // list were empty by mistake.
        ASSERT_EQ(r.components, c.components.size());
        // In these rows an entry that is no object, or an object without known keys, still yields
        // a component, with all the checked fields at their defaults.
        for (AudioConfigComponent const& comp : c.components) {
            EXPECT_EQ(0u, comp.uniqID);
            EXPECT_EQ("", comp.name);
            EXPECT_TRUE(comp.frameDelayParameters.empty());
        }
    }
}

TEST(AudioConfigJSON, NumberFields) {
    // One JSON literal and what it becomes in fields of different width and default. The subThread
    // column is the low byte of the 32-bit result: 48000 is 0xBB80, hence 0x80.
    struct Row {
        char const* value;
        uint32 fsHz;
        uint8 subThread;
        uint32 loopback; // a field whose default is 0x80000000
    };
    // Fractions are cut towards zero before the value is reduced to 32 bits, so -0.9 gives 0 and
    // -1.5 gives -1, which is 0xFFFFFFFF. 1e10 is 0x2540BE400 and keeps 0x540BE400; -10000000001.5
    // becomes -10000000001 and wraps to 0xABF41BFF. 1e30 is a multiple of 2^32 as a double and
    // leaves 0. Strings, null, arrays and objects are no numbers and give the default.
    Row const rows[] = {
        {"48000", 48000, 0x80, 48000},
        {"\"48000\"", 0, 0, kUnset},
        {"48000.7", 48000, 0x80, 48000},
        {"-0.9", 0, 0, 0},
        {"257", 257, 1, 257},
        {"true", 1, 1, 1},
        {"false", 0, 0, 0},
        {"-1", 0xFFFFFFFFu, 0xFF, 0xFFFFFFFFu},
        {"-1.5", 0xFFFFFFFFu, 0xFF, 0xFFFFFFFFu},
        {"4294967296", 0, 0, 0},
        {"4294967297.9", 1, 1, 1},
        {"18446744073709551615", 0xFFFFFFFFu, 0xFF, 0xFFFFFFFFu},
        {"-9223372036854775808", 0, 0, 0},
        // Beyond the integers: truncated, then reduced with defined arithmetic.
        {"1e30", 0, 0, 0},
        {"-1e30", 0, 0, 0},
        {"1e10", 0x540BE400u, 0, 0x540BE400u},
        {"-10000000001.5", 0xABF41BFFu, 0xFF, 0xABF41BFFu},
        {"null", 0, 0, kUnset},
        {"[1]", 0, 0, kUnset},
        {"{}", 0, 0, kUnset},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.value);
        // The literal is spliced in unquoted, four times, so one document tests all four fields. A
        // row that wants a JSON string must bring its own quotes, as "\"48000\"" does.
        std::string const text = std::string(R"({"compileResult": {"dspSystem": {"fsHz": )") + r.value +
                                 ", \"subThread\": " + r.value + ", \"numInsertedLoopbackPort\": " + r.value +
                                 ", \"resultCode\": " + r.value + "}}}";
        AudioConfig c;
        // A field of the wrong type prints nothing and does not stop the reading: the output is
        // just the six absent lists, which are looked up after dspSystem.
        EXPECT_EQ(kAllLists, parse(text.c_str(), c));
        EXPECT_EQ(r.fsHz, c.dspSystem.fsHz);
        EXPECT_EQ(r.subThread, c.dspSystem.subThread);
        EXPECT_EQ(r.loopback, c.dspSystem.numInsertedLoopbackPort);
        // resultCode has the same default and the same 32-bit reduction as the loopback field, so
        // one column serves both, reinterpreted as signed.
        EXPECT_EQ(int32(r.loopback), c.dspSystem.resultCode);
    }
}

// The parser refuses literals beyond the double range; values without a finite value can still
// reach the reader from a document built in code, and take the field's default.
TEST(AudioConfigJSON, NonFiniteNumbers) {
    AudioConfig c;
    // rfind with position 0 can match at the start of the text alone, so a result of 0 means that
    // the output begins with "message: ".
    EXPECT_EQ(0u, parse(R"({"compileResult": {"dspSystem": {"fsHz": 1e400}}})", c).rfind("message: ", 0));
    expectInitial(c);

    double const values[] = {std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        SCOPED_TRACE(v);
        nlohmann::json root;
        // Indexing a null nlohmann value with a key turns it into an object, so this line creates
        // both levels of the document on the way.
        nlohmann::json& dsp = root["compileResult"]["dspSystem"];
        dsp["fsHz"] = v;
        dsp["resultCode"] = v;
        dsp["subThread"] = v;
        dsp["originalConfigHash"] = nlohmann::json::array({v, 7});
        // The nested braces build a list with one object whose frameDelayParameters is the
        // one-element array [v].
        root["compileResult"]["components"] = nlohmann::json::array({{{"frameDelayParameters", {v}}}});
        testing::internal::CaptureStdout();
        // Called directly, because JSON text cannot carry these values. The same c is used for all
        // three passes; the sizes checked below stay the same, so the lists are replaced and not
        // appended to.
        from_json(root, c);
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(0u, c.dspSystem.fsHz);
        // Each field falls back to its own default: 0x80000000 here, but 0 for fsHz and subThread.
        EXPECT_EQ(int32(kUnset), c.dspSystem.resultCode);
        EXPECT_EQ(0u, c.dspSystem.subThread);
        // A non-finite element becomes 0 and the reading goes on to the 7. That differs from an
        // element which is no number at all, which ends the reading.
        EXPECT_EQ((std::vector<uint8>{0, 7}), c.dspSystem.originalConfigHash);
        ASSERT_EQ(1u, c.components.size());
        EXPECT_EQ((std::vector<uint32>{0}), c.components[0].frameDelayParameters);
    }
}

TEST(AudioConfigJSON, UnreadableListElementsEndTheReading) {
    // Debug breaks recorded by earlier tests would otherwise be counted by the check for exactly
    // one further down.
    hlib_test::resetHooks();
    AudioConfig c;
    // The "x" at the second place stops everything: the 7 before it is kept, while the 9, the
    // remaining dspSystem fields and the components are never read.
    EXPECT_EQ(kUnknown, parse(R"({"compileResult": {"dspSystem": {"originalConfigHash": [7, "x", 9],
        "fsHz": 48000, "name": "N"}, "components": [{"uniqID": 1}]}})",
                              c));
    EXPECT_EQ((std::vector<uint8>{7}), c.dspSystem.originalConfigHash);
    // The document does hold 48000 and "N". They are still at their defaults because the hash is
    // read before these fields.
    EXPECT_EQ(0u, c.dspSystem.fsHz);
    EXPECT_EQ("", c.dspSystem.name);
    EXPECT_EQ(int32(kUnset), c.dspSystem.resultCode);
    EXPECT_TRUE(c.components.empty());
    // The ended reading also leaves one debug break, besides the printed line.
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());

    // The component being read is dropped; those before it stay; nothing later is read.
    EXPECT_EQ(kUnknown, parse(R"({"compileResult": {"dspSystem": {"fsHz": 1},
        "components": [{"uniqID": 1, "frameDelayParameters": [1, 2]}, {"uniqID": 2, "frameDelayParameters": [3, null]},
                       {"uniqID": 3}],
        "connections": [{"fromUniqID": 1}]}})",
                              c));
    ASSERT_EQ(1u, c.components.size());
    EXPECT_EQ(1u, c.components[0].uniqID);
    EXPECT_EQ((std::vector<uint32>{1, 2}), c.components[0].frameDelayParameters);
    EXPECT_TRUE(c.connections.empty());
    // dspSystem was complete before the lists began, so its values survive a failure in the
    // components.
    EXPECT_EQ(1u, c.dspSystem.fsHz);

    // Lone values and objects stand for absent elements, which are no numbers.
    for (char const* list : {"5", "{\"a\": 1}", "[[1]]", "[{}]"}) {
        SCOPED_TRACE(list);
        std::string const text =
            std::string(R"({"compileResult": {"dspSystem": {"originalConfigHash": )") + list + "}}}";
        // All four forms fail at the first element, so nothing is kept. The last two are real
        // arrays whose only element is an array or an object.
        EXPECT_EQ(kUnknown, parse(text.c_str(), c));
        EXPECT_TRUE(c.dspSystem.originalConfigHash.empty());
    }
    // Numbers of any kind and booleans are elements; a null list is simply absent.
    EXPECT_EQ(
        kAllLists,
        parse(R"({"compileResult": {"dspSystem": {"originalConfigHash": [true, 1.9, -1, 1e30, 4095]}}})", c));
    // true counts as 1, 1.9 is cut to 1, -1 wraps to 255, 1e30 leaves 0, and 4095 is 0xFFF with
    // the low byte 255.
    EXPECT_EQ((std::vector<uint8>{1, 1, 255, 0, 255}), c.dspSystem.originalConfigHash);
    // A null in place of the list is accepted, in contrast to a null inside a list, which ends the
    // reading as the component with [3, null] showed.
    EXPECT_EQ(kAllLists, parse(R"({"compileResult": {"dspSystem": {"originalConfigHash": null}}})", c));
    EXPECT_TRUE(c.dspSystem.originalConfigHash.empty());
}

TEST(AudioConfigJSON, TextThatIsNoJSON) {
    // The null pointer is cast so that all the entries have one type; a bare nullptr would keep
    // the compiler from deducing the type of the braced list.
    for (char const* text :
         {"", "{", "not json", "{\"compileResult\": }", static_cast<char const*>(nullptr)}) {
        SCOPED_TRACE(text != nullptr ? text : "(null)");
        AudioConfig c;
        std::string const printed = parse(text, c);
        // The output has to begin with the message and carry the exception id on a later line. The
        // wording in between belongs to the JSON library and is not pinned down.
        EXPECT_EQ(0u, printed.rfind("message: ", 0)) << printed;
        EXPECT_NE(std::string::npos, printed.find("\nexception id: "));
        expectInitial(c);
    }
}

TEST(AudioConfig, ClearAndCopy) {
    AudioConfig c;
    expectInitial(c);
    (void)parse(kFull, c);
    // Set by hand, since the reader leaves configHash invalid and the copy of a valid hash would
    // otherwise go untested. The 16 characters are used as raw bytes, and the terminating zero is
    // not counted.
    ASSERT_EQ(0u, c.configHash.setBinary(reinterpret_cast<unsigned char const*>("0123456789abcdef"), 16));
    AudioConfig copy;
    // Plain assignment must give an independent copy: the original is cleared below, and the copy
    // still has its two components.
    copy = c;
    EXPECT_EQ(16u, copy.configHash.getBinaryLength());
    EXPECT_EQ(c.components[0].frameDelayParameters, copy.components[0].frameDelayParameters);
    EXPECT_EQ(0u, c.clear());
    expectInitial(c);
    EXPECT_EQ(2u, copy.components.size());
}

TEST(AudioConfigDB, LifecycleAndCopies) {
    // The store is a single object for the whole process, so its state outlives a test. Whoever
    // initialises it must finalise it again, or the next initialize() fails.
    AudioConfigDB& store = AudioConfigDB::singleton();
    EXPECT_EQ(&store, &AudioConfigDB::singleton());
    AudioConfig full;
    (void)parse(kFull, full);

    // Without a lock nothing is copied either way.
    AudioConfig mine = full;
    // A failed get leaves the caller's object as it was, which is why the name is still there on
    // the next line.
    EXPECT_EQ(0x80000000u, store.getAudioConfig(mine));
    EXPECT_EQ("KRV-B", mine.dspSystem.name);
    EXPECT_EQ(0x80000000u, store.setAudioConfig(full));
    EXPECT_EQ(0x80000000u, store.clearAudioConfig());
    // Finalising a store that was never initialised is a success, not an error.
    EXPECT_EQ(0u, store.finalize());

    hlib_test::resetHooks();
    ASSERT_EQ(0u, store.initialize());
    // A second initialize() is refused and logs nothing, so exactly one log line is expected
    // below.
    EXPECT_EQ(0x80000000u, store.initialize());
    ASSERT_EQ(1u, hlib_test::logLines().size());
    EXPECT_EQ("[i] AudioConfigDB::initialize - AUDIOCONFIG_DB() initialized.\n",
              hlib_test::logLines()[0].message);

    // The refused setAudioConfig() above left no trace: the first successful get overwrites mine
    // with an initial configuration.
    ASSERT_EQ(0u, store.getAudioConfig(mine));
    expectInitial(mine);
    ASSERT_EQ(0u, store.setAudioConfig(full));
    // The store holds its own copy: the caller's later changes do not reach it.
    full.components[0].name = "Changed";
    AudioConfig got;
    ASSERT_EQ(0u, store.getAudioConfig(got));
    EXPECT_EQ("Velum", got.components[0].name);
    // Emptying the fetched object must not empty the store, so the next get still finds two
    // components.
    got.components.clear();
    AudioConfig again;
    // A get from a second thread works after the calls made here. The join comes before again is
    // inspected, so the two threads do not touch it at the same time.
    std::thread([&] { EXPECT_EQ(0u, store.getAudioConfig(again)); }).join();
    EXPECT_EQ(2u, again.components.size());

    // Finalised, the configuration stays but every operation fails until the next initialize.
    hlib_test::resetHooks();
    EXPECT_EQ(0u, store.finalize());
    // Repeating finalize() succeeds but does not log a second time.
    EXPECT_EQ(0u, store.finalize());
    ASSERT_EQ(1u, hlib_test::logLines().size());
    EXPECT_EQ("[i] AudioConfigDB::finalize - AUDIOCONFIG_DB() finalized.\n",
              hlib_test::logLines()[0].message);
    EXPECT_EQ(0x80000000u, store.getAudioConfig(mine));
    ASSERT_EQ(0u, store.initialize());
    ASSERT_EQ(0u, store.getAudioConfig(mine));
    EXPECT_EQ(2u, mine.components.size());
    // Since finalize() keeps the configuration, it has to be cleared while the store is still
    // initialised; otherwise the next user of the singleton would find two components in it.
    EXPECT_EQ(0u, store.clearAudioConfig());
    ASSERT_EQ(0u, store.getAudioConfig(mine));
    expectInitial(mine);
    EXPECT_EQ(0u, store.finalize());
}
