#include "kestrel_TestFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace kestrel_test;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrEq;

// The huge-size case may find the address space too small; the code under test must then see a null
// allocation, as it would without the sanitizer, rather than the sanitizer ending the run.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

// Serves one file's contents through the manager accessor's file operations.
struct FileServer {
    NiceMock<MockManagerAccessor> accessor;
    std::string content;
    bool sizeSet = false; // else the content's size
    uint32 reportedSize = 0;
    uint32 sizeResult = 0;
    uint32 openResult = 0;
    int reads = 0;
    int opens = 0;
    int closes = 0;
    std::string lastName;
    uint32 lastMode = 0;
    int handle = 0;

    FileServer() {
        ON_CALL(accessor, componentFileGetSize(_, _))
            .WillByDefault(Invoke([this](uint32* size, const char* name) {
                lastName = name;
                *size = sizeSet ? reportedSize : static_cast<uint32>(content.size());
                return sizeResult;
            }));
        ON_CALL(accessor, componentFileOpen(_, _, _))
            .WillByDefault(Invoke([this](void** h, const char*, uint32 mode) {
                ++opens;
                lastMode = mode;
                *h = &handle;
                return openResult;
            }));
        ON_CALL(accessor, componentFileRead(_, _, _, _))
            .WillByDefault(Invoke([this](void* buffer, uint32* count, uint32 size, void* const* h) {
                ++reads;
                EXPECT_EQ(*h, &handle);
                uint32 const n = std::min<uint32>(size, static_cast<uint32>(content.size()));
                std::memcpy(buffer, content.data(), n);
                *count = n;
                return 0u;
            }));
        ON_CALL(accessor, componentFileClose(_)).WillByDefault(Invoke([this](void* const*) {
            ++closes;
            return 0u;
        }));
    }
    void useSize(uint32 s) {
        sizeSet = true;
        reportedSize = s;
    }
};

// What the recording component info answers, so that a table answer is told apart.
constexpr uint32 kInfoAnswer = 401;

uint32 ask(const TestParamInfo& f, const char* dsp, uint32 fs, uint32 frames, const char* key, uint32 x,
           uint32 y) {
    return f.calcResourceUsage(0, x, y, dsp, fs, frames, key);
}

} // namespace

