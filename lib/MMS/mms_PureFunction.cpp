/*
 * Exports the memory and text helpers of MMS under C names by plain forwarding; only
 * mmsPureRealloc has logic of its own, built from allocate, copy and free.
 */
#include "mms_PureFunction.h"

#include "mms_Function.h"

extern "C" {

unsigned int mmsPureMemset(void* block, unsigned char byte, unsigned int n) {
    return MMS::mmsMemset(block, byte, n);
}

unsigned int mmsPureMemcmp(void const* a, void const* b, unsigned int n) {
    return MMS::mmsMemcmp(a, b, n);
}

unsigned int mmsPureMemcpy(void* to, void const* from, unsigned int n) {
    return MMS::mmsMemcpy(to, from, n);
}

unsigned int mmsPureStrnlen(char const* text, unsigned int n) {
    return MMS::mmsStrnlen(text, n);
}

unsigned int mmsPureStrncmp(char const* a, char const* b, unsigned int n) {
    return MMS::mmsStrncmp(a, b, n);
}

unsigned int mmsPureStrncpy(char* to, char const* from, unsigned int n) {
    return MMS::mmsStrncpy(to, from, n);
}

void* mmsPureMalloc(unsigned int size) {
    return MMS::mmsMalloc(size);
}

unsigned int mmsPureFree(void* block) {
    return MMS::mmsFree(block);
}

void* mmsPureRealloc(void* block, unsigned int oldSize, unsigned int newSize) {
    if (newSize == 0) {
        (void)MMS::mmsFree(block);
        return nullptr;
    }
    // No shrinking takes place: going from 40 to 16 bytes answers the same block, still 40 bytes
    // large.
    if (block != nullptr && oldSize >= newSize) {
        return block;
    }
    void* grown = MMS::mmsMalloc(newSize);
    if (grown == nullptr) {
        return nullptr;
    }
    // The check above ensures oldSize is below newSize here, so the copy fits. A null block makes
    // this a plain allocation.
    if (block != nullptr) {
        (void)MMS::mmsMemcpy(grown, block, oldSize);
        (void)MMS::mmsFree(block);
    }
    return grown;
}

} // extern "C"
