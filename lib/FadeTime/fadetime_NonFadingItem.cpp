/*
 * Copies each recalled rectangle from the original database into the shadow the moment it is
 * started, so nothing is left for ticks to do. initialize turns the contents list into addresses
 * and start walks them; until initialize has supplied the pool, start returns 0 without copying.
 */
#include "fadetime_NonFadingItem.h"

#include "hlib_cfg.h"

namespace FADETIME {

namespace {
char const kSrc[] = "lib/FadeTime/fadetime_NonFadingItem";
}

uint32 NonFadingItem::initialize(FadeTimeDataPool& pool, PDB::SnapshotContentsList const& contents, uint32, uint32) {
    m_pool = &pool;
    return convertContentsListToAddressList(m_addresses, contents);
}

uint32 NonFadingItem::start(uint8 factor) {
    if (m_pool == nullptr) return 0;
    for (Address const& address : m_addresses) {
        uint32 numX = 0;
        uint32 numY = 0;
        if (!m_pool->resolveCounts(address, numX, numY)) {
            hlib_cfg_dbgbrk(kSrc, __LINE__);
            continue;
        }
        PDB::IParameterDB& shadow = m_pool->shadowDB(address);
        (void)shadow._SuppressLink();
        (void)m_pool->copyFromOriginal(address, numX, numY, factor);
        (void)shadow._UnsuppressLink();
        // A fade of another snapshot on these elements ends here.
        Handle const handle = m_pool->subscribe(address);
        // Without a handle the copy above still stands; what is skipped is the forced stop of
        // other fades on the rectangle.
        if (handle == kNoHandle) continue;
        (void)m_pool->set(nullptr, handle, address.x, address.y, numX, numY, FadingData::m_StopForcelyFunc);
        (void)m_pool->unsubscribe(handle);
    }
    return 0;
}

}  // namespace FADETIME
