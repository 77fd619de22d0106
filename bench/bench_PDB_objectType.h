// The synthetic component type shaped like the object component that the database benchmarks share:
// 224 addresses over 128 objects by 64 outputs, about 23,100 elements; and one a tenth its size.
#ifndef BENCH_PDB_OBJECTTYPE_H
#define BENCH_PDB_OBJECTTYPE_H

#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoRepository.h"

#include <string>

namespace bench_pdb {

using namespace PDB;

constexpr uint32 kObjects = 128;
constexpr uint32 kOutputs = 64;
constexpr uint32 kPerObject = 0x10000001u;
constexpr uint32 kPerOutput = 0x10000001u;

// Per kind, how many addresses a synthetic object type holds.
struct TypeShape {
    char const* name;
    int textPerObject, textPerOutput, booleans, bytesPerObject, levelsPerOutput, floats;
    // The first per-output SINT16 address (-13801..1000).
    constexpr uint32 firstLevel() const { return uint32(textPerObject + textPerOutput + booleans + bytesPerObject); }
};

// 42 text, 75 boolean and 107 numeric addresses; per object (X), per output (Y) or single.
constexpr TypeShape kObjectShape{"BenchObject", 20, 22, 75, 60, 30, 17};
// The same kinds in a tenth of the addresses and elements: 23 addresses, about 2,370 elements.
constexpr TypeShape kTenthShape{"BenchObjectTenth", 2, 2, 8, 6, 3, 2};

inline ComponentInfo* buildObjectType(TypeShape const& shape) {
    ComponentInfo* t = new ComponentInfo();
    ParamAttr const attr(ParamAttr::RECALLABLE | ParamAttr::NON_VOLATILE, 0);
    (void)t->initialize(shape.name, 1, 1, 1, kObjects, kOutputs, "Object", "Output", nullptr);
    int n = 0;
    auto name = [&n] { return "addr" + std::to_string(n++); };
    for (int i = 0; i < shape.textPerObject; ++i) {
        (void)t->addAddressSTRING(name().c_str(), kPerObject, 1, nullptr, nullptr, 64, "object", attr, nullptr,
                                  nullptr, nullptr);
    }
    for (int i = 0; i < shape.textPerOutput; ++i) {
        (void)t->addAddressSTRING(name().c_str(), 1, kPerOutput, nullptr, nullptr, 128, "output", attr, nullptr,
                                  nullptr, nullptr);
    }
    for (int i = 0; i < shape.booleans; ++i) {
        (void)t->addAddressBOOL(name().c_str(), kPerObject, 1, nullptr, nullptr, 0, 1, 0, attr, nullptr, nullptr,
                                nullptr);
    }
    for (int i = 0; i < shape.bytesPerObject; ++i) {
        (void)t->addAddressUINT8(name().c_str(), kPerObject, 1, nullptr, nullptr, 0, 200, 5, 0, 1, 1, attr,
                                 nullptr, nullptr, nullptr);
    }
    for (int i = 0; i < shape.levelsPerOutput; ++i) {
        (void)t->addAddressSINT16(name().c_str(), 1, kPerOutput, nullptr, nullptr, -13801, 1000, 0, 0, 1, 100,
                                  attr, nullptr, nullptr, nullptr);
    }
    for (int i = 0; i < shape.floats; ++i) {
        (void)t->addAddressFLOAT(name().c_str(), 1, 1, nullptr, nullptr, -1.0f, 1.0f, 0.0f, 0.0f, 0.01f, 1, attr,
                                 nullptr, nullptr, nullptr);
    }
    (void)getComponentInfoRepository().addComponentInfo(*t);
    (void)t->setUniqId(UniqId(7));
    (void)t->resize(kObjects, kOutputs, 0);
    return t;
}

inline ComponentInfo const& objectType() {
    static ComponentInfo const* const type = buildObjectType(kObjectShape);
    return *type;
}

// Registered under its own name beside the full one.
inline ComponentInfo const& tenthObjectType() {
    static ComponentInfo const* const type = buildObjectType(kTenthShape);
    return *type;
}

} // namespace bench_pdb

#endif // BENCH_PDB_OBJECTTYPE_H
