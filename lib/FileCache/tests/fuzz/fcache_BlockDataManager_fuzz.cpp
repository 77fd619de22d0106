// Feeds arbitrary bytes to the block data reader: the first byte chooses the alignment, the rest is
// the block data. What was read must build back into block data of the same length and read again.
#include "fcache_BlockDataManager.h"

#include <cstdint>
#include <cstdlib>

using FILECACHE::BlockDataManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    BlockDataManager m;
    (void)m.initialize(data[0] & 1u);
    const unsigned len = static_cast<unsigned>(size - 1);
    if (m.readItems(data + 1, len) != 0 || m.itemNum() == 0) {
        return 0;
    }
    if (m.makeBlockData() != 0 || m.getDataSize() != len) {
        std::abort();
    }
    BlockDataManager again;
    (void)again.initialize(data[0] & 1u);
    if (again.readItems(m.getData(), m.getDataSize()) != 0 || again.itemNum() != m.itemNum()) {
        std::abort();
    }
    return 0;
}
