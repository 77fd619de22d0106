// OSC test-case files: request lines covering every parameter of the component's OSC face.
// Stand-in: it writes no file and says so in one warning line. The generator of the eight files
// from the parameter table takes its place in this file.
#ifndef OAK_OAKHOSCTESTCASE_H
#define OAK_OAKHOSCTESTCASE_H

#include "hlib_defs.h"

namespace OAK {

// Always 0.
uint32 createHOSCTestCase();

} // namespace OAK

#endif // OAK_OAKHOSCTESTCASE_H
