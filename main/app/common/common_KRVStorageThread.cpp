#include "common_KRVStorageThread.h"

namespace STORAGE {

KRVStorageThread::KRVStorageThread() : m_owner(nullptr), m_localEvent(0) {}

KRVStorageThread::~KRVStorageThread() {}

uint32 KRVStorageThread::setup(TMS::AbstractThread* owner, uint32 localEvent) {
    m_owner = owner;
    m_localEvent = localEvent;
    return 0;
}

uint32 KRVStorageThread::onReceiveMessage(const TMS::AbstractMessage&) { return 0; }

uint32 KRVStorageThread::onReceiveLocalEvent(uint32) { return 0; }

}  // namespace STORAGE
