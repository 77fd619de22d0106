// State of the plug-in's silent base-library hooks.
#ifndef HLIB_CFG_COMPONENT_H
#define HLIB_CFG_COMPONENT_H

namespace HLIB {

// File name (after its last "/") of the last log head; null before the first. Written without a lock.
extern const char* gpFileName;

} // namespace HLIB

#endif // HLIB_CFG_COMPONENT_H
