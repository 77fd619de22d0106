// What a component instance sends to the DSP player of the thread that uses it.
#ifndef KESTREL_IPLAYERCOMMUNICATIONSTRATEGY_H
#define KESTREL_IPLAYERCOMMUNICATIONSTRATEGY_H

namespace KESTREL {

// Owned by the DSP thread; an instance keeps the pointer only while that thread uses it. Every
// result is ignored by the instance.
class IPlayerCommunicationStrategy {
public:
    enum SendType : unsigned { SEND_ALL = 0, SEND_CHANGED = 1 };

    // A batch of coefficient arrays follows.
    virtual unsigned sendStart(SendType type) = 0;
    // One array's bytes from offset; an instance always sends offset 0 and the whole array.
    virtual unsigned sendCoef(unsigned uniqID, unsigned arrayID, unsigned offset, void const* data,
                              unsigned size) = 0;
    virtual unsigned sendEnd() = 0;
    // Creates the instance on the player.
    virtual unsigned sendAddComponentCommand(char const* name, unsigned majorVersion, unsigned uniqID,
                                             unsigned numX, unsigned numY) = 0;
    virtual ~IPlayerCommunicationStrategy() {}
};

} // namespace KESTREL

#endif // KESTREL_IPLAYERCOMMUNICATIONSTRATEGY_H
