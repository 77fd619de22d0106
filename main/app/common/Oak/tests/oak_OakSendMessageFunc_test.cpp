// Requests to the component's OSC thread: each posting function's message as a thread named
// "VelumOscServer" receives it, refusals of null texts, and the direct operations.
#include "oak_OakSendMessageFunc.h"
#include "oak_TestRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace oak_test;

// Gives each test its own running receiver thread. A test passes a call to posted(), which runs it
// and returns the message the thread received, so checks are made on what arrives and not on what
// was meant to be sent.
class SendMessageTest : public ::testing::Test {
protected:
    // The name must be the one the posting functions address. With another name the posts would
    // still answer 0, as the test without a thread shows, but nothing would be received.
    void SetUp() override { sys.start("VelumOscServer"); }
    void TearDown() override { sys.stop(); }
    Received posted(std::function<uint32()> const& call) { return sys.posted(call); }

    RecorderSystem sys;
    // Refers into sys, so sys has to stay declared above it: members are initialized in the order
    // of declaration.
    Recorder& recorder = sys.recorder;
};

// Every row compares the complete set of fields, so a missing, misnamed or additional field fails
// just like a wrong value. A new field in a posting function therefore needs a change in its row
// here.
TEST_F(SendMessageTest, EveryPostingFunctionFillsItsFields) {
    // The lambdas below capture this string by reference. That holds because they are all called
    // before the function returns.
    std::string const ev = "Ev/Name";
    struct Case {
        // Used only to name the row in a failure message; it need not match a field, as "SP
        // Import" shows.
        char const* what;
        std::function<uint32()> call;
        Fields fields;
    };
    // Arguments within a row mostly differ, so that swapped ones are noticed. Scene numbers travel
    // as text, component ids as unsigned and the factor as signed numbers. The factors 200 and 255
    // must arrive unchanged; taken as a signed byte they would become -56 and -1. The status also
    // varies by operation: storing and recalling begin with "Start", saving a project with
    // "Prepare", most others use "Do", and CreateAllScene carries none.
    Case const cases[] = {
        {"Shutdown", [] { return OAK::sendMessageShutdown(); }, {{"CommandName", text("Shutdown")}}},
        {"UpdateComponentInfos",
         [&] { return OAK::sendMessageUpdateComponentInfos(3, 4, ev, 9); },
         {{"CommandName", text("UpdateComponentInfos")},
          {"ComponentId", u32(3)},
          {"DeviceNo", u32(4)},
          {"EventName", text(ev)},
          {"Factor", s32(9)}}},
        {"GoOnline",
         [&] { return OAK::sendMessageGoOnline("10.0.0.2", 5, "ClientToServer", ev, 200); },
         {{"CommandName", text("GoOnline")},
          {"To", text("10.0.0.2")},
          {"RemoteComponentId", u32(5)},
          {"Direction", text("ClientToServer")},
          {"EventName", text(ev)},
          {"Factor", s32(200)}}},
        {"GoOffline",
         [&] { return OAK::sendMessageGoOffline(3, ev, 1); },
         {{"CommandName", text("GoOffline")},
          {"ComponentId", u32(3)},
          {"EventName", text(ev)},
          {"Factor", s32(1)}}},
        {"Store",
         [] { return OAK::sendMessageStore(3, "12", "T", "C", 255); },
         {{"CommandName", text("VelumScene")},
          {"Operation", text("Store")},
          {"Status", text("Start")},
          {"Index", text("12")},
          {"Category", text("PROC:Component/3/")},
          {"ComponentId", u32(3)},
          {"Title", text("T")},
          {"Comment", text("C")},
          {"Factor", s32(255)}}},
        {"Recall",
         [] { return OAK::sendMessageRecall(5, "7", 2); },
         {{"CommandName", text("VelumScene")},
          {"Operation", text("Recall")},
          {"Status", text("Start")},
          {"Index", text("7")},
          {"Category", text("PROC:Component/5/")},
          {"ComponentId", u32(5)},
          {"Factor", s32(2)}}},
        {"TestRecallSpeed",
         [] { return OAK::sendMessageTestRecallSpeed(3, 10, 1); },
         {{"CommandName", text("VelumScene")},
          {"Operation", text("TestRecallSpeed")},
          {"Status", text("Start")},
          {"ComponentId", u32(3)},
          {"TestNum", u32(10)},
          {"WithRecallSafe", u32(1)}}},
        {"CreateAllScene",
         [] { return OAK::sendMessageCreateAllScene(); },
         {{"CommandName", text("VelumScene")}, {"Operation", text("CreateAllScene")}}},
        {"Delete",
         [] { return OAK::sendMessageDelete(3, "2", 0); },
         {{"CommandName", text("VelumScene")},
          {"Operation", text("Delete")},
          {"Status", text("Do")},
          {"SnapshotNo", text("2")},
          {"ComponentId", u32(3)},
          {"Factor", s32(0)}}},
        {"Duplicate",
         [] { return OAK::sendMessageDuplicate(3, "1", "4", "T", "C", 6); },
         {{"CommandName", text("VelumScene")},
          {"Operation", text("Duplicate")},
          {"Status", text("Do")},
          {"Src", text("1")},
          {"Dest", text("4")},
          {"Title", text("T")},
          {"Comment", text("C")},
          {"ComponentId", u32(3)},
          {"Factor", s32(6)}}},
        {"Protect",
         [] { return OAK::sendMessageProtect(3, "2", 1, 7); },
         {{"CommandName", text("VelumScene")},
          {"Operation", text("Protect")},
          {"Status", text("Do")},
          {"SnapshotNo", text("2")},
          {"OnOff", u32(1)},
          {"ComponentId", u32(3)},
          {"Factor", s32(7)}}},
        {"Title",
         [] { return OAK::sendMessageTitle(3, "2", "New", 8); },
         {{"CommandName", text("VelumScene")},
          {"Operation", text("Title")},
          {"Status", text("Do")},
          {"SnapshotNo", text("2")},
          {"String", text("New")},
          {"ComponentId", u32(3)},
          {"Factor", s32(8)}}},
        {"Comment",
         [] { return OAK::sendMessageComment(3, "2", "Note", 8); },
         {{"CommandName", text("VelumScene")},
          {"Operation", text("Comment")},
          {"Status", text("Do")},
          {"SnapshotNo", text("2")},
          {"String", text("Note")},
          {"ComponentId", u32(3)},
          {"Factor", s32(8)}}},
        {"SP Import",
         [&] { return OAK::sendMessageSpeakerPositionImport(3, "/a/b.txt", ev, 4); },
         {{"CommandName", text("VelumSP")},
          {"Operation", text("Import")},
          {"Status", text("Do")},
          {"ComponentId", u32(3)},
          {"FilePath", text("/a/b.txt")},
          {"EventName", text(ev)},
          {"Factor", s32(4)}}},
        {"SP Export",
         [&] { return OAK::sendMessageSpeakerPositionExport(3, "/a/b.txt", ev, 4); },
         {{"CommandName", text("VelumSP")},
          {"Operation", text("Export")},
          {"Status", text("Do")},
          {"ComponentId", u32(3)},
          {"FilePath", text("/a/b.txt")},
          {"EventName", text(ev)},
          {"Factor", s32(4)}}},
        {"Project Save",
         [&] { return OAK::sendMessageProjectSave(3, "/p.vlmprj", ev, 4); },
         {{"CommandName", text("VelumProject")},
          {"Operation", text("Save")},
          {"Status", text("Prepare")},
          {"ComponentId", u32(3)},
          {"FilePath", text("/p.vlmprj")},
          {"EventName", text(ev)},
          {"Factor", s32(4)}}},
        {"Project Load",
         [&] { return OAK::sendMessageProjectLoad(3, "/p.vlmprj", ev, 4); },
         {{"CommandName", text("VelumProject")},
          {"Operation", text("Load")},
          {"Status", text("Do")},
          {"ComponentId", u32(3)},
          {"FilePath", text("/p.vlmprj")},
          {"EventName", text(ev)},
          {"Factor", s32(4)}}},
        {"Preset Save",
         [&] { return OAK::sendMessagePresetSave(3, "PEQ", 2, "/e.txt", ev, 4); },
         {{"CommandName", text("VelumPreset")},
          {"Operation", text("Save")},
          {"Status", text("Do")},
          {"ComponentId", u32(3)},
          {"Type", text("PEQ")},
          {"ChNo", u32(2)},
          {"FilePath", text("/e.txt")},
          {"EventName", text(ev)},
          {"Factor", s32(4)}}},
        {"Preset Load",
         [&] { return OAK::sendMessagePresetLoad(3, "PEQ", 2, "/e.txt", ev, 4); },
         {{"CommandName", text("VelumPreset")},
          {"Operation", text("Load")},
          {"Status", text("Do")},
          {"ComponentId", u32(3)},
          {"Type", text("PEQ")},
          {"ChNo", u32(2)},
          {"FilePath", text("/e.txt")},
          {"EventName", text(ev)},
          {"Factor", s32(4)}}},
        {"Preset Copy",
         [] { return OAK::sendMessagePresetCopy(3, "PEQ", 2, 4); },
         {{"CommandName", text("VelumPreset")},
          {"Operation", text("Copy")},
          {"Status", text("Do")},
          {"ComponentId", u32(3)},
          {"Type", text("PEQ")},
          {"ChNo", u32(2)},
          {"Factor", s32(4)}}},
        {"Preset Paste",
         [] { return OAK::sendMessagePresetPaste(3, "PEQ", 2, 4); },
         {{"CommandName", text("VelumPreset")},
          {"Operation", text("Paste")},
          {"Status", text("Do")},
          {"ComponentId", u32(3)},
          {"Type", text("PEQ")},
          {"ChNo", u32(2)},
          {"Factor", s32(4)}}},
        {"Initialization",
         [&] { return OAK::sendMessageInitialization(3, "128/64/16", "withInitialization=No", ev, 4); },
         {{"CommandName", text("VelumInit")},
          {"Operation", text("Initialization")},
          {"Status", text("Do")},
          {"ComponentId", u32(3)},
          {"ComponentName", text("128/64/16")},
          {"WithInitialization", text("withInitialization=No")},
          {"EventName", text(ev)},
          {"Factor", s32(4)}}},
    };
    for (auto const& c : cases) {
        // One message is posted and received per turn, so the result belongs to this row and no
        // queue of earlier messages has to be sorted out.
        Received const r = posted(c.call);
        // Type and id are the same for all requests. The receiver can tell them apart only by
        // texts such as CommandName and Operation.
        EXPECT_EQ(r.type, TMS::MESSAGE_USER) << c.what;
        EXPECT_EQ(r.id, 0u) << c.what;
        EXPECT_EQ(r.fields, c.fields) << c.what;
    }
    // These five functions share one signature and one message layout, so plain function pointers
    // are enough. The text in each pair is the expected Operation, not just a label.
    for (auto const& undo : std::vector<std::pair<char const*, uint32 (*)(uint32, uint8)>>{
             {"RecallUndo", OAK::sendMessageRecallUndo},
             {"UpdateUndo", OAK::sendMessageUpdateUndo},
             {"DuplicateUndo", OAK::sendMessageDuplicateUndo},
             {"DeleteUndo", OAK::sendMessageDeleteUndo},
             {"FileUndo", OAK::sendMessageFileUndo}}) {
        // The id 9 and the factor 3 differ, so an exchange of the two arguments would show in the
        // fields.
        Received const r = posted([&] { return undo.second(9, 3); });
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        EXPECT_EQ(r.fields, (Fields{{"CommandName", text("VelumScene")},
                                    {"Operation", text(undo.first)},
                                    {"Status", text("Do")},
                                    {"ComponentId", u32(9)},
                                    {"Factor", s32(3)}}))
            << undo.first;
    }
}

