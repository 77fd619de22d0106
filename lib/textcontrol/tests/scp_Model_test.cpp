/*
 * Checks the base-class answers of the SCP models, the word tables of the attribute types, and the
 * file controller that opens one file per session. The controller tests run against a fake factory
 * whose files write each open, transfer, close and abort into one shared log, so a test can
 * compare both the returned code and the exact calls that reached a file. The factory also counts
 * the files alive, which shows whether a failed or aborted open gave its file back. Result 0
 * stands for success, and the failures checked here have the top bit set. Allocation failures are
 * provoked through the test heap, one allocation at a time.
 */
#include "scp_ScpAttrib.h"
#include "scp_ScpChecksum.h"
#include "scp_ScpDeviceController.h"
#include "scp_ScpFileController.h"
#include "scp_ScpMeter.h"
#include "scp_ScpParameter.h"
#include "scp_TestHeap.h"
#include "scp_TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace SCP;
using scp_test::testHeap;
using scp_test::ustr;

// The base ScpParameter returns 0 from each call but still resets its output arguments. The locals
// start with other values (index and ratio 9, modified true), so a check on them passes only if
// the call really wrote 0 or false.
TEST(ScpModels, DefaultParameterAnswersAsIfNothingWereThere) {
    ScpParameter m;
    UnicodeString s = ustr("keep");
    UnicodeString cat = ustr("scene");
    HVariant v(HVariant("x", 4));
    unsigned int index = 9, ratio = 9;
    bool modified = true;
    ScpAddressAttrib a;
    ScpSnapshotAttrib snap;
    ScpSessionParam param;
    struct Row {
        const char* slot;
        std::function<uint32()> call;
        std::function<bool()> after;
    };
    // Rows share the locals by reference and run in table order, so a row sees what earlier rows
    // left behind. Where an earlier row has already cleared a value, the call lambda first sets it
    // again: checkDirty puts 7 in index, because getIndexFromAddress has left it at 0 and the
    // check would otherwise prove nothing.
    const Row rows[] = {
        {"initialize", [&] { return m.initialize(nullptr); }, [&] { return m.getCallback() == nullptr; }},
        {"getIndexFromAddress", [&] { return m.getIndexFromAddress(index, s); }, [&] { return index == 0; }},
        {"getAddress", [&] { return m.getAddress(s, 1); }, [&] { return s.empty(); }},
        {"getAddress with session", [&] { s = ustr("k"); return m.getAddress(s, 1, 0, 0, param); }, [&] { return s.empty(); }},
        {"getAddressNum", [&] { return m.getAddressNum(); }, [] { return true; }},
        {"setAddressNum", [&] { return m.setAddressNum(5); }, [] { return true; }},
        {"setValue", [&] { return m.setValue(0, 1, 2, 3, v); }, [] { return true; }},
        {"setRatio", [&] { return m.setRatio(0, 1, 2, 3, 4, 5); }, [] { return true; }},
        {"incDec", [&] { return m.incDec(0, 1, 2, 3, -4, 5, 6); }, [] { return true; }},
        {"setText", [&] { return m.setText(0, 1, 2, 3, s); }, [] { return true; }},
        {"setClientValue", [&] { return m.setClientValue(true, 0, 1, 2, 3, v); }, [] { return true; }},
        {"setClientRatio", [&] { return m.setClientRatio(true, 0, 1, 2, 3, 4, 5); }, [] { return true; }},
        {"setClientText", [&] { return m.setClientText(true, 0, 1, 2, 3, s); }, [] { return true; }},
        {"isSetByScpNotify", [&] { return m.isSetByScpNotify(0, 1, 2, 3) ? 1u : 0u; }, [] { return true; }},
        {"setAttrib", [&] { a.xnum = 3; return m.setAttrib(a, 1); }, [&] { return a.xnum == 0; }},
        {"getValue", [&] { return m.getValue(v, 0, 1, 2, 3); }, [&] { return v.getType() == HVariant::SINT && v.toInt32() == 0; }},
        {"getRatio", [&] { return m.getRatio(ratio, 1000, 0, 1, 2, 3); }, [&] { return ratio == 0; }},
        {"getText", [&] { s = ustr("k"); return m.getText(s, 0, 1, 2, 3); }, [&] { return s.empty(); }},
        {"getAttrib", [&] { a.address = ustr("A"); a.unit = "dB"; return m.getAttrib(a, 1); },
         [&] { return a.address.empty() && a.unit == nullptr; }},
        {"checkDirty", [&] { index = 7; return m.checkDirty(index); }, [&] { return index == 0; }},
        {"getSnapshotNum", [&] { return m.getSnapshotNum(cat); }, [] { return true; }},
        {"setSnapshotNum", [&] { return m.setSnapshotNum(cat, 3); }, [] { return true; }},
        {"getSnapshotAttrib", [&] { snap.title = ustr("t"); snap.attrib = ScpSnapshotAttrib::ATTRIB_USER; return m.getSnapshotAttrib(snap, cat, 1); },
         [&] { return snap.title.empty() && snap.attrib == ScpSnapshotAttrib::ATTRIB_EMPTY; }},
        {"setSnapshotAttrib", [&] { return m.setSnapshotAttrib(snap, cat, 1); }, [] { return true; }},
        {"getCurrentSnapshot", [&] { index = 4; return m.getCurrentSnapshot(index, modified, cat); },
         [&] { return index == 0 && !modified; }},
        {"setCurrentSnapshot", [&] { index = 4; return m.setCurrentSnapshot(index, true, 0, cat); }, [&] { return index == 0; }},
        {"recallSnapshot", [&] { return m.recallSnapshot(0, cat, 1); }, [] { return true; }},
        {"updateSnapshot", [&] { return m.updateSnapshot(0, cat, 1); }, [] { return true; }},
    };
    // The call must come before the check, since after() looks at what call() wrote. The slot name
    // in the message tells which row failed, as they all share these two lines.
    for (const Row& r : rows) {
        EXPECT_EQ(r.call(), 0u) << r.slot;
        EXPECT_TRUE(r.after()) << r.slot;
    }
}

