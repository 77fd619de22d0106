#include "oak_OakXwSceneRecallSafe.h"

namespace OAK {

namespace {
constexpr uint32 kNoScene = 0x80000000u;
}

uint32 getValidSceneNum(uint32) {
    return 0;
}

uint32 getSnapshotNo(uint32, unsigned long, std::string&) {
    return kNoScene;
}

uint32 getSnapshotInfo(uint32, char const*, std::string&, std::string&) {
    return kNoScene;
}

uint32 getCurrentSnapshot(uint32, std::string&, bool&) {
    return kNoScene;
}

void dbg_startRecall() {}

} // namespace OAK
