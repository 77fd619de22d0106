// OSC test-case files: request lines covering every parameter of the component's OSC face, one
// file per kind of request, written into the working folder.
#ifndef OAK_OAKHOSCTESTCASE_H
#define OAK_OAKHOSCTESTCASE_H

#include "hlib_defs.h"
#include "oak_OakExpression.h"

#include <ostream>
#include <string>

namespace OAK {

enum CategoryOfTestCase : uint32 {
    TestCaseSetOK = 0,
    TestCaseSetOKm = 1,
    TestCaseSetXYRangeOver = 2,
    TestCaseSetForReadOnly = 3,
    TestCaseGetOK = 4,
    TestCaseGetXYRangeOver = 5,
    TestCaseWithPair = 6,
    TestCaseWithNoPair = 7,
    TestCaseCount = 8,
};

// The eight files for this component; always 0.
uint32 createHOSCTestCase(uint32 componentId);
uint32 createTestCaseInternal(CategoryOfTestCase category, uint32 componentId);
// The whole text of one file.
std::string buildTestCase(CategoryOfTestCase category, uint32 componentId);

std::string getTestCaseFilename(CategoryOfTestCase category);
std::string getCommandName(CategoryOfTestCase category);
bool isPairRelatedTestCase(CategoryOfTestCase category);
// The digits 1, 2, ..., 9, 0, 1, ... of this length.
std::string createString(uint32 length);

void toStream(std::ostream& out, IExpression const* expression, std::string const& command, uint32 x, uint32 y,
              uint32 value, int count, bool pair);
void toStreamStr(std::ostream& out, std::string const& command, uint32 x, uint32 y, std::string const& text);
void toStreamForGet(std::ostream& out, std::string const& command, uint32 x, uint32 y);

} // namespace OAK

#endif // OAK_OAKHOSCTESTCASE_H