TEST_F(SendMessageTest, NullTextsAreRefusedBeforeAnythingIsPosted) {
    std::string const ev = "E";
    // Each row has exactly one null text while its other arguments are usable, so a refusal can
    // only come from that one. Functions with several texts appear more than once, for instance
    // the scene store with a null comment, index and title in turn.
    std::function<uint32()> const refused[] = {
        [] { return OAK::sendMessageStore(3, "1", "T", nullptr, 0); },
        [] { return OAK::sendMessageStore(3, nullptr, "T", "C", 0); },
        [] { return OAK::sendMessageStore(3, "1", nullptr, "C", 0); },
        [] { return OAK::sendMessageRecall(3, nullptr, 0); },
        [] { return OAK::sendMessageDelete(3, nullptr, 0); },
        [] { return OAK::sendMessageDuplicate(3, "1", nullptr, "T", "C", 0); },
        [] { return OAK::sendMessageDuplicate(3, "1", "2", "T", nullptr, 0); },
        [] { return OAK::sendMessageProtect(3, nullptr, 1, 0); },
        [] { return OAK::sendMessageTitle(3, "1", nullptr, 0); },
        [] { return OAK::sendMessageComment(3, nullptr, "x", 0); },
        [&] { return OAK::sendMessageSpeakerPositionImport(3, nullptr, ev, 0); },
        [&] { return OAK::sendMessageSpeakerPositionExport(3, nullptr, ev, 0); },
        [&] { return OAK::sendMessageProjectSave(3, nullptr, ev, 0); },
        [&] { return OAK::sendMessageProjectLoad(3, nullptr, ev, 0); },
        [&] { return OAK::sendMessagePresetSave(3, nullptr, 1, "/f", ev, 0); },
        [&] { return OAK::sendMessagePresetLoad(3, "PEQ", 1, nullptr, ev, 0); },
        [] { return OAK::sendMessagePresetCopy(3, nullptr, 1, 0); },
        [] { return OAK::sendMessagePresetPaste(3, nullptr, 1, 0); },
        [&] { return OAK::sendMessageInitialization(3, nullptr, "withInitialization=No", ev, 0); },
        [&] { return OAK::sendMessageInitialization(3, "128/64/16", nullptr, ev, 0); },
    };
    // The printed index counts the rows from 0: a failure at 5 means the duplicate request with a
    // null destination.
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(refused[i](), 0x80000000u) << i;
    }
    // A message posted afterwards is the next one the thread sees.
    Received const r = posted([] { return OAK::sendMessageGoOffline(1, "X", 0); });
    // The valid message serves as a marker. Had a refused call posted something, the recorder
    // would have counted more than one message by now, so no waiting time is needed to prove that
    // nothing came.
    EXPECT_EQ(recorder.count(), 1u);
    // Shows that the one message received is the valid one and not a request that should have been
    // refused.
    EXPECT_EQ(r.fields.at("CommandName"), text("GoOffline"));
}