TEST(CustomResources, ExampleLineAndItsBounds) {
    Life life;
    FileServer file;
    file.content = "DSP1,step,96000,32,1,64,1,32,value,1200\n";
    TestParamInfo& f = *new TestParamInfo(life);
    EXPECT_EQ(f.setCustomCalcResourceUsage(), 0u); // no accessor yet: nothing read
    EXPECT_EQ(file.opens, 0);
    ASSERT_EQ(f.initialize(file.accessor), 0u);
    EXPECT_EQ(f.setCustomCalcResourceUsage(), 0u);
    EXPECT_EQ(file.lastName, "Comp/custom_resource_data.csv");
    EXPECT_EQ(file.lastMode, 0x11u);
    EXPECT_EQ(file.closes, 1);
    struct Case {
        const char* dsp;
        uint32 fs, frames;
        const char* key;
        uint32 x, y, answer;
    };
    const Case cases[] = {
        {"DSP1", 96000, 32, "step", 64, 32, 1200},
        {"DSP1", 96000, 32, "step", 1, 1, 1200},
        {"DSP1", 96000, 32, "step", 65, 32, kInfoAnswer},
        {"DSP1", 96000, 32, "step", 64, 33, kInfoAnswer},
        {"DSP1", 96000, 32, "step", 0, 1, kInfoAnswer},
        {"DSP1", 48000, 32, "step", 8, 8, kInfoAnswer},
        {"DSP1", 96000, 64, "step", 8, 8, kInfoAnswer},
        {"DSP2", 96000, 32, "step", 8, 8, kInfoAnswer},
        {"DSP1", 96000, 32, "mainMemory", 8, 8, kInfoAnswer},
        {"dsp1", 96000, 32, "step", 8, 8, kInfoAnswer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(f, c.dsp, c.fs, c.frames, c.key, c.x, c.y), c.answer)
            << c.dsp << " " << c.x << " " << c.y;
    (void)f.release();
}

TEST(CustomResources, LinesOfTheFile) {
    Life life;
    FileServer file;
    file.content = "@ comment,step,96000,32,1,64,1,32,value,1\n"
                   "\n"
                   "\r\n"
                   "A,step,48000,16,1,8,1,8,value,10\r\n"         // a CR at the end is dropped
                   "A,step,48000,16,1,8,1,8,value,11\n"           // the same query later: the first answers
                   "B,step,48000,16,1,8,1,8,formula,x,y,z\n"      // kept, never answers
                   "B,step,48000,16,1,8,1,8,value\n"              // 9 fields: reported, never answers
                   "C,step,48000,16,1,8,1,8,value,7,extra,more\n" // fields after the tenth ignored
                   "D,step,  +48000,16,-1,8,1,8,value, -5x\n"     // blanks, signs, digits up to a letter
                   "E,step,48000,16,1,8,1,8,value,\n"             // a value without digits reads 0
                   "F,step,48000,16,1,99999999999,1,8,value,2147483648\n" // saturates
                   "G,@step,48000,16,1,8,1,8,value,3";                    // no final line feed
    TestParamInfo& f = *new TestParamInfo(life);
    ASSERT_EQ(f.initialize(file.accessor), 0u);
    hlib_test::resetHooks();
    EXPECT_EQ(f.setCustomCalcResourceUsage(), 0u);
    EXPECT_EQ(breaks(ParamInfoFunctionBase::kSource), 1u);
    EXPECT_EQ(ask(f, "A", 48000, 16, "step", 4, 4), 10u);
    EXPECT_EQ(ask(f, "B", 48000, 16, "step", 4, 4), kInfoAnswer);
    EXPECT_EQ(ask(f, "C", 48000, 16, "step", 4, 4), 7u);
    // minX -1 compares as 0xFFFFFFFF: no numX lies between it and 8.
    EXPECT_EQ(ask(f, "D", 48000, 16, "step", 4, 4), kInfoAnswer);
    EXPECT_EQ(ask(f, "E", 48000, 16, "step", 4, 4), 0u);
    EXPECT_EQ(ask(f, "F", 48000, 16, "step", 1000, 4), 0x7FFFFFFFu);
    EXPECT_EQ(ask(f, "G", 48000, 16, "@step", 4, 4), 3u);
    EXPECT_EQ(ask(f, "@ comment", 96000, 32, "step", 4, 4), kInfoAnswer);

    // Read again: the lines are appended, the first copy still answers.
    file.content = "A,step,48000,16,1,8,1,8,value,12\nH,step,1,1,1,1,1,1,value,5\n";
    EXPECT_EQ(f.setCustomCalcResourceUsage(), 0u);
    EXPECT_EQ(ask(f, "A", 48000, 16, "step", 4, 4), 10u);
    EXPECT_EQ(ask(f, "H", 1, 1, "step", 1, 1), 5u);
    EXPECT_EQ(file.reads, 2);
    (void)f.release();
}

TEST(CustomResources, IntegerFields) {
    struct Case {
        const char* text;
        int32 value;
    };
    const Case cases[] = {{"42", 42},
                          {"  42", 42},
                          {"\t-7", -7},
                          {"+3x", 3},
                          {"", 0},
                          {"-", 0},
                          {"x1", 0},
                          {" 1 2", 1},
                          {"2147483647", 2147483647},
                          {"2147483648", 2147483647},
                          {"-2147483648", -2147483647 - 1},
                          {"-99999999999999999999", -2147483647 - 1},
                          {"007", 7}};
    for (const Case& c : cases)
        EXPECT_EQ(readResourceInteger(c.text), c.value) << '"' << c.text << '"';

    std::vector<std::string> parts;
    splitString(parts, "a,,b,", ",");
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "", "b", ""}));
    parts.clear();
    splitString(parts, "", "\n");
    EXPECT_EQ(parts, (std::vector<std::string>{""}));
    parts.clear();
    splitString(parts, "x--y", "--");
    EXPECT_EQ(parts, (std::vector<std::string>{"x", "y"}));
}

TEST(CustomResources, UnreadableFilesChangeNothing) {
    Life life;
    FileServer file;
    file.content = "A,step,1,1,1,1,1,1,value,9\n";
    TestParamInfo& f = *new TestParamInfo(life);
    ASSERT_EQ(f.initialize(file.accessor), 0u);
    ASSERT_EQ(f.setCustomCalcResourceUsage(), 0u);
    ASSERT_EQ(ask(f, "A", 1, 1, "step", 1, 1), 9u);

    file.content = "A,step,1,1,1,1,1,1,value,1\nB,step,1,1,1,1,1,1,value,2\n";
    file.sizeResult = 0x80000001u; // no such file
    EXPECT_EQ(f.setCustomCalcResourceUsage(), 0u);
    EXPECT_EQ(file.opens, 1);
    file.sizeResult = 0;
    file.openResult = 0x80000001u; // cannot be opened
    EXPECT_EQ(f.setCustomCalcResourceUsage(), 0u);
    EXPECT_EQ(file.reads, 1);
    EXPECT_EQ(ask(f, "B", 1, 1, "step", 1, 1), kInfoAnswer);

    // A size of 0xFFFFFFFF must not wrap to an empty buffer and be written past: either it cannot be
    // allocated, or it is read whole within the buffer. The table stays as it was.
    file.openResult = 0;
    file.content.clear();
    file.useSize(0xFFFFFFFFu);
    EXPECT_EQ(f.setCustomCalcResourceUsage(), 0u);
    EXPECT_EQ(file.opens, 3);
    EXPECT_EQ(file.closes, 2); // every file that opened is closed
    EXPECT_EQ(ask(f, "A", 1, 1, "step", 1, 1), 9u);
    (void)f.release();
}
