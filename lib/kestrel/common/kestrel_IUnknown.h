// Interface ids and the reference-counted root of every component function interface.
#ifndef KESTREL_IUNKNOWN_H
#define KESTREL_IUNKNOWN_H

#include "hlib_defs.h"

#include <cstddef>

namespace KESTREL {

// A 128-bit interface id in host byte order.
struct GUID {
    uint32 data1;
    uint16 data2;
    uint16 data3;
    uint8 data4[8];
};
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, data2) == 4 && offsetof(GUID, data3) == 6 && offsetof(GUID, data4) == 8);

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

inline constexpr GUID IID_IUnknown = {
    0xcf13d66e, 0x92b0, 0x4b2e, {0xa5, 0x5e, 0xd0, 0xfc, 0x85, 0xf7, 0x7f, 0x52}};
inline constexpr GUID IID_IParamInfoFunction_V1 = {
    0x6ae6a549, 0x3e9a, 0x42e9, {0xae, 0xf4, 0x6c, 0x8c, 0x9e, 0x8c, 0x67, 0x66}};
inline constexpr GUID IID_ICalcCoefFunction_V1 = {
    0x6cfa38c4, 0x23d2, 0x4869, {0x84, 0xf6, 0x28, 0x8d, 0x42, 0x0a, 0xe4, 0x62}};
inline constexpr GUID IID_IAudioProcessFunction_V1 = {
    0xead6e579, 0xe865, 0x463e, {0x8a, 0x71, 0xd2, 0xf1, 0xf7, 0x01, 0xd4, 0x83}};
inline constexpr GUID IID_ILogicControlFunction_V1 = {
    0x2dddae60, 0xc316, 0x44f8, {0xbc, 0x36, 0x27, 0x07, 0xb3, 0x5f, 0xb2, 0xd9}};
inline constexpr GUID IID_ISignalFlowFunction_V1 = {
    0xcc9dadc9, 0xf803, 0x4e2f, {0x97, 0x92, 0xb9, 0x8e, 0x10, 0x96, 0x53, 0x5d}};

// Created with one reference; an object deletes itself, in the code of the side that made it, when
// release brings the count to 0. Nothing deletes through this interface.
class IUnknown {
public:
    // The object itself with one more reference for its own id or IUnknown's; otherwise null.
    virtual IUnknown* queryInterface(GUID const& iid) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

protected:
    ~IUnknown() = default;
};

} // namespace KESTREL

#endif // KESTREL_IUNKNOWN_H
