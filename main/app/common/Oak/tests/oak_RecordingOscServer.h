// An OSC server that only records the event and scene notifications it is asked to send.
#ifndef OAK_RECORDINGOSCSERVER_H
#define OAK_RECORDINGOSCSERVER_H

#include "hosc_IOscServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace oak_test {

using Event = std::pair<std::string, std::vector<std::string>>;

// Stands in for the OSC server without opening a socket: the overrides return a fixed value, and
// two of them also append what they were given to lists guarded by one mutex. A test hands the
// object to the code that notifies, then reads the lists through take(), events() or snapshots(),
// which return separate vectors that it can inspect while further notifications arrive.
class RecordingOscServer : public HOSC::IOscServer {
public:
    struct Snapshot {
        std::string category;
        std::string number;
        uint32 reason;
    };
    uint32 onConnected(unsigned int, signed char) override { return 0; }
    uint32 onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) override { return 0; }
    uint32 onDisconnected(unsigned int, signed char) override { return 0; }
    uint32 onAccepted(unsigned int, signed char, signed char) override { return 0; }
    uint32 onReceived(unsigned int, signed char) override { return 0; }
    uint32 onSent(unsigned int, signed char) override { return 0; }
    uint32 onCommunicationFailed(unsigned int, signed char, VCOM::CommError) override { return 0; }
    uint32 onParameterChanged(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onFoundDirty(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onSnapshotChanged(uint8, std::string const&, uint32, SSChangeReason) override { return 0; }
    // The overload with a text number is the one that records. A change reported through the
    // overload with a uint32 number returns 0 as well but leaves no entry in snapshots().
    uint32 onSnapshotChanged(uint8 source, std::string const& category, std::string const& number,
                             SSChangeReason reason) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // EXPECT_EQ does not stop the function, so a notice with another source fails the test and
        // is still recorded.
        EXPECT_EQ(source, 255u);
        m_snapshots.push_back({category, number, static_cast<uint32>(reason)});
        return 0;
    }
    uint32 onDeviceStatusChanged(char const*, char const*) override { return 0; }
    uint32 onEventExecuted(uint8 source, char const* event, std::vector<std::string> const& args) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ(source, 255u);
        m_events.emplace_back(event, args);
        return 0;
    }
    uint32 updateInterfase(uint32, VCOM::VComSocketAddress const&, uint16, uint16) override { return 0; }
    uint32 initialize(uint8, VCOM::VComSocketAddress const&, uint16, uint16, VCOM::IVComWakeupFunction*,
                      HOSC::OscNotifyFunction, HOSC::OscDeviceController&, HOSC::OscParameter&, HOSC::OscMeter&,
                      HOSC::NetworkOrigin, bool, bool, uint32) override {
        return 0;
    }
    uint32 onTimer() override { return 0; }
    uint32 runSocketCallback(uint32) override { return 0; }
    // The answer is the same for any user id.
    uint32 getServerIndexByUserId(uint32) const override { return 65535; }
    uint32 registerPostReceiveCallback(HOSC::IPostReceiveCallback*) override { return 0; }

    // Hands over the events gathered since the last call. A moved-from vector has no specified
    // content, so the clear() makes the next batch start empty. The snapshots are not drained
    // here.
    std::vector<Event> take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto out = std::move(m_events);
        m_events.clear();
        return out;
    }
    std::vector<Event> events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<Snapshot> snapshots() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_snapshots;
    }

private:
    // Guards both lists, and is mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::vector<Snapshot> m_snapshots;
};

} // namespace oak_test

#endif // OAK_RECORDINGOSCSERVER_H
