/*
 * Supplies the bodies of the null database that need a shared object or have outputs to fill.
 * Reads go through two helpers, so both ways of addressing a value, by indices or by AddressId,
 * give the same answer: an empty value, a factor of 255 and a result of 0. Names come back by
 * reference, so they live in strings that are created on first use and not destroyed.
 */
#include "pdb_ParameterDBNULL.h"

#include "pdb_ComponentNULL.h"

namespace PDB {

namespace {

// Common answer of the typed reads. Both outputs are optional, and each is written when given, so
// a caller does not go on with an uninitialised factor or result. T(0) is 0, 0.0 or false.
template <typename T> T emptyRead(unsigned char* factor, unsigned int* result) {
    if (factor != nullptr) {
        *factor = 255;
    }
    if (result != nullptr) {
        *result = 0;
    }
    return T(0);
}

// Variant counterpart of emptyRead: the value is cleared so that nothing from an earlier read
// survives in out, and the factor is again 255.
uint32 emptyVariant(HVariant& out, unsigned char* factor) {
    out.clear();
    if (factor != nullptr) {
        *factor = 255;
    }
    return 0;
}

}  // namespace

ParameterDBNULL& ParameterDBNULL::getNullObject() {
    // Allocated once and deliberately not deleted: collections with static lifetime hold this
    // address in their empty slots and still compare against it in their destructors at process
    // exit. Initialisation of a local static is thread-safe.
    static ParameterDBNULL* const instance = new ParameterDBNULL();
    return *instance;
}

// The reference stays valid until the process ends, because the string is not destroyed.
std::string const& ParameterDBNULL::name() const {
    static std::string const* const text = new std::string("(dummy)");
    return *text;
}

std::string const& ParameterDBNULL::componentName(unsigned int) const {
    static std::string const* const text = new std::string("(dummy component)");
    return *text;
}

std::string const& ParameterDBNULL::userName(unsigned int) const {
    static std::string const* const text = new std::string();
    return *text;
}

// The caller's list is emptied, not left alone, so entries from an earlier database are not
// mistaken for components of this one.
uint32 ParameterDBNULL::newComponentList(std::list<UniqId>& out) const {
    out.clear();
    return 0;
}

uint32 ParameterDBNULL::removingComponentList(std::list<UniqId>& out) const {
    out.clear();
    return 0;
}

uint32 ParameterDBNULL::getVariant(HVariant& out, unsigned int, unsigned int, unsigned int, unsigned int,
                                   unsigned char* factor, unsigned int) const {
    return emptyVariant(out, factor);
}

uint32 ParameterDBNULL::getUInt32(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor,
                                  unsigned int, unsigned int* result) const {
    return emptyRead<uint32>(factor, result);
}

int32 ParameterDBNULL::getSInt32(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor,
                                 unsigned int, unsigned int* result) const {
    return emptyRead<int32>(factor, result);
}

float ParameterDBNULL::getFloat(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor,
                                unsigned int, unsigned int* result) const {
    return emptyRead<float>(factor, result);
}

bool ParameterDBNULL::getBool(unsigned int, unsigned int, unsigned int, unsigned int, unsigned char* factor,
                              unsigned int, unsigned int* result) const {
    return emptyRead<bool>(factor, result);
}

// Clears out although it returns 0, so success here does not mean that a default exists.
uint32 ParameterDBNULL::getDefault(HVariant& out, unsigned int, unsigned int, unsigned int, unsigned int) const {
    out.clear();
    return 0;
}

uint32 ParameterDBNULL::getRange(HVariant& min, HVariant& max, unsigned int, unsigned int, unsigned int,
                                 unsigned int) const {
    // Both limits are cleared together, so a caller does not combine an old minimum with an empty
    // maximum.
    min.clear();
    max.clear();
    return 0;
}

uint32 ParameterDBNULL::getVariant(HVariant& out, AddressId const&, unsigned int, unsigned int,
                                   unsigned char* factor, unsigned int) const {
    return emptyVariant(out, factor);
}

uint32 ParameterDBNULL::getUInt32(AddressId const&, unsigned int, unsigned int, unsigned char* factor,
                                  unsigned int, unsigned int* result) const {
    return emptyRead<uint32>(factor, result);
}

int32 ParameterDBNULL::getSInt32(AddressId const&, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                                 unsigned int* result) const {
    return emptyRead<int32>(factor, result);
}

float ParameterDBNULL::getFloat(AddressId const&, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                                unsigned int* result) const {
    return emptyRead<float>(factor, result);
}

bool ParameterDBNULL::getBool(AddressId const&, unsigned int, unsigned int, unsigned char* factor, unsigned int,
                              unsigned int* result) const {
    return emptyRead<bool>(factor, result);
}

uint32 ParameterDBNULL::getDefault(HVariant& out, AddressId const&, unsigned int, unsigned int) const {
    out.clear();
    return 0;
}

uint32 ParameterDBNULL::getRange(HVariant& min, HVariant& max, AddressId const&, unsigned int,
                                 unsigned int) const {
    min.clear();
    max.clear();
    return 0;
}

// The const and the non-const look-up end at the same shared null component, whatever the index,
// so a chained call has an object to work on.
IComponent& ParameterDBNULL::_getComponent(unsigned int) {
    return ComponentNULL::getNullObject();
}

IComponent const& ParameterDBNULL::_getComponent(unsigned int) const {
    return ComponentNULL::getNullObject();
}

}  // namespace PDB
