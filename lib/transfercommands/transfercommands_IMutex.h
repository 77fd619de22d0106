// The lock that serialises every call into the repository; supplied by its creator.
#ifndef TRANSFERCOMMANDS_IMUTEX_H
#define TRANSFERCOMMANDS_IMUTEX_H

namespace TCM {

class IMutex {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;

protected:
    ~IMutex() {}
};

} // namespace TCM

#endif // TRANSFERCOMMANDS_IMUTEX_H
