// The holder of a root's ordered-change notifier: at most one, released when the holder goes.
#ifndef MMS_SETORDERNOTIFYWRAPPER_H
#define MMS_SETORDERNOTIFYWRAPPER_H

#include "hlib_defs.h"

namespace OrderedNotify {

class ISetOrderedNotify {
public:
    virtual uint32 release() = 0;
    virtual uint32 notify(uint32 index) = 0;

protected:
    ~ISetOrderedNotify() {}
};

} // namespace OrderedNotify

namespace MMS {

class SetOrderNotifyWrapper {
public:
    SetOrderNotifyWrapper() : m_notifier(nullptr) {}
    virtual ~SetOrderNotifyWrapper();

    SetOrderNotifyWrapper(SetOrderNotifyWrapper const&) = delete;
    SetOrderNotifyWrapper& operator=(SetOrderNotifyWrapper const&) = delete;

    // MMS_E_FAIL for a null notifier or when one is already attached (the first stays).
    [[nodiscard]] uint32 attach(OrderedNotify::ISetOrderedNotify* notifier);
    // The notifier's answer, or 0 when none is attached.
    uint32 set(uint32 index);

    OrderedNotify::ISetOrderedNotify* notifier() const { return m_notifier; }

private:
    OrderedNotify::ISetOrderedNotify* m_notifier;
};

} // namespace MMS

#endif // MMS_SETORDERNOTIFYWRAPPER_H