// These operations answer with their own result and send no request, so their return value says
// something about the outcome, unlike that of a posted request.
TEST_F(SendMessageTest, DirectOperationsPostNothingWhateverTheFactor) {
    // Without a component database the solo clear finds no component.
    EXPECT_EQ(OAK::sendMessageSoloClear(3, 0), 0x80000000u);
    // The factors 0 and 255 are the two ends of its byte range, and both must lead to the same
    // answer.
    EXPECT_EQ(OAK::sendMessageSoloClear(3, 255), OAK::sendMessageSoloClear(3, 0));
    EXPECT_EQ(OAK::sendMessageSetRecallSafe(3, 1), 0u);
    // The test scenes find no component to fill and still answer 0; a random one is not offered.
    EXPECT_EQ(OAK::sendMessageCreateMinScene(), 0u);
    EXPECT_EQ(OAK::sendMessageCreateMaxScene(), 0u);
    // The refusal does not depend on the argument, since a usable name is given here.
    EXPECT_EQ(OAK::sendMessageCreateRandomScene("x"), 0x80000000u);
    // One check at the end covers all the calls above, because the recorder counts from the start
    // of the test.
    EXPECT_EQ(recorder.count(), 0u);
}

// Uses no fixture, because SetUp would start the very thread that has to be absent here.
TEST(SendMessageNoThread, PostsAnswerZeroWhenTheThreadDoesNotRun) {
    // The repository exists but holds no thread of the expected name, which separates this case
    // from having no repository at all.
    ASSERT_EQ(TMS::createThreadRepository(), 0u);
    // An answer of 0 does not mean that anyone received the request. Callers that need the outcome
    // cannot take it from this return value.
    EXPECT_EQ(OAK::sendMessageGoOnline("10.0.0.2", 1, "ServerToClient", "Sync/GoOnline", 0), 0u);
    EXPECT_EQ(OAK::sendMessageProjectSave(3, "/p", "Project/Save", 0), 0u);
    (void)TMS::destroyThreadRepository();
}

TEST(HOSCCategory, IsThePrefixTheIdAndASlash) {
    // Compares the characters and not the pointers. The prefix already ends in a slash, so the id
    // follows it directly.
    EXPECT_STREQ(OAK::HOSCCategory, "PROC:Component/");
    EXPECT_EQ(OAK::getHOSCCategory(0), "PROC:Component/0/");
    // The same text is expected as the Category of the store request for component 3 above, so a
    // change of the format affects those messages too.
    EXPECT_EQ(OAK::getHOSCCategory(3), "PROC:Component/3/");
    // The largest 16-bit id must be written in full; read as a signed 16-bit number it would turn
    // into -1.
    EXPECT_EQ(OAK::getHOSCCategory(65535), "PROC:Component/65535/");
}

} // namespace
