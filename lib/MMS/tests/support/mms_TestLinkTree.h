// The link-group test root, defined in XML (the float "Ch/Level" added through the field, as the
// definition form takes no float values), in two versions for structure changes.
#ifndef MMS_TESTLINKTREE_H
#define MMS_TESTLINKTREE_H

#include "hlib_defs.h"
#include "mms_IField.h"
#include "mms_IMutex.h"

namespace MMS_test {

// Version 1 (fast addresses):
//   0 "Ch" (4 channels)
//       0 "Gain"  s16, -20..20 step 1, default 0     1 "On"   u8, 0..1 step 1, default 0
//       2 "Name"  string 8                           3 "Trim" s32, full range step 1, default 0
//       4 "Level" float, 0..10 step 0.5, default 0
//   1 "Bus" (2 channels)
//       0 "Gain"  s16, -20..20 step 1, default 0     1 "Pan"  s16, -100..100 step 1, default 0
// Version 2 has "Boost" (s16, -20..20 step 1) inserted before "Ch/Gain", so every parameter of
// "Ch" sits one index further on.
namespace LinkTree {
inline constexpr uint32 kCh = 0;
inline constexpr uint32 kBus = 1;
inline constexpr uint32 kGain = 0;
inline constexpr uint32 kOn = 1;
inline constexpr uint32 kName = 2;
inline constexpr uint32 kTrim = 3;
inline constexpr uint32 kLevel = 4;
inline constexpr uint32 kPan = 1;
} // namespace LinkTree

// Adds the root in a build it starts (or joins); the caller finishes the build. The first
// failure is answered.
uint32 addLinkTestRoot(MMS::IField& field, char const* rootName, uint32 version = 1);
// Adds the roots (version 1) and finishes the build: finishBuild's answer or the first failure.
uint32 buildLinkTestRoots(MMS::IField& field, char const* const* rootNames, uint32 count, uint32 version = 1);

// A linked field over mutex with a link of "Ch/Gain" of channels 0 (at 0) and 1 (at 10): two
// threads write one member each, rounds times, with values that stay in range. Answers the second
// member less the first afterwards (10 while every write kept the offset), INT32_MIN when a step
// failed.
int32 linkWritersOffset(MMS::IMutex* mutex, int rounds);

} // namespace MMS_test

#endif // MMS_TESTLINKTREE_H
