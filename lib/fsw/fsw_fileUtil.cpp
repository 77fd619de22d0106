/*
 * Builds 16-byte ids from a hardware address, the clock and a shared generator, and offers the
 * first two readers and a byte comparison on their own. file_getUuid asks file_ReadMacAdrs first
 * and turns to randomNode when that fails, then adds the seconds and one generator step. Address
 * and random node are cached in globals under g_macLock, where all zero bytes mean not yet
 * obtained; the generator is a separate atomic and needs no lock.
 */
#include "fsw_fileUtil.h"

#include "ossupport_Network.h"

#include <string.h>
#include <sys/random.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Guards g_mac, g_node and g_lister. It is not recursive, so file_getUuid holds no lock itself and
// calls the two functions that take it one after the other.
std::mutex g_macLock;
unsigned char g_mac[6] = {0, 0, 0, 0, 0, 0};
// The stand-in for a host without a hardware address; all 0 until drawn.
unsigned char g_node[6] = {0, 0, 0, 0, 0, 0};
FSW::InterfaceLister g_lister = OSSUPPORT::GetNetworkInterfaces;

std::atomic<uint32> g_generator{327680u};

// The multiplier is 1 modulo 4 and the increment is odd, so modulo 2^24 the sequence runs through
// all 16777216 states before it repeats.
constexpr uint32 kMultiplier = 16598013u;
constexpr uint32 kIncrement = 12820163u;

bool isZero(unsigned char const* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

// Takes one two-value step of the generator; concurrent callers each get their own step.
void stepGenerator(uint32* first, uint32* second) {
    uint32 state = g_generator.load(std::memory_order_relaxed);
    uint32 x1, x2;
    do {
        x1 = state * kMultiplier + kIncrement;
        // x1 goes in unmasked: the low 24 bits of a product or sum depend only on the low 24 bits
        // of the operands. A failed exchange reloads state, so both values are then computed
        // again.
        x2 = x1 * kMultiplier + kIncrement;
    } while (!g_generator.compare_exchange_weak(state, x2 & 0xFFFFFFu, std::memory_order_relaxed));
    *first = x1 & 0xFFFFFFu;
    *second = x2 & 0xFFFFFFu;
}

// 47 random bits with the multicast bit set, which no hardware address has, as hosts without
// one do for such ids (RFC 4122, 4.5).
uint32 randomNode(unsigned char* node) {
    std::lock_guard<std::mutex> lock(g_macLock);
    if (isZero(g_node, sizeof g_node)) {
        unsigned char drawn[6];
        // Drawing into a local first leaves g_node all zero on failure, so a later call tries
        // again.
        if (getrandom(drawn, sizeof drawn, 0) != (ssize_t)sizeof drawn) {
            return HLIB_E_FAIL;
        }
        drawn[0] |= 0x01;
        memcpy(g_node, drawn, sizeof g_node);
    }
    memcpy(node, g_node, sizeof g_node);
    return HLIB_OK;
}

void put24(unsigned char* p, uint32 v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
}

}  // namespace

extern "C" {

uint32 file_ReadMacAdrs(unsigned char* buffer, unsigned int size) {
    if (buffer == nullptr) {
        return HLIB_E_FAIL;
    }
    memset(buffer, 0, size);
    std::lock_guard<std::mutex> lock(g_macLock);
    if (isZero(g_mac, sizeof g_mac)) {
        std::vector<OSSUPPORT::NetworkInterface> list;
        if (HLIB_FAILED(g_lister(list)) || list.empty()) {
            return HLIB_E_FAIL;
        }
        uint32 r = OSSUPPORT::GetMacAddress(list.front().name.c_str(), g_mac, sizeof g_mac);
        if (HLIB_FAILED(r)) {
            return r;
        }
    }
    memcpy(buffer, g_mac, size < sizeof g_mac ? size : sizeof g_mac);
    return HLIB_OK;
}

uint32 file_GetSystemTime(unsigned int* seconds) {
    if (seconds == nullptr) {
        return HLIB_E_FAIL;
    }
    *seconds = (unsigned int)(uint64)time(nullptr);
    return HLIB_OK;
}

uint32 file_getUuid(unsigned char* id, unsigned int size) {
    if (id == nullptr || size < FILE_UUID_SIZE) {
        return HLIB_E_FAIL;
    }
    unsigned char mac[6] = {0, 0, 0, 0, 0, 0};
    uint32 r = file_ReadMacAdrs(mac, sizeof mac);
    if (HLIB_FAILED(r)) {
        r = randomNode(mac);
    }
    if (HLIB_FAILED(r)) {
        return r;
    }
    unsigned int seconds = 0;
    r = file_GetSystemTime(&seconds);
    if (HLIB_FAILED(r)) {
        return r;
    }
    uint32 first = 0;
    uint32 second = 0;
    stepGenerator(&first, &second);
    memcpy(id, mac, 6);
    for (int i = 0; i < 4; ++i) {
        // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
        id[6 + i] = (unsigned char)(seconds >> (8 * i));
    }
    put24(id + 10, first);
    put24(id + 13, second);
    return HLIB_OK;
}

uint32 file_compareData(unsigned char const* a, unsigned char const* b, unsigned int size, bool* equal) {
    if (a == nullptr || b == nullptr || equal == nullptr || size == 0) {
        return HLIB_E_FAIL;
    }
    *equal = false;
    *equal = memcmp(a, b, size) == 0;
    return HLIB_OK;
}

}  // extern "C"

void FSW::setInterfaceListerForTest(InterfaceLister lister) {
    std::lock_guard<std::mutex> lock(g_macLock);
    g_lister = lister != nullptr ? lister : OSSUPPORT::GetNetworkInterfaces;
    memset(g_mac, 0, sizeof g_mac);
    memset(g_node, 0, sizeof g_node);
}