// Unlike the base parameter model, the base meter and device controller leave their output
// arguments alone: they return 0 and the caller's values survive. The base file controller is
// different again, as it refuses file operations with an error code.
TEST(ScpModels, DefaultMeterDeviceAndNullFileControllerAnswers) {
    ScpMeter meter;
    unsigned int index = 5, count = 6;
    const unsigned char* data = reinterpret_cast<const unsigned char*>("x");
    UnicodeString s = ustr("keep");
    ScpMeterAttrib ma;
    ma.num = 3;
    EXPECT_EQ(meter.initialize(), 0u);
    EXPECT_EQ(meter.getIndexFromAddress(index, s), 0u);
    EXPECT_EQ(meter.getAddress(s, 0), 0u);
    EXPECT_EQ(meter.getAddressNum(), 0u);
    EXPECT_EQ(meter.getMeters(data, count, 0), 0u);
    EXPECT_EQ(meter.getAttrib(ma, 0), 0u);
    // The values set before the calls are still there: index 5 although getIndexFromAddress
    // returned 0, and count 6 although getMeters did. A caller that relies on 0 alone would go on
    // with its own old values.
    EXPECT_EQ(index, 5u);  // nothing written
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(ma.num, 3u);
    EXPECT_EQ(scp_test::utf8(s), "keep");

    ScpDeviceController dev;
    ScpUnicodeStringTable keys;
    ScpSessionParam param;
    // The 2 given here is not the number of elements: size() is still 0 at the end, after runEvent
    // has had the array.
    ScpElementArray<ScpElementString> items(2);
    HVariant item(3);
    bool flag = true;
    unsigned int head = 1, tail = 2;
    EXPECT_EQ(dev.initialize(nullptr), 0u);
    EXPECT_EQ(dev.getDeviceInfo(s, s), 0u);
    EXPECT_EQ(dev.getDeviceStatus(s, s), 0u);
    EXPECT_EQ(dev.changeDeviceMode(s), 0u);
    EXPECT_EQ(dev.runEvent(s, keys, param, items, 0), 0u);
    EXPECT_EQ(dev.getListItemNum(s, count, head, tail), 0u);
    EXPECT_EQ(dev.getListItem(s, 0, item, flag), 0u);
    EXPECT_EQ(dev.runTimeSync(2026, 12, 14, 6, 0, 0), 0u);
    EXPECT_EQ(dev.runReboot(0xFFFFFFFFu), 0u);
    EXPECT_EQ(dev.runInitialize(s, 0), 0u);
    EXPECT_EQ(dev.runIdentify(5), 0u);
    EXPECT_EQ(dev.runApplyUpdate(s, 0), 0u);
    // The same string went through most of the device calls, some of which take it twice, so one
    // comparison at the end covers them together.
    EXPECT_EQ(scp_test::utf8(s), "keep");
    EXPECT_EQ(item.toInt32(), 3);
    EXPECT_TRUE(flag);
    EXPECT_EQ(items.size(), 0u);

    // Here initialize and abortSession succeed, as there is nothing to set up or give back, while
    // the open, close, abort, read and write calls answer 0x80000001. A size query succeeds too
    // but overwrites the 9 with 0, so a caller never takes a stale number for a file size.
    ScpFileController null;
    unsigned char block[1] = {0};
    unsigned int size = 9;
    EXPECT_EQ(null.initialize(nullptr, 0), 0u);
    EXPECT_FALSE(null.fileExists(s));
    EXPECT_EQ(null.getFileSize(s, size), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(null.fileopenr(0, s), 0x80000001u);
    EXPECT_EQ(null.fileopenw(0, s, 1, 2), 0x80000001u);
    EXPECT_EQ(null.fileclose(0, s), 0x80000001u);
    EXPECT_EQ(null.abort(0, s), 0x80000001u);
    EXPECT_EQ(null.readfile(0, s, 0, 1), 0x80000001u);
    EXPECT_EQ(null.writefile(0, s, 0, 1, 0, block), 0x80000001u);
    EXPECT_EQ(null.abortSession(0), 0u);
}

// Lookups work in both directions. A number without a word gives "?", and a word without a number
// gives 0x80000000 and still stores a default, so the output is a valid enum value even after a
// failure.
TEST(ScpAttrib, WordTables) {
    struct Row {
        const char* word;
        uint32 value;
    };
    // The numbers sit on both sides of the table ends: ui type 5 still has a word and 6 does not,
    // and meter type 6 is "gr+100" while 7 gives "?".
    EXPECT_STREQ(ScpAddressAttrib::typeToString(4), "?");
    EXPECT_STREQ(ScpAddressAttrib::typeToString(1), "freq");
    EXPECT_STREQ(ScpAddressAttrib::uiTypeToString(5), "knob");
    EXPECT_STREQ(ScpAddressAttrib::uiTypeToString(6), "?");
    EXPECT_STREQ(ScpAddressAttrib::accessToString(2), "w");
    EXPECT_STREQ(ScpSnapshotAttrib::attribToString(2), "preinst");
    EXPECT_STREQ(ScpSnapshotAttrib::attribToString(4), "?");
    EXPECT_STREQ(ScpMeterAttrib::typeToString(6), "gr+100");
    EXPECT_STREQ(ScpMeterAttrib::typeToString(7), "?");

    // Each target starts on a value other than the expected one, so a lookup that leaves it
    // untouched is noticed. "Integer" fails because words are compared with case, and type then
    // falls from TYPE_STRING to 0.
    ScpAddressAttrib::Type type = ScpAddressAttrib::TYPE_STRING;
    EXPECT_EQ(ScpAddressAttrib::stringToType(type, "Integer"), 0x80000000u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(ScpAddressAttrib::stringToType(type, "binary"), 0u);
    EXPECT_EQ(type, ScpAddressAttrib::TYPE_BINARY);
    ScpAddressAttrib::UiType ui = ScpAddressAttrib::UI_KNOB;
    EXPECT_EQ(ScpAddressAttrib::stringToUiType(ui, "unlatchsw"), 0u);
    EXPECT_EQ(ui, ScpAddressAttrib::UI_UNLATCHSW);
    ScpAddressAttrib::Access access = ScpAddressAttrib::ACCESS_W;
    // Upper case fails here as well, yet access ends as ACCESS_RW and not as the ACCESS_W it held.
    // The default of a failed lookup is therefore read and write, so the return code has to be
    // checked before the value is used.
    EXPECT_EQ(ScpAddressAttrib::stringToAccess(access, "RW"), 0x80000000u);
    EXPECT_EQ(access, ScpAddressAttrib::ACCESS_RW);
    ScpSnapshotAttrib::Attrib at = ScpSnapshotAttrib::ATTRIB_USER;
    EXPECT_EQ(ScpSnapshotAttrib::stringToAttrib(at, "reserve"), 0u);
    EXPECT_EQ(at, ScpSnapshotAttrib::ATTRIB_RESERVE);

    // The position in this table is the expected type number and the second column is the expected
    // meterSize. "level100" stands at position 5, so it must become type 5 with size 2. Reordering
    // the rows breaks the test.
    const Row meters[] = {{"level", 1}, {"hold", 1}, {"gr", 1}, {"vu", 1}, {"raw", 1}, {"level100", 2}, {"gr+100", 2}};
    for (uint32 i = 0; i < 7; ++i) {
        ScpMeterAttrib::Type t = ScpMeterAttrib::TYPE_VU;
        ASSERT_EQ(ScpMeterAttrib::stringToType(t, meters[i].word), 0u);
        EXPECT_EQ(t, i);
        EXPECT_EQ(ScpMeterAttrib::meterSize(t), meters[i].value) << meters[i].word;
    }
    // A type without an entry counts as size 1, not 0.
    EXPECT_EQ(ScpMeterAttrib::meterSize(9), 1u);
    ScpMeterAttrib::Type t = ScpMeterAttrib::TYPE_VU;
    EXPECT_EQ(ScpMeterAttrib::stringToType(t, "Level"), 0x80000000u);
    EXPECT_EQ(t, ScpMeterAttrib::TYPE_LEVEL);

    ScpAddressAttrib a;
    // The string fields have a fixed limit and cut longer input silently: assigning 300 characters
    // leaves 201, with no error to tell the caller.
    EXPECT_EQ(a.address.getMaxCount(), 201u);
    a.address = ustr(std::string(300, 'a'), 300);
    EXPECT_EQ(a.address.size(), 201u);
    // These fields get values other than their defaults so that clear() has something to undo.
    // Afterwards the default value is invalid, which is not the same as holding 0, and the type is
    // back to TYPE_INTEGER.
    a.defaultValue = HVariant(5);
    a.type = ScpAddressAttrib::TYPE_FREQ;
    a.scaling = 100;
    EXPECT_EQ(a.clear(), 0u);
    EXPECT_TRUE(a.address.empty());
    EXPECT_FALSE(a.defaultValue.isValid());
    EXPECT_EQ(a.type, ScpAddressAttrib::TYPE_INTEGER);
    EXPECT_EQ(a.scaling, 0u);
    ScpSnapshotAttrib s;
    EXPECT_EQ(s.numtext.getMaxCount(), 11u);
    EXPECT_EQ(s.title.getMaxCount(), 129u);
    EXPECT_EQ(s.comment.getMaxCount(), 513u);
}

namespace {

// Script for a fake file: the defaults describe a file that exists, may be read and written, is 42
// bytes long and succeeds in each operation. A test changes just the field it needs, and a nonzero
// result makes that one operation fail.
struct FileConfig {
    bool exists = true;
    unsigned int access = ScpFile::kAccessRead | ScpFile::kAccessWrite;
    uint32 openRead = 0;
    uint32 openWrite = 0;
    uint32 close = 0;
    uint32 abort = 0;
    unsigned int size = 42;
};

// Records every call in one log the test reads.
class FakeFile : public ScpFile {
public:
    // The configuration is copied, so later changes in the factory do not reach a file already
    // made. The log is held by reference and must outlive the file.
    FakeFile(const FileConfig& c, std::vector<std::string>& log) : m_config(c), m_log(log) {}
    uint32 readBlock(unsigned int start, unsigned int n) override {
        m_log.push_back("read " + std::to_string(start) + " " + std::to_string(n));
        return 0;
    }
    uint32 writeBlock(unsigned int start, unsigned int n, unsigned char*) override {
        m_log.push_back("write " + std::to_string(start) + " " + std::to_string(n));
        return 0;
    }
    bool exists() override { return m_config.exists; }
    uint32 getSize(unsigned int& size) override {
        size = m_config.size;
        return 0;
    }
    // Size and checksum are filled in even when the configured result is a failure, so a caller
    // has to go by the result and not by the outputs.
    uint32 doOpenRead(unsigned int& size, unsigned short& checksum) override {
        m_log.push_back("openRead");
        size = m_config.size;
        checksum = 0x1234;
        return m_config.openRead;
    }
    uint32 doOpenWrite(unsigned int, unsigned short) override {
        m_log.push_back("openWrite");
        return m_config.openWrite;
    }
    uint32 doClose() override {
        m_log.push_back("close");
        return m_config.close;
    }
    // The flag goes into the log because it is the visible difference between the two ways to
    // abort: the controller's abort passes true and its abortSession passes false.
    uint32 doAbort(bool flag) override {
        m_log.push_back(flag ? "abort true" : "abort false");
        return m_config.abort;
    }

private:
    FileConfig m_config;
    std::vector<std::string>& m_log;
};

// Makes the fake files and counts them. live goes up only when a file is really handed out and
// down in destroy, so 0 at the end of a test means that no file was leaked, and a negative value
// would show one destroyed twice.
class FakeFactory : public IScpFileFactory {
public:
    ScpFile* create(unsigned char session, const UnicodeString& path, IScpFileCallback* cb) override {
        // The request is logged before the refusal is looked at, so an empty log means the factory
        // was never asked at all, not that it said no.
        log.push_back("create " + scp_test::utf8(path));
        if (refuse) return nullptr;
        // The file writes into the factory's own log, which puts factory and file calls in one
        // sequence and lets the tests compare their order. The access bits come from the
        // configuration, so a test can hand out a file that is not readable or not writable.
        FakeFile* f = new FakeFile(config, log);
        (void)f->initialize(session, path, config.access, cb);
        ++live;
        return f;
    }
    // A file made from a path alone is not initialized: it has no session, callback or access bits
    // and serves questions such as existence and size. The different word in the log keeps it
    // apart from a file made for opening.
    ScpFile* create(const UnicodeString& path) override {
        log.push_back("query " + scp_test::utf8(path));
        if (refuse) return nullptr;
        ++live;
        return new FakeFile(config, log);
    }
    uint32 destroy(ScpFile* file) override {
        log.push_back("destroy");
        --live;
        delete file;
        return 0;
    }
    FileConfig config;
    bool refuse = false;
    int live = 0;
    std::vector<std::string> log;
};

// Accepts each completion and does nothing with it. The tests need it because the controller
// refuses to initialize with a null callback.
class NoCallback : public IScpFileCallback {
public:
    uint32 onOpenRCompleted(ScpErrorId, unsigned char, const UnicodeString&, unsigned int, unsigned short) override {
        return 0;
    }
    uint32 onOpenWCompleted(ScpErrorId, unsigned char, const UnicodeString&) override { return 0; }
    uint32 onCloseCompleted(ScpErrorId, unsigned char, const UnicodeString&) override { return 0; }
    uint32 onAbortCompleted(ScpErrorId, unsigned char, const UnicodeString&) override { return 0; }
    uint32 onReadCompleted(ScpErrorId, unsigned char, const UnicodeString&, unsigned int, unsigned int, unsigned int,
                           unsigned char*) override {
        return 0;
    }
    uint32 onWriteCompleted(ScpErrorId, unsigned char, const UnicodeString&, unsigned int, unsigned int) override {
        return 0;
    }
};

// A controller ready for two sessions, 0 and 1. The member order matters: factory and callback are
// built before the controller that points to them and destroyed after it, so a file still open at
// the end can go back to a living factory. The check in the constructor is an EXPECT because the
// ASSERT macros return from the function, which a constructor does not allow.
struct Controller {
    FakeFactory factory;
    NoCallback callback;
    ScpFileControllerDefault controller{&factory};
    Controller() { EXPECT_EQ(controller.initialize(&callback, 2), 0u); }
};

}  // namespace

// A refused initialize leaves the controller unusable but not spoiled: after three failures the
// fourth call succeeds on the same object.
TEST(ScpFileControllerDefault, InitializeRefusesWhatItCannotServe) {
    FakeFactory factory;
    NoCallback cb;
    ScpFileControllerDefault c(&factory);
    EXPECT_EQ(c.initialize(nullptr, 2), 0x80000000u);
    EXPECT_EQ(c.initialize(&cb, 0), 0x80000000u);
    // Makes the next allocation fail, so this initialize has good arguments and stops only at the
    // session table. The failure is used up by it, which lets the later call succeed.
    testHeap().failAllocation(1);
    EXPECT_EQ(c.initialize(&cb, 2), 0x80000000u);
    EXPECT_EQ(c.fileopenr(0, ustr("a")), 0x80000000u);  // still no table
    ASSERT_EQ(c.initialize(&cb, 2), 0u);
    // One table is alive after four calls, so the failed ones left no block behind. The empty log
    // below shows that files are made on open and not in advance.
    EXPECT_EQ(testHeap().liveBlocks("ScpFile Pointer Table"), 1u);
    EXPECT_TRUE(factory.log.empty());
}

// A session holds one file at a time, and further calls must name it by exactly the path it was
// opened with. A busy session, a wrong path and a session without a file share the answer
// 0x80000008.
TEST(ScpFileControllerDefault, OpensCloseAndTransferOneFilePerSession) {
    Controller t;
    ScpFileControllerDefault& c = t.controller;
    ASSERT_EQ(c.fileopenr(0, ustr("a.txt")), 0u);
    EXPECT_EQ(c.fileopenr(0, ustr("b.txt")), 0x80000008u);  // busy: the first stays open
    EXPECT_EQ(c.fileopenw(0, ustr("b.txt"), 3, 0), 0x80000008u);
    EXPECT_EQ(c.fileclose(0, ustr("b.txt")), 0x80000008u);  // another path
    EXPECT_EQ(c.fileclose(0, ustr("A.txt")), 0x80000008u);  // case matters
    EXPECT_EQ(c.readfile(0, ustr("a.txt"), 512, 100), 0u);
    EXPECT_EQ(c.readfile(1, ustr("a.txt"), 0, 1), 0x80000008u);  // the other session has no file
    unsigned char data[3] = {'a', 'b', 'c'};
    // The checksum is one off the accepted 0x62C4, so the block is refused before the file sees
    // it. That is why the log below holds a single write for three writefile calls; the third
    // fails on its null data.
    EXPECT_EQ(c.writefile(0, ustr("a.txt"), 0, 3, 0x62C5, data), 0x80000010u);
    EXPECT_EQ(c.writefile(0, ustr("a.txt"), 0, 3, 0x62C4, data), 0u);
    EXPECT_EQ(c.writefile(0, ustr("a.txt"), 0, 3, 0, nullptr), 0x80000004u);
    EXPECT_EQ(c.fileclose(0, ustr("a.txt")), 0u);
    // The successful close emptied the session, so a second close finds no file and is an error,
    // while abortSession on the same empty session returns 0.
    EXPECT_EQ(c.fileclose(0, ustr("a.txt")), 0x80000008u);
    EXPECT_EQ(c.abortSession(0), 0u);
    // The whole log is compared, so the refused calls are covered too: b.txt never appears, which
    // means that a busy session is noticed before the factory is asked for a file.
    const std::vector<std::string> expected = {"create a.txt", "openRead", "read 512 100", "write 0 3", "close", "destroy"};
    EXPECT_EQ(t.factory.log, expected);
    EXPECT_EQ(t.factory.live, 0);

    // The log starts afresh so that the second half compares only its own calls. It opens the same
    // file twice on session 1, which also shows that an abort frees the session for the next open.
    t.factory.log.clear();
    ASSERT_EQ(c.fileopenw(1, ustr("w.bin"), 3, 7), 0u);
    EXPECT_EQ(c.abort(1, ustr("w.bin")), 0u);
    ASSERT_EQ(c.fileopenw(1, ustr("w.bin"), 3, 7), 0u);
    EXPECT_EQ(c.abortSession(1), 0u);
    const std::vector<std::string> expected2 = {"create w.bin", "openWrite", "abort true", "destroy",
                                                "create w.bin", "openWrite", "abort false", "destroy"};
    EXPECT_EQ(t.factory.log, expected2);
    EXPECT_EQ(t.factory.live, 0);
}

// An open can fail at the factory, at the checks on the file or in the file's own open. In each
// case the file must go back to the factory and the session must stay usable.
TEST(ScpFileControllerDefault, EveryFailingOpenReleasesItsFile) {
    struct Row {
        const char* name;
        std::function<void(FakeFactory&)> setup;
        bool write;
        uint32 result;
    };
    // Each row spoils one thing and expects its own code. The refusals for access differ by
    // direction, 0x8000000A for reading and 0x80000009 for writing, and an error from the file's
    // own open is passed on unchanged.
    const Row rows[] = {
        {"factory refuses", [](FakeFactory& f) { f.refuse = true; }, false, 0x80000000u},
        {"missing file", [](FakeFactory& f) { f.config.exists = false; }, false, 0x80000005u},
        {"not readable", [](FakeFactory& f) { f.config.access = ScpFile::kAccessWrite; }, false, 0x8000000Au},
        {"open for reading fails", [](FakeFactory& f) { f.config.openRead = 0x8000000Eu; }, false, 0x8000000Eu},
        {"factory refuses a write", [](FakeFactory& f) { f.refuse = true; }, true, 0x80000000u},
        {"not writable", [](FakeFactory& f) { f.config.access = ScpFile::kAccessRead; }, true, 0x80000009u},
        {"open for writing fails", [](FakeFactory& f) { f.config.openWrite = 0x8000000Fu; }, true, 0x8000000Fu},
    };
    for (const Row& row : rows) {
        Controller t;
        row.setup(t.factory);
        const uint32 r = row.write ? t.controller.fileopenw(0, ustr("f"), 1, 0) : t.controller.fileopenr(0, ustr("f"));
        EXPECT_EQ(r, row.result) << row.name;
        EXPECT_EQ(t.factory.live, 0) << row.name;
        // The session stays free.
        t.factory = FakeFactory();
        // The assignment above restores the default configuration inside the same factory object,
        // so the controller's pointer stays good. Only a file left in the session could make this
        // open fail now, with 0x80000008.
        EXPECT_EQ(t.controller.fileopenr(0, ustr("f")), 0u) << row.name;
    }
}

// When the file reports an error on close or abort, the controller keeps it in the session so that
// the caller can try again. Only abortSession lets go regardless, and it still returns the file's
// error.
TEST(ScpFileControllerDefault, AFailedCloseKeepsTheFileOpen) {
    Controller t;
    t.factory.config.close = 0x8000000Eu;
    t.factory.config.abort = 0x8000000Eu;
    ASSERT_EQ(t.controller.fileopenr(0, ustr("f")), 0u);
    EXPECT_EQ(t.controller.fileclose(0, ustr("f")), 0x8000000Eu);
    EXPECT_EQ(t.controller.abort(0, ustr("f")), 0x8000000Eu);
    // Two failed attempts, one close and one abort, have not released the file.
    EXPECT_EQ(t.factory.live, 1);
    EXPECT_EQ(t.controller.abortSession(0), 0x8000000Eu);  // released whatever the abort says
    EXPECT_EQ(t.factory.live, 0);
}

// Names from a peer never leave the folder the factory serves.
TEST(ScpFileControllerDefault, RefusesNamesThatLeaveTheFolder) {
    // A name is refused if it is empty, starts with a slash or has a part that is exactly "." or
    // "..". The path is not resolved first: "a/.." would stay inside the folder and is refused all
    // the same.
    const char* refused[] = {"", "/x", "../x", "a/../../x", "a/..", ".", "..", "./a", "a/./b", "a/."};
    for (const char* name : refused) {
        Controller t;
        // Starts at 7 to show that a refused name still sets the size to 0. getFileSize returns 0
        // as its result here, so only the size tells the caller that there is nothing.
        unsigned int size = 7;
        EXPECT_EQ(t.controller.fileopenr(0, ustr(name)), 0x8000000Au) << name;
        EXPECT_EQ(t.controller.fileopenw(0, ustr(name), 1, 0), 0x8000000Au) << name;
        EXPECT_FALSE(t.controller.fileExists(ustr(name))) << name;
        EXPECT_EQ(t.controller.getFileSize(ustr(name), size), 0u) << name;
        EXPECT_EQ(size, 0u) << name;
        // The name is judged before the factory is asked, so a refused name never reaches code
        // that touches files.
        EXPECT_TRUE(t.factory.log.empty()) << name;
    }
    Controller t;
    // Builds a name of four code points with a zero in the middle. Code that stops at the zero
    // would see only "ab", a different file from the one named, so such a name is refused as a
    // whole.
    UnicodeString withNull = ustr("ab");
    (void)withNull.push_back(HLIB::HUnicode(0u));
    (void)withNull.push_back(HLIB::HUnicode('c'));
    EXPECT_EQ(t.controller.fileopenr(0, withNull), 0x8000000Au);
    EXPECT_TRUE(t.factory.log.empty());

    // Dots matter only when they make up a whole part: "..a/b.." has the parts "..a" and "b..",
    // which are ordinary names. A backslash is accepted too.
    const char* allowed[] = {"a/b.txt", "a..b", ".dotfile", "a\\b", "..a/b.."};
    for (const char* name : allowed) {
        Controller u;
        unsigned int size = 0;
        EXPECT_TRUE(u.controller.fileExists(ustr(name))) << name;
        EXPECT_EQ(u.controller.getFileSize(ustr(name), size), 0u);
        EXPECT_EQ(size, 42u) << name;
        ASSERT_EQ(u.controller.fileopenr(0, ustr(name)), 0u) << name;
        EXPECT_EQ(u.controller.fileclose(0, ustr(name)), 0u) << name;
    }
}

// The open file keeps at most 121 code points of its path; a longer one could never be closed.
TEST(ScpFileControllerDefault, RefusesPathsTheOpenFileCannotHold) {
    Controller t;
    // Exactly the limit. With the "q" added it is 122 long and both opens refuse it before a file
    // is made; without it the open works and the close finds the same path again.
    const std::string longest(121, 'p');
    EXPECT_EQ(t.controller.fileopenr(0, ustr(longest + "q")), 0x80000004u);
    EXPECT_EQ(t.controller.fileopenw(0, ustr(longest + "q"), 1, 0), 0x80000004u);
    EXPECT_TRUE(t.factory.log.empty());
    ASSERT_EQ(t.controller.fileopenw(0, ustr(longest), 1, 0), 0u);
    EXPECT_EQ(t.controller.fileclose(0, ustr(longest)), 0u);
    EXPECT_EQ(t.factory.live, 0);
}

// The table has two sessions, so 2 is the first number outside it and 255 the largest an unsigned
// char can hold. The answer is 0x80000000 and not the 0x80000008 of a valid session without a
// file.
TEST(ScpFileControllerDefault, SessionsBeyondTheTableTouchNothing) {
    Controller t;
    unsigned char data[1] = {1};
    const UnicodeString p = ustr("f");
    EXPECT_EQ(t.controller.fileopenr(2, p), 0x80000000u);
    EXPECT_EQ(t.controller.fileopenw(2, p, 1, 0), 0x80000000u);
    EXPECT_EQ(t.controller.fileclose(2, p), 0x80000000u);
    EXPECT_EQ(t.controller.abort(2, p), 0x80000000u);
    EXPECT_EQ(t.controller.readfile(2, p, 0, 1), 0x80000000u);
    EXPECT_EQ(t.controller.writefile(2, p, 0, 1, 1, data), 0x80000000u);
    EXPECT_EQ(t.controller.abortSession(255), 0x80000000u);
    EXPECT_TRUE(t.factory.log.empty());
}

// Controllers made by these factories live on the protocol heap, so they must be given back
// through destroyScpFileController and not with delete.
TEST(ScpFileControllerFactories, MakeControllersOnTheProtocolHeap) {
    FakeFactory factory;
    NoCallback cb;
    ScpFileController* null = ScpFileControllerFactoryNULL::create();
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(testHeap().liveBlocks("ScpFileController"), 1u);
    EXPECT_EQ(null->fileopenr(0, ustr("f")), 0x80000001u);
    EXPECT_EQ(destroyScpFileController(null), 0u);

    ScpFileController* def = ScpFileControllerFactoryDefault::create(&factory);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(testHeap().liveBlocks("ScpFileControllerDefault"), 1u);
    ASSERT_EQ(def->initialize(&cb, 3), 0u);
    // Session 2 is the last of the three. Leaving it open checks that the destruction goes through
    // the whole table, up to its end.
    ASSERT_EQ(def->fileopenr(2, ustr("f")), 0u);
    EXPECT_EQ(destroyScpFileController(def), 0u);  // the open file goes with it
    EXPECT_EQ(factory.live, 0);
    EXPECT_EQ(destroyScpFileController(nullptr), 0x80000000u);

    // Each call covers one allocation only, so it is repeated before the second factory. A failed
    // allocation gives a null pointer, which callers have to check.
    testHeap().failAllocation(1);
    EXPECT_EQ(ScpFileControllerFactoryNULL::create(), nullptr);
    testHeap().failAllocation(1);
    EXPECT_EQ(ScpFileControllerFactoryDefault::create(&factory), nullptr);
}

// Uses a file directly, without a controller, to show what the base class records around the
// derived doOpen, doClose and doAbort calls.
TEST(ScpFile, BaseOperationsRecordModeSizeAndChecksum) {
    std::vector<std::string> log;
    FileConfig config;
    FakeFile f(config, log);
    EXPECT_FALSE(f.isValid());
    // The access argument decides here, not the configuration, which would allow writing too. The
    // path of 130 characters is cut to 121 without an error, which is why the controller refuses
    // longer paths beforehand.
    ASSERT_EQ(f.initialize(3, ustr(std::string(130, 'n')), ScpFile::kAccessRead, nullptr), 0u);
    EXPECT_TRUE(f.isValid());
    EXPECT_EQ(f.getFilePath().size(), 121u);
    EXPECT_EQ(f.getSession(), 3);
    EXPECT_TRUE(f.isReadable());
    EXPECT_FALSE(f.isWritable());
    ASSERT_EQ(f.openRead(), 0u);
    EXPECT_EQ(f.getOpenMode(), ScpFile::MODE_READ);
    EXPECT_EQ(f.getOpenSize(), 42u);
    EXPECT_EQ(f.getOpenChecksum(), 0x1234);
    ASSERT_EQ(f.close(), 0u);
    EXPECT_EQ(f.getOpenMode(), ScpFile::MODE_CLOSED);
    // On writing, the size comes from the caller, so it is 9 and not the 42 of the configuration.
    // The open succeeds although the file is not writable: the base class does not check access,
    // so its caller has to.
    ASSERT_EQ(f.openWrite(9, 8), 0u);
    EXPECT_EQ(f.getOpenMode(), ScpFile::MODE_WRITE);
    EXPECT_EQ(f.getOpenSize(), 9u);
    EXPECT_EQ(f.abort(true), 0u);
    EXPECT_EQ(f.getOpenSize(), 0u);
}
