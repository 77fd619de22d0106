#include "hlib_HString.h"

#include "hlib_HJointString.h"
#include "hlib_HUnicode.h"

// The strings are used with code points; instantiating them here keeps every member compiled.
template class HLIB::HString<HLIB::HUnicode>;
template class HLIB::HJointString<HLIB::HUnicode>;
