// Base of the notifications the OSC server sends unasked: the fields of one message.
#ifndef HOSC_OSCSERVERNOTIFICATION_H
#define HOSC_OSCSERVERNOTIFICATION_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "hosc_OscCommandData.h"

#include <string>
#include <vector>

namespace HOSC {

class OscServerNotification {
public:
    virtual ~OscServerNotification() {}

    // Copies the head into head and the arguments into args, each when given; 0.
    uint32 makeNotification(OscCommandData* head, std::vector<HVariant>* args) const;

    std::string kind;
    std::string command;
    std::string address;
    std::string x;  // 0-origin
    std::string y;
    std::vector<HVariant> args;
};

}  // namespace HOSC

#endif  // HOSC_OSCSERVERNOTIFICATION_H
