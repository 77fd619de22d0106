// Scene queries of a component and the recall timing probe.
// Stand-in: no scene list exists yet, so every component has no scenes: the count is 0 and every
// look-up of a scene fails; the probe records nothing. The scene lists with their recall-safe
// groups, undo and test tools take their place in this file.
#ifndef OAK_OAKXWSCENERECALLSAFE_H
#define OAK_OAKXWSCENERECALLSAFE_H

#include "hlib_defs.h"

#include <string>

namespace OAK {

// The number of stored scenes of a component.
uint32 getValidSceneNum(uint32 componentId);
// The scene number of the n-th stored scene (from 1, in slot order); 0x80000000 when there is none.
uint32 getSnapshotNo(uint32 componentId, unsigned long n, std::string& sceneNumber);
// Title and comment of a scene; 0x80000000 for an unknown scene.
uint32 getSnapshotInfo(uint32 componentId, char const* sceneNumber, std::string& title, std::string& comment);
// The last recalled scene and whether the state was edited since; 0x80000000 when unknown.
uint32 getCurrentSnapshot(uint32 componentId, std::string& sceneNumber, bool& edited);
// Marks the start of a scene recall for the timing trace.
void dbg_startRecall();

} // namespace OAK

#endif // OAK_OAKXWSCENERECALLSAFE_H
